/*
 * Clicks the backup buttons of the menu window against a simulated meter and checks the bytes of
 * the backup file, the meter's registers afterwards and the dialogs that came up. A new simulator,
 * program folder, link and window are built in that order before a test, with the two parameters
 * set to 1234 and 0. Dialog answers are scripted before the click, because the click runs the
 * operation with its modal dialogs before it returns. Tests that want no password dialog first
 * write 1111 to register 0 through the link.
 */
#include "ServiceFixture.h"
#include "support/FileContent.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include "editors/KorvelPassFrm.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "service/BackupCompareFrm.h"
#include "service/KorvelMenuFrm.h"
#include "session/ToolProfile.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>

namespace {

// The second header line and the refusal messages spell this number as 21.10, so a change here has
// to go together with those literals.
constexpr int Firmware = 2110;
// The user parameters of the fixture's structure, in file order, as 0-based registers:
// PULSE_OUTPUT and TOP_VALUE.
constexpr int PulseOutput = 2039;
constexpr int TopValue = 2001;

// The header the window writes: its software version, "21.10" and the simulator's serial number.
QByteArray header(int lines)
{
    // The last header line counts the whole file, header included: four header lines and two
    // values make 6.
    return FileVersionText().toLatin1() + "\r\n21.10\r\n004321\r\n" + QByteArray::number(lines) + "\r\n";
}

QStringList filesIn(const QString &folder)
{
    // A folder that does not exist also gives an empty list, so a test can assert that no undo
    // file was made without creating the folder first.
    return QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so a row
// starts with its own meter, link and window and sees no registers changed by the row before.
class tst_ServiceBackup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveThenRestore();
    void refusedFilesLeaveTheMeterUntouched_data();
    void refusedFilesLeaveTheMeterUntouched();
    void compareRestoresTheTickedParameters();
    void cancelledPasswordDoesNothing();
    void enteredPasswordOpensTheSave();
    void unreadablePasswordRegisterDoesNotStopTheSave();
    void closeDuringASlowSaveWaitsForIt();

private:
    void click(const char *button);
    // The path ends with a separator: saveThenRestore() appends file names to it directly. It
    // belongs to the running simulator, so it can be asked for only between init() and cleanup().
    QString dataFolder() const { return m_simulator->dataHome().toolFolder(QStringLiteral("Varnex")); }

    // Declared in order of dependence: the link is given the simulator and the window is given the
    // link. Members are destroyed in reverse, so the window would still go first if cleanup() had
    // not reset them.
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TMyCommunication> m_link;
    std::unique_ptr<TformKorvelMenu> m_window;
    // Not reset in cleanup(): the next init() puts a new folder in its place, which deletes the
    // old one from disk.
    std::unique_ptr<QTemporaryDir> m_files;
};

void tst_ServiceBackup::init()
{
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    QVERIFY(StartSimulator(*m_simulator, 1, Firmware));
    m_folder = std::make_unique<ProgramFolder>();
    m_folder->addFirmware(Firmware);
    m_folder->writeFile(QStringLiteral("Varnex_Error.dat"), "Error 1\r\n");
    m_link = ConnectedLink(TToolKind::Varnex, 1, m_simulator.get());
    QVERIFY(m_link);
    m_window = std::make_unique<TformKorvelMenu>(ToolProfile::Varnex());
    m_window->Setup(*m_link, Firmware, 1);
    m_window->show();
    m_files = std::make_unique<QTemporaryDir>();
    // These starting values lie behind the numbers in the tests. They are set in the simulator
    // itself, not through the link, so they do not depend on the code under test.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 1234").arg(PulseOutput)));
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0").arg(TopValue)));
}

// Takes things down in the reverse order of init(): the window goes while its link still exists,
// and the link while its simulator still runs.
void tst_ServiceBackup::cleanup()
{
    m_window.reset();
    m_link.reset();
    m_folder.reset();
    m_simulator.reset();
}

void tst_ServiceBackup::click(const char *button)
{
    // The name must be the object name of a push button in the window, since findChild gives null
    // for any other. click() calls the connected slots directly, so the checks after it see the
    // finished result.
    m_window->findChild<QPushButton *>(QLatin1String(button))->click();
}

void tst_ServiceBackup::saveThenRestore()
{
    // The user level opens with its password (register 1), so no dialog asks for it.
    QVERIFY(m_link->WriteInteger(0, 1111));
    const QString path = m_files->filePath(QStringLiteral("old meter.dat"));
    {
        // The scope ends this script before the restore sets up its own, which keeps the answers
        // and recorded calls of the two operations apart.
        ScriptedDialogs dialogs;
        dialogs.answer(TDialogKind::SaveFile, TAnswer::Ok, path);
        click("btnMenuBackSave");
        QCOMPARE(dialogs.calls().first().value, QStringLiteral("VarnexBackup004321.dat"));
        QCOMPARE(dialogs.calls().first().folder, dataFolder());
    }
    // 1234 (0x04D2) XOR 0x5A3C = 0x5EEE = 24302; 0 XOR 0x5A3C = 23100.
    QCOMPARE(ReadFileContent(path), header(6) + "24302\r\n23100\r\n");
    // Opened only after the click, so that it reads what the save stored: the folder picked in the
    // dialog, not the suggested one, with a slash at its end.
    const IniFile ini(Places::ToolIni(TToolKind::Varnex));
    QCOMPARE(ini.ReadString(QStringLiteral("BACKUP"), QStringLiteral("SavePath")), m_files->path() + QLatin1Char('/'));

    // Both registers are moved off the saved values, so that 1234 and 0 afterwards can only come
    // from the file. The 99 and 7 are also what the undo copy must hold.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 99").arg(PulseOutput)));
    QVERIFY(m_simulator->command(QStringLiteral("set %1 7").arg(TopValue)));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Information, TAnswer::Ok);
    click("btnMenuBackLoad");
    QCOMPARE(m_simulator->value(PulseOutput), 1234);
    QCOMPARE(m_simulator->value(TopValue), 0);
    // The meter's 99 and 7 before the restore: 0x0063 XOR 0x5A3C = 0x5A5F = 23135, 7 XOR 0x5A3C = 23099.
    const QStringList undo = filesIn(dataFolder());
    // The user's own file lies in m_files, so the one .dat file here is the copy taken before the
    // restore wrote to the meter.
    QCOMPARE(undo.size(), 1);
    QVERIFY2(undo.first().startsWith(QStringLiteral("VarnexAutoBackup004321_")), qPrintable(undo.first()));
    QCOMPARE(ReadFileContent(dataFolder() + undo.first()), header(6) + "23135\r\n23099\r\n");
    const QString report = dialogs.texts().last();
    QVERIFY2(report.contains(QStringLiteral("2 values were written to the meter and read back.")), qPrintable(report));
    QVERIFY2(report.contains(QDir::toNativeSeparators(dataFolder() + undo.first())), qPrintable(report));
    // Loading keeps its folder under OpenPath, apart from the SavePath of the save.
    QCOMPARE(IniFile(Places::ToolIni(TToolKind::Varnex)).ReadString(QStringLiteral("BACKUP"), QStringLiteral("OpenPath")),
             m_files->path() + QLatin1Char('/'));
}

