/*
 * Drives the firmware update tab of the Korvel service window against a simulated meter, checking
 * what the user is told, what the meter receives and whether the program starts again.
 * UpdateSession pairs the simulator with a window opened on that tab; its started flag has to be
 * checked before anything else. A typical test builds a package, sets up the dialog script and the
 * start recorder, opens the session, queues the answers and then presses the update button,
 * because the dialogs come up during the press. The checks that follow rely on the press having
 * run the whole update.
 */
#include "ClockWindow.h"

#include "support/FirmwarePackage.h"
#include "support/RecordedStart.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The package names below repeat this number (KV1034.qzt, KV1034.bin), so a change here has to be
// made in those literals too.
constexpr int Firmware = 1034;
const QString Tab = QStringLiteral("tsUpdateFirmware");
const QString FactoryPassword = QStringLiteral("3333");
// Ends both the success and the failure text; the leading line break is part of what is compared.
const QString Restart = QStringLiteral("\nKorvel application will be restarted.");

// A file that cannot be opened gives an empty array, so it shows up as a mismatch in the caller's
// comparison.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Korvel meter on the simulator, its service window with the tab open at the factory level.
struct UpdateSession
{
    // A constructor cannot use QVERIFY, so the outcome is left in started. Each step runs only if
    // the one before it succeeded: after a failed start no fault is sent and no window is opened.
    explicit UpdateSession(const QStringList &bootFaults = {})
    {
        started = StartSimulator(simulator, pkModbusRtu, Firmware);
        // Faults are set before the window opens, so they are in place for the whole session;
        // "can:3" is sent as "boot can:3".
        for (const QString &fault : bootFaults)
            started = started && simulator.command(QStringLiteral("boot ") + fault);
        started = started &&
                  window.open(ToolProfile::Korvel(), Firmware, pkModbusRtu, &simulator, Tab, FactoryPassword);
    }
    // Sets the path without the open dialog, so no OpenFile answer has to be queued.
    void choose(const QString &path)
    {
        window.control<QLineEdit>(QStringLiteral("edtUpdateFirmwareFile"))->setText(path);
    }
    // Asks the simulator itself and not the window, so the answer does not depend on what the tab
    // displays.
    QString mode()
    {
        QString reply;
        simulator.command(QStringLiteral("mode"), &reply);
        return reply;
    }

    // Declared before the window, and so destroyed after it: the window is opened with a pointer
    // to this simulator.
    SimulatorProcess simulator{TToolKind::Korvel};
    ClockWindow window;
    bool started = false;
};
} // namespace

class tst_UpdateFirmwareTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileChoice();
    void update();
    void refusedPackages_data();
    void refusedPackages();
    void declined();
    void failedTransfer();
    void hiddenInVarnex();
};

void tst_UpdateFirmwareTab::initTestCase()
{
    // Windows open and close from test to test; with Qt's default, closing the last one would ask
    // the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The path comes from the open dialog; the update button follows the path.
void tst_UpdateFirmwareTab::fileChoice()
{
    ScriptedDialogs dialogs;
    UpdateSession session;
    QVERIFY(session.started);
    QAbstractButton *update = session.window.button(QStringLiteral("btnUpdateFirmware"));
    auto *edit = session.window.control<QLineEdit>(QStringLiteral("edtUpdateFirmwareFile"));
    QVERIFY(!update->isEnabled());
    // The test creates no file under this path: choosing it fills the edit, and a path that is not
    // empty is enough to enable the button.
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Ok, QStringLiteral("/fw/KV1034.qzt"));
    session.window.press(QStringLiteral("btnUpdateFWFileSelect"));
    QCOMPARE(edit->text(), QStringLiteral("/fw/KV1034.qzt"));
    QVERIFY(update->isEnabled());
    QCOMPARE(dialogs.calls().at(0).filter, QStringLiteral("Firmware update files|*.qzt|All files|*.*"));
    QCOMPARE(dialogs.calls().at(0).value, QString());
    // Cancelled: the path stays; the dialog proposes it the next time.
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Cancel);
    session.window.press(QStringLiteral("btnUpdateFWFileSelect"));
    QCOMPARE(edit->text(), QStringLiteral("/fw/KV1034.qzt"));
    QCOMPARE(dialogs.calls().at(1).value, QStringLiteral("/fw/KV1034.qzt"));
    // Emptying the edit directly shows that the button follows the text itself and not just the
    // result of the dialog.
    edit->clear();
    QVERIFY(!update->isEnabled());
    QCOMPARE(session.window.text(QStringLiteral("lblUpdateFirmwareComment")),
             QStringLiteral("Korvel application will be restarted after firmware update!"));
}