void tst_ServiceBackup::refusedFilesLeaveTheMeterUntouched_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray good = header(6) + "24302\r\n23100\r\n";
    QTest::newRow("empty") << QByteArray() << "This backup is corupted: the file is empty.";
    // chopped(2) takes off just the final CR LF; both values are still whole.
    QTest::newRow("cut short") << good.chopped(2) << "This backup is corupted: the last line does not end";
    // Here the count is right, 4 header lines and 3 values, so it is the comparison with the
    // meter's structure that refuses the file. In "count differs" it is the other way round.
    QTest::newRow("extra line") << header(7) + "24302\r\n23100\r\n1\r\n" << "it holds 3 values, the meter's structure 2.";
    QTest::newRow("missing line") << header(5) + "24302\r\n" << "it holds 1 values, the meter's structure 2.";
    QTest::newRow("count differs") << header(7) + "24302\r\n23100\r\n" << "line 4 gives 7 lines, the file has 6.";
    QTest::newRow("not a number") << header(6) + "24302\r\n12a4\r\n" << "line 6 is not a whole decimal number";
    // A run of digits far too long for an integer gets the same message as a line with a letter in
    // it.
    QTest::newRow("10,000 digits") << header(6) + QByteArray(10000, '7') + "\r\n23100\r\n" << "line 5 is not a whole decimal number";
    QTest::newRow("CR only") << QByteArray(good).replace("\r\n", "\r") << "This backup is corupted";
    QTest::newRow("LF only") << QByteArray(good).replace("\r\n", "\n") << "line 1 does not end with CR LF.";
    QTest::newRow("other firmware") << QByteArray(good).replace("21.10", "21.12")
                                    << "This backup is not valid for this firmware (the file is for 21.12, the meter has 21.10).";
    // This file is consistent in itself, with four header lines, two values and a count of 6, and
    // is still turned away because of its firmware line.
    QTest::newRow("Korvel backup") << QByteArray("1.0.0.1\r\n10.22\r\n001234\r\n6\r\n1\r\n2\r\n")
                                   << "This backup is not valid for this firmware";
}

void tst_ServiceBackup::refusedFilesLeaveTheMeterUntouched()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QVERIFY(m_link->WriteInteger(0, 1111));
    const QString path = m_files->filePath(QStringLiteral("backup.dat"));
    QVERIFY(WriteFileContent(path, file));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Error, TAnswer::Ok);
    click("btnMenuBackLoad");
    QVERIFY2(dialogs.texts().last().contains(message), qPrintable(dialogs.texts().last()));
    QCOMPARE(m_simulator->value(PulseOutput), 1234);
    // No undo copy may exist either: a refusal has to come before the meter's values are saved
    // away, not just before they are overwritten.
    QVERIFY(filesIn(dataFolder()).isEmpty());
}