// Confirmed with the image's size, sent, announced, and the program starts again; the meter holds
// the image byte for byte.
void tst_UpdateFirmwareTab::update()
{
    const QTemporaryDir folder;
    // The question to the user names these 5000 bytes, while the copy read back from the meter is
    // compared with the padded image.
    const QByteArray image = FirmwarePackage::Image(5000);
    const QString package = FirmwarePackage::Make(folder.path(), QStringLiteral("KV1034.qzt"),
                                                  QStringLiteral("KV1034.bin"), image);
    QVERIFY(!package.isEmpty());
    ScriptedDialogs dialogs;
    const RecordedStart recorded;
    UpdateSession session;
    QVERIFY(session.started);
    session.choose(package);
    // Starts at -1, so a responder that did not run cannot be mistaken for a bar at 0.
    int progressAtEnd = -1;
    // The bar is read while the final message is up, because it is back at 0 once the press
    // returns.
    dialogs.answer(TDialogKind::YesNo, TAnswer::Yes)
        .respond(TDialogKind::Information, [&](const TDialogRequest &) {
            progressAtEnd =
                session.window.control<QProgressBar>(QStringLiteral("progUpdateFirmware"))->value();
            return TDialogReply{TAnswer::Ok, {}};
        });
    // Nothing that could start a second transfer is enabled while blocks go out.
    QStringList enabledDuringTransfer;
    auto *progress = session.window.control<QProgressBar>(QStringLiteral("progUpdateFirmware"));
    QObject::connect(progress, &QProgressBar::valueChanged, progress, [&](int percent) {
        // Only values strictly between 0 and 100 count as transfer; 0 is also the reset value and
        // 100 is reached at the end.
        if (percent <= 0 || percent >= 100)
            return;
        for (const QString &name : {QStringLiteral("btnUpdateFirmware"), QStringLiteral("btnUpdateFWFileSelect"),
                                    QStringLiteral("edtUpdateFirmwareFile")})
            if (session.window.control<QWidget>(name)->isEnabled() && !enabledDuringTransfer.contains(name))
                enabledDuringTransfer << name;
    });
    session.window.press(QStringLiteral("btnUpdateFirmware"));
    QCOMPARE(enabledDuringTransfer, QStringList());

    QCOMPARE(dialogs.texts(),
             (QStringList{QStringLiteral("Do you really want to update firmware from \"%1\" file?\n"
                                         "Firmware image \"KV1034.bin\": 5000 bytes")
                              .arg(package),
                          QStringLiteral("Firmware update succesfuly finished!") + Restart}));
    QCOMPARE(progressAtEnd, 100);
    QCOMPARE(session.window.control<QProgressBar>(QStringLiteral("progUpdateFirmware"))->value(), 0);
    QCOMPARE(session.window.text(QStringLiteral("lblUpdateFirmwareStatus")), QStringLiteral("-"));
    // Exactly one start is expected, and it is of this test's own executable.
    QCOMPARE(recorded.started(), QStringList{QCoreApplication::applicationFilePath()});
    const QString received = folder.filePath(QStringLiteral("received.bin"));
    // Has the simulator write the image it holds to a file, which is then compared with the padded
    // original.
    QVERIFY(session.simulator.command(QStringLiteral("image ") + received));
    QCOMPARE(fileContent(received), FirmwarePackage::Padded(image));
}

// Each row gets past the checks of the row before it: first no archive, then an archive with a
// wrong member, then the right member with no content. In a message, %1 stands for the package
// path.
void tst_UpdateFirmwareTab::refusedPackages_data()
{
    QTest::addColumn<QString>("member"); // empty: no zip archive at all
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip archive")
        << QString() << 0 << "The file \"%1\" is not a firmware package (zip archive).";
    // The expected member takes its name from the package: KV1034.qzt must hold KV1034.bin, so
    // KV1022.bin does not count.
    QTest::newRow("no member of the package's name")
        << "KV1022.bin" << 100 << "The firmware package \"%1\" holds no firmware image \"KV1034.bin\".";
    QTest::newRow("empty image") << "KV1034.bin" << 0
                                 << "The firmware image \"KV1034.bin\" in the package is empty.";
}

// Said before any question; nothing reaches the meter, which keeps answering Modbus.
void tst_UpdateFirmwareTab::refusedPackages()
{
    QFETCH(QString, member);
    QFETCH(int, size);
    QFETCH(QString, message);
    const QTemporaryDir folder;
    QString package = folder.filePath(QStringLiteral("KV1034.qzt"));
    if (member.isEmpty()) {
        // The file object ends with this block, which closes the file and flushes the text before
        // the window reads it.
        QFile text(package);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no archive");
    } else {
        package = FirmwarePackage::Make(folder.path(), QStringLiteral("KV1034.qzt"), member,
                                        FirmwarePackage::Image(size));
        QVERIFY(!package.isEmpty());
    }
    ScriptedDialogs dialogs;
    const RecordedStart recorded;
    UpdateSession session;
    QVERIFY(session.started);
    session.choose(package);
    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    session.window.press(QStringLiteral("btnUpdateFirmware"));
    // The third message has no %1, and QString::arg would warn about a missing place marker. A
    // list of exactly one text also proves that no question was asked first.
    QCOMPARE(dialogs.texts(),
             QStringList{message.contains(QLatin1String("%1")) ? message.arg(package) : message});
    QVERIFY(recorded.started().isEmpty());
    QCOMPARE(session.window.text(QStringLiteral("lblUpdateFirmwareStatus")), QStringLiteral("-"));
    QCOMPARE(session.mode(), QStringLiteral("modbus"));
    QCOMPARE(session.simulator.value(1011), Firmware);
}

void tst_UpdateFirmwareTab::declined()
{
    const QTemporaryDir folder;
    // The package is a valid one, so the update gets as far as the question, and only the answer
    // No stops it.
    const QString package = FirmwarePackage::Make(folder.path(), QStringLiteral("KV1034.qzt"),
                                                  QStringLiteral("KV1034.bin"), FirmwarePackage::Image(10));
    ScriptedDialogs dialogs;
    const RecordedStart recorded;
    UpdateSession session;
    QVERIFY(session.started);
    session.choose(package);
    dialogs.answer(TDialogKind::YesNo, TAnswer::No);
    session.window.press(QStringLiteral("btnUpdateFirmware"));
    QVERIFY(recorded.started().isEmpty());
    QCOMPARE(session.mode(), QStringLiteral("modbus"));
}

// The meter cancels the transfer: the failure is said, and the program starts again all the same.
void tst_UpdateFirmwareTab::failedTransfer()
{
    const QTemporaryDir folder;
    const QString package = FirmwarePackage::Make(folder.path(), QStringLiteral("KV1034.qzt"),
                                                  QStringLiteral("KV1034.bin"), FirmwarePackage::Image(1000));
    ScriptedDialogs dialogs;
    const RecordedStart recorded;
    UpdateSession session({QStringLiteral("can:3")});
    QVERIFY(session.started);
    session.choose(package);
    dialogs.answer(TDialogKind::YesNo, TAnswer::Yes).answer(TDialogKind::Error, TAnswer::Ok);
    session.window.press(QStringLiteral("btnUpdateFirmware"));
    // The question comes first in the list, so the failure text is the last one.
    QCOMPARE(dialogs.texts().last(), QStringLiteral("Firmware update failed!") + Restart);
    QCOMPARE(recorded.started(), QStringList{QCoreApplication::applicationFilePath()});
    QCOMPARE(session.window.text(QStringLiteral("lblUpdateFirmwareStatus")), QStringLiteral("-"));
}

// UpdateSession is fixed to Korvel, so simulator, link and window are put together by hand here.
// The number 2010 has to agree in the simulator, the program folder and Setup.
void tst_UpdateFirmwareTab::hiddenInVarnex()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, 2010));
    ProgramFolder folder;
    folder.addFirmware(2010);
    folder.writeFile(QStringLiteral("Varnex_Error.dat"), "Error 1\r\n");
    // Declared before the window, which is set up with the object behind it, so it is destroyed
    // after the window.
    const auto link = ConnectedLink(TToolKind::Varnex, pkModbusRtu, &simulator);
    QVERIFY(link);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2010, pkModbusRtu);
    QVERIFY(!tabVisible(window, Tab));
}

// Supplies main() and the application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(tst_UpdateFirmwareTab)
#include "tst_UpdateFirmwareTab.moc"