void tst_ServiceBackup::compareRestoresTheTickedParameters()
{
    QVERIFY(m_link->WriteInteger(0, 1111));
    const QString path = m_files->filePath(QStringLiteral("backup.dat"));
    // The file holds 500 (0x01F4 XOR 0x5A3C = 0x5BC8 = 23496) and 3 (23103); the meter 1234 and 0.
    QVERIFY(WriteFileContent(path, header(6) + "23496\r\n23103\r\n"));
    QStringList shown;
    // The driver has to exist before the click, as its handler runs while the modal window holds
    // the click up. Columns 1 and 2 are the meter's value and the file's value.
    const ModalDriver<TformBackupCompare> compare({[&shown](TformBackupCompare &form) {
        const QTreeWidgetItem *row = form.findChild<QTreeWidget *>(QStringLiteral("lvCompare"))->topLevelItem(0);
        shown << row->text(0) << row->text(1) << row->text(2)
              << (row->checkState(0) == Qt::Checked ? QStringLiteral("ticked") : QStringLiteral("not ticked"))
              << form.findChild<QLabel *>(QStringLiteral("lblCompareSummary"))->text();
        // Differences come ticked; the second is left as the meter holds it.
        form.findChild<QTreeWidget *>(QStringLiteral("lvCompare"))->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        form.findChild<QPushButton *>(QStringLiteral("btnRestoreTicked"))->click();
    }});
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Information, TAnswer::Ok);
    click("btnMenuBackCompare");
    // Compared here and not in the handler: a failing QCOMPARE returns from the function it stands
    // in, which there would be the lambda alone.
    QCOMPARE(shown, (QStringList{"Pulse output", "1234", "500", "ticked", "2 of 2 parameters differ."}));
    QCOMPARE(m_simulator->value(PulseOutput), 500);
    // The unticked row keeps the meter's 0; the 3 from the file must not be written.
    QCOMPARE(m_simulator->value(TopValue), 0);
}

void tst_ServiceBackup::cancelledPasswordDoesNothing()
{
    // Nothing has written 1111 in this test, so the save has to ask for the password first.
    const ModalDriver<TformKorvelPassword> password({[](TformKorvelPassword &dialog) { dialog.reject(); }});
    const ScriptedDialogs dialogs;
    click("btnMenuBackSave");
    QCOMPARE(password.seen(), 1);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_ServiceBackup::enteredPasswordOpensTheSave()
{
    const ModalDriver<TformKorvelPassword> password({[](TformKorvelPassword &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("eValue"))->setText(QStringLiteral("1111"));
        dialog.btnOKClick();
    }});
    ScriptedDialogs dialogs;
    // Cancelling the save dialog is enough here, as only the way to it is tested.
    dialogs.answer(TDialogKind::SaveFile, TAnswer::Cancel);
    click("btnMenuBackSave");
    QCOMPARE(password.seen(), 1);
    // Register 0 took 1111 as the password and reads back as 1 once the user level is open.
    QCOMPARE(m_simulator->value(0), 1);
}

void tst_ServiceBackup::unreadablePasswordRegisterDoesNotStopTheSave()
{
    // Register 0 is the one that tells whether the user level is open, so with this fault the
    // window cannot find that out.
    QVERIFY(m_simulator->fault(QStringLiteral("exception:2@0")));
    // No password dialog may come; one that does fails the test and is cancelled.
    const ModalDriver<TformKorvelPassword> password({}, [](TformKorvelPassword &dialog) { dialog.reject(); });
    ScriptedDialogs dialogs;
    // The answers stand in the order of the expected dialogs: the failed read is aborted, and the
    // save goes on to ask for its file.
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort).answer(TDialogKind::SaveFile, TAnswer::Cancel);
    click("btnMenuBackSave");
    QCOMPARE(dialogs.texts().first(), QStringLiteral("Reading error"));
}

void tst_ServiceBackup::closeDuringASlowSaveWaitsForIt()
{
    QVERIFY(m_link->WriteInteger(0, 1111));
    // The delay is on the first of the two values, so the close request arrives with the file's
    // contents still incomplete.
    QVERIFY(m_simulator->fault(QStringLiteral("late:300@%1").arg(PulseOutput)));
    const QString path = m_files->filePath(QStringLiteral("slow.dat"));
    ScriptedDialogs dialogs;
    // The timer starts when the save dialog is answered, so its 100 ms run into the late reading
    // that follows. With the window as its context, it is dropped if the window is gone.
    dialogs.respond(TDialogKind::SaveFile, [&](const TDialogRequest &) {
        // Asked while the value is on its way.
        QTimer::singleShot(100, m_window.get(), [this] { m_window->close(); });
        return TDialogReply{TAnswer::Ok, path};
    });
    click("btnMenuBackSave");
    // Both values must be in the file although the close was asked for before the first had
    // arrived.
    QCOMPARE(ReadFileContent(path), header(6) + "24302\r\n23100\r\n");
    QTRY_VERIFY(!m_window->isVisible());
}

QTEST_MAIN(tst_ServiceBackup)
#include "tst_ServiceBackup.moc"
