/*
 * Drives the statistics window of both tools through its own widgets: the tests click its buttons,
 * read the list back as text and compare it with records, files and messages. A dialog's answer
 * has to be queued in m_dialogs before the click or constructor that brings the dialog up, and
 * cleanup() fails a test that leaves an answer unused. Tests that load data build a Session, which
 * owns link and window together, on the demo link or on Modbus to a simulator process whose
 * readings are known exactly. The expected texts depend on the German locale that main() sets
 * before the application exists.
 */
#include "link/DemoCommunication.h"
#include "link/MyTCPModbus.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "operations/ConnectDevice.h"
#include "session/EnterFrm.h"
#include "session/SessionLoop.h"
#include "statistics/KorvelStatFrm.h"
#include "statistics/KorvelStatRpt.h"
#include "support/ModalDriver.h"
#include "support/ProgramFolderFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"
#include "widgets/WindowState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Turns a row into a list, so that one QCOMPARE covers it and mid() can cut columns out: mid(2, 4)
// is "Total +" through "Total + (Volume)".
QStringList rowTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int column = 0; column < item->columnCount(); ++column)
        texts << item->text(column);
    return texts;
}

// A file that cannot be opened gives "<missing>", so a comparison does not take it for an empty
// one.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The window as the session makes it for a link.
struct Session
{
    // Declared before Window: members are destroyed in reverse order, so the window goes while the
    // link it was given still exists.
    std::unique_ptr<TMyCommunication> Link;
    std::unique_ptr<QWidget> Window;
    // Not owned, only another view of Window. It is null if the factory made some other class,
    // which factory() checks.
    TformKorvelStat *Form = nullptr;

    Session(TToolKind tool, std::unique_ptr<TMyCommunication> link, int firmware) : Link(std::move(link))
    {
        const ToolProfile profile = tool == TToolKind::Korvel ? ToolProfile::Korvel() : ToolProfile::Varnex();
        // The parameter link is already moved from here, so the body has to go through the member
        // Link.
        Window = StatisticsWindowFactory(profile)(*Link, firmware, Link->ProtocolKind);
        Form = qobject_cast<TformKorvelStat *>(Window.get());
        // Widgets report isVisible() only inside a shown window, and the checks of the demo label
        // and the gauge depend on it.
        Window->show();
    }
    // Finds a child by type and object name. A mismatch in either gives null, which callers
    // dereference without a check, so the names in the form are fixed by these tests.
    template <class T> T *child(const char *name) const
    {
        return Window->findChild<T *>(QLatin1String(name));
    }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QTreeWidget *list() const { return child<QTreeWidget>("lvStat"); }
};

} // namespace

class tst_KorvelStatFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once per
    // row, with init() and cleanup() around each row.
    void creation_data();
    void creation();
    void translatedCaptions();
    void missingLogo();
    void factory_data();
    void factory();
    void statisticFromTheStartDialog();

    void loadFromDemo();
    void loadFromMeter_data();
    void loadFromMeter();
    void failedLinkKeepsTheList();

    void exportCsv();
    void exportCancelled();
    void exportFailureKeepsTheOldFile_data();
    void exportFailureKeepsTheOldFile();

    void printPreview();
    void windowState();

private:
    std::unique_ptr<Session> demoSession(TToolKind tool = TToolKind::Korvel);
    // Clicks Load and answers the message at its end with OK.
    void load(Session &session, const QString &message);

    // New for each test or row: windowState() stores a size of 700 x 500, while creation() expects
    // the 800 x 600 of a window without a stored size.
    std::unique_ptr<TempDataHome> m_home;
    // New for each test or row too, so calls() and texts() count from the start of the test;
    // exportCsv() relies on this for its index.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void tst_KorvelStatFrm::initTestCase()
{
    PlacePictureBesideExecutable(QStringLiteral("OstraLogo.jpg"));
}

void tst_KorvelStatFrm::init()
{
    m_home = std::make_unique<TempDataHome>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void tst_KorvelStatFrm::cleanup()
{
    // An answer still pending means that a dialog the test expected never came.
    QCOMPARE(m_dialogs->pending(), 0);
    m_dialogs.reset();
    m_home.reset();
    // The dictionary and language are global, and a translation left over would change the
    // captions the next test sees.
    TranslationUnit::CloseDictionary();
    TranslationUnit::Reset();
    // The override cursor belongs to the whole application, so an hourglass left behind by a load
    // would outlive its window.
    QVERIFY(!QApplication::overrideCursor());
}

std::unique_ptr<Session> tst_KorvelStatFrm::demoSession(TToolKind tool)
{
    auto link = std::make_unique<TDemoCommunication>(tool);
    // A fixed seed keeps the demo's random values the same from run to run.
    link->SeedRandom(7);
    return std::make_unique<Session>(tool, std::move(link), TMeterFacts::Of(tool).DemoFirmware);
}

void tst_KorvelStatFrm::load(Session &session, const QString &message)
{
    // Queued before the click, because click() returns only after the download and its message box
    // are over.
    m_dialogs->answer(TDialogKind::Plain, TAnswer::Ok);
    session.button("btnLoadStat")->click();
    // value() with index -1 yields an empty string when no dialog came, where last() on an empty
    // list would break off. A mismatch leaves only this helper; the calling test runs on.
    QCOMPARE(m_dialogs->texts().value(m_dialogs->texts().size() - 1), message);
}

void tst_KorvelStatFrm::creation_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Korvel") << TToolKind::Korvel << QStringLiteral("Korvel - Statistika");
    QTest::newRow("Varnex") << TToolKind::Varnex << QStringLiteral("Varnex - Statistika");
}

void tst_KorvelStatFrm::creation()
{
    QFETCH(TToolKind, tool);
    QFETCH(QString, caption);
    // Built directly instead of by the factory, so it has no link: the title carries no "(DEMO)"
    // and DemoMode() is false.
    TformKorvelStat form(tool);
    QCOMPARE(form.windowTitle(), caption);
    QVERIFY(!form.DemoMode());
    auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvStat"));
    QStringList headers;
    for (int column = 0; column < list->columnCount(); ++column)
        headers << list->headerItem()->text(column);
    // The list has its own wording. The CSV header checked in exportCsv() says "Total + Volume"
    // and "ErrorCode" for the same columns.
    QCOMPARE(headers, QStringList({"Date", "Time", "Total +", "Total -", "Total", "Total + (Volume)",
                                   "Total - (Volume)", "Total (Volume)", "Error code"}));
    QVERIFY(!list->header()->sectionsClickable());
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("btnLoadStat"))->text(), QStringLiteral("Load"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("btnExportStat"))->text(),
             QStringLiteral("Export"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("btnPrintStat"))->text(), QStringLiteral("Print"));
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("pnlTop")));
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("pnlBottom")));
    // Before show() every child counts as invisible, and the two checks that follow would prove
    // nothing.
    form.show();
    QVERIFY(!form.findChild<QLabel *>(QStringLiteral("lblDemo"))->isVisible());
    QVERIFY(!form.findChild<QProgressBar *>(QStringLiteral("progStat"))->isVisible());
    QVERIFY(!form.findChild<QLabel *>(QStringLiteral("imgOstraLogo"))->pixmap().isNull());
    QCOMPARE(form.size(), QSize(800, 600));
    // With the logo in place the constructor stays silent; missingLogo() covers the opposite case.
    QVERIFY(m_dialogs->calls().isEmpty());
}

void tst_KorvelStatFrm::translatedCaptions()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Korvel.dic")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Holds four keys on purpose. Captions without a key, such as "Print" and "Time", have to fall
    // back to English.
    file.write("[DE]\nDEMO=Demomodus\nLOAD=Laden\nSTAT_ERROR_CODE=Fehlercode\nDATE=Datum\n");
    // Closing writes out the buffered text, which OpenDictionary() would otherwise not find in the
    // file.
    file.close();
    TranslationUnit::OpenDictionary(file.fileName());
    TranslationUnit::SetLanguage(QStringLiteral("DE"), QStringLiteral("Deutsche Version"));

    TformKorvelStat form(TToolKind::Korvel);
    // The caption is never translated.
    QCOMPARE(form.windowTitle(), QStringLiteral("Korvel - Statistika"));
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblDemo"))->text(), QStringLiteral("Demomodus"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("btnLoadStat"))->text(), QStringLiteral("Laden"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("btnPrintStat"))->text(), QStringLiteral("Print"));
    const QTreeWidgetItem *header = form.findChild<QTreeWidget *>(QStringLiteral("lvStat"))->headerItem();
    QCOMPARE(header->text(0), QStringLiteral("Datum"));
    QCOMPARE(header->text(1), QStringLiteral("Time"));
    QCOMPARE(header->text(8), QStringLiteral("Fehlercode"));
}

void tst_KorvelStatFrm::missingLogo()
{
    const QTemporaryDir emptyFolder;
    // The message comes from the constructor, as the count of one call before show() proves, so
    // its answer has to be waiting by then.
    m_dialogs->answer(TDialogKind::Error, TAnswer::Ok);
    Places::RedirectProgramFolder(emptyFolder.path());
    // Puts the folder back on an early return from a failed check as well; otherwise the tests
    // after this one would look for the logo in a deleted folder.
    const auto restore = qScopeGuard([] { Places::RedirectProgramFolder({}); });
    TformKorvelStat form(TToolKind::Korvel);
    QCOMPARE(m_dialogs->calls().size(), 1);
    QVERIFY(
        m_dialogs->texts().first().contains(QDir::toNativeSeparators(emptyFolder.filePath("OstraLogo.jpg"))));
    form.show();
    QVERIFY(form.isVisible());
    QVERIFY(form.findChild<QLabel *>(QStringLiteral("imgOstraLogo"))->pixmap().isNull());
}

void tst_KorvelStatFrm::factory_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<uint8_t>("protocol");
    QTest::addColumn<QString>("caption");
    // The cast makes the value match the column's declared type uint8_t, under which QFETCH reads
    // it.
    QTest::newRow("Korvel demo") << TToolKind::Korvel << uint8_t(pkDemo)
                                 << QStringLiteral("Korvel - Statistika (DEMO)");
    QTest::newRow("Varnex demo") << TToolKind::Varnex << uint8_t(pkDemo)
                                 << QStringLiteral("Varnex - Statistika (DEMO)");
    QTest::newRow("Korvel over Modbus")
        << TToolKind::Korvel << uint8_t(pkModbusRtu) << QStringLiteral("Korvel - Statistika");
}

void tst_KorvelStatFrm::factory()
{
    QFETCH(TToolKind, tool);
    QFETCH(uint8_t, protocol);
    QFETCH(QString, caption);
    // No device is connected. The protocol kind of the link is enough to decide between demo mode
    // and normal mode.
    const Session session(tool, CreateLink(protocol, tool), 1022);
    // Stops here if the cast in Session failed, since the next checks dereference Form.
    QVERIFY(session.Form);
    QCOMPARE(session.Window->windowTitle(), caption);
    QCOMPARE(session.Form->DemoMode(), protocol == pkDemo);
    QCOMPARE(session.child<QLabel>("lblDemo")->isVisible(), protocol == pkDemo);
}

void tst_KorvelStatFrm::statisticFromTheStartDialog()
{
    ToolProfile profile = ToolProfile::Korvel();
    profile.StatisticsWindow = StatisticsWindowFactory(profile);
    QString caption;
    // Makes a step for the start dialog: switch demo mode on, then click the named button. The
    // name is captured as a pointer, which holds because string literals live as long as the
    // program.
    const auto press = [](const char *button) {
        return [button](TformEnter &enter) {
            enter.SetDemoMode(true);
            enter.findChild<QPushButton *>(QLatin1String(button))->click();
        };
    };
    // The start dialog has to appear twice: first to open the statistics, then again after that
    // window closes, to exit.
    const ModalDriver<TformEnter> starts({press("btnStatistic"), press("btnExit")}, press("btnExit"));
    QTimer driver;
    // RunSessionLoop() does not return while the window is open, so a timer set up beforehand
    // looks for it every 10 ms, notes its title and closes it.
    connect(&driver, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TformKorvelStat *>(window) && window->isVisible()) {
                caption = window->windowTitle();
                window->close();
            }
        }
    });
    driver.start(10);
    RunSessionLoop(profile);
    QCOMPARE(caption, QStringLiteral("Korvel - Statistika (DEMO)"));
    QCOMPARE(starts.seen(), 2);
}

void tst_KorvelStatFrm::loadFromDemo()
{
    const auto session = demoSession();
    // While the download runs: buttons off, gauge and hourglass on, and a close waits for its end.
    bool checked = false;
    // Fires as soon as the download lets events through, in the middle of the click in load(). The
    // flag shows that the checks ran to their end: without it, a download that never processed
    // events would go unnoticed.
    QTimer::singleShot(0, session->Window.get(), [&] {
        QVERIFY(!session->button("btnLoadStat")->isEnabled());
        QVERIFY(!session->button("btnExportStat")->isEnabled());
        QVERIFY(!session->button("btnPrintStat")->isEnabled());
        auto *gauge = session->child<QProgressBar>("progStat");
        QVERIFY(gauge->isVisible());
        QCOMPARE(gauge->maximum(), DataloggerBlockCount);
        QVERIFY(gauge->value() > 0);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!session->Window->close());
        checked = true;
    });
    load(*session, QStringLiteral("Loaded succesfully!"));
    QVERIFY(checked);
    QVERIFY(!session->child<QProgressBar>("progStat")->isVisible());
    QVERIFY(session->button("btnLoadStat")->isEnabled());
    // The close refused during the download is made up for afterwards. It may need the event loop,
    // hence the waiting form of the check.
    QTRY_VERIFY(!session->Window->isVisible());

    const TDataKorvelList &records = session->Form->Records();
    QCOMPARE(records.size(), DataloggerBlockCount * 10);
    QCOMPARE(session->list()->topLevelItemCount(), records.size());
    // A volume is the difference from the record before, so the first record has none and its row
    // shows "-".
    QVERIFY(!records.first().HasVolume);
    // Each block holds ten records, so record 10 opens the second block and its volume needs the
    // last record of the first.
    QVERIFY(records.at(10).HasVolume);
    for (int row : {0, 10, 1819})
        QCOMPARE(rowTexts(session->list()->topLevelItem(row)), RecordTexts(records.at(row)));
    QCOMPARE(session->list()->topLevelItem(0)->text(5), QStringLiteral("-"));
}

void tst_KorvelStatFrm::loadFromMeter_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    // This is the forward total at slot 0, and volumeAtWrap the forward volume at slot 5. There
    // the total drops from 4294955,45 to 0,50; adding 2^32 thousandths, 4294967,296, gives the
    // 12,35 of the Varnex row.
    QTest::addColumn<QString>("totalBeforeWrap");
    QTest::addColumn<QString>("volumeAtWrap");
    QTest::addColumn<QByteArray>("dictionary");
    QTest::addColumn<QString>("failureMessage");
    // Varnex takes the difference of its 32-bit counters modulo 2^32, a normal step; Korvel takes
    // plain differences of its totals, whether counted in thousandths (up to 1026) or sent as singles,
    // which keep only 24 bits of the large totals. A translated message is no format string beyond
    // its "%d".
    QTest::newRow("Varnex, counters in thousandths")
        << TToolKind::Varnex << 2010 << "4294906,07"
        << "12,35" << QByteArray() << "1 block read error occurs!";
    // The plain difference: 0,50 - 4294955,45 = -4294954,95.
    QTest::newRow("Korvel 1022, counters in thousandths")
        << TToolKind::Korvel << 1022 << "4294906,07"
        << "-4294954,95" << QByteArray("[EN]\nBLOCK_READ_ERR=%s%n: %d\n") << "%s%n: 1";
    // At this size neighbouring singles lie 0,5 apart, so 4294906,07 arrives as 4294906,00 and
    // 4294955,45 as 4294955,50. The difference is then 0,50 - 4294955,50 = -4294955,00.
    QTest::newRow("Korvel 1034, totals as singles")
        << TToolKind::Korvel << 1034 << "4294906,00"
        << "-4294955,00" << QByteArray() << "1 block read error occurs!";
}

// The simulated meter's datalogger: slots 0..34 hold hourly records up to 6 May 2024 10:00, slot 12
// is empty, the forward counter passes 2^32 at slot 5 and slot 7 carries month 0x13. In a second
// download the block of slots 20..29 does not answer: its slots stay in the list as unread rows,
// nothing of the first download, and the record after them has no predecessor.
void tst_KorvelStatFrm::loadFromMeter()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    QFETCH(QString, totalBeforeWrap);
    QFETCH(QString, volumeAtWrap);
    QFETCH(QByteArray, dictionary);
    QFETCH(QString, failureMessage);
    const QTemporaryDir dir;
    if (!dictionary.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("Korvel.dic")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dictionary);
        file.close();
        // No SetLanguage() follows: the [EN] section applies without it.
        TranslationUnit::OpenDictionary(file.fileName());
    }
    SimulatorProcess simulator(meter);
    // The clock stands at 10:30, so the last full hour, 10:00, is slot 34, and slot 0 lies 34
    // hours earlier at midnight on 5 May.
    simulator.setArguments({"--firmware", QString::number(firmware), "--clock", "2024-05-06T10:30:00",
                            "--log-records", "35", "--log-empty", "12", "--log-wrap", "5", "--log-bad-stamp",
                            "7"});
    QVERIFY(simulator.startSerial(3));
    TConnectionSettings settings;
    settings.Protocol = pkModbusRtu;
    settings.ComPort = 3;
    settings.Address = 1;
    settings.BaudCode = 6;
    // Short, as three attempts meet silence, yet ample for a busy machine's pty.
    settings.TimeoutMs = 300;
    auto link = CreateLink(settings.Protocol, meter);
    // Has to come before the link moves into the session. The firmware read from the meter must be
    // that of the row, as it decides how the totals are encoded.
    QCOMPARE(ConnectDevice(*link, settings), firmware);
    Session session(meter, std::move(link), firmware);
    // Maps a slot to its row. The empty slot 12 has no row, so slot 11 is row 11 and slot 13 is
    // row 12; slot 12 itself must not be asked for.
    const auto row = [&](int slot) {
        return rowTexts(session.list()->topLevelItem(slot < 12 ? slot : slot - 1));
    };
    load(session, QStringLiteral("Loaded succesfully!"));
    QCOMPARE(session.list()->topLevelItemCount(), 34);
    QCOMPARE(row(5).mid(2, 4), QStringList({"0,50", "0,50", "0,00", volumeAtWrap}));

    // Three silent attempts fail the block of registers 10179.. (slots 20..29). The message comes
    // after the list is filled.
    QVERIFY(simulator.fault(QStringLiteral("silent@10179*3")));
    // Stays -1 if the message never comes, which no row count can equal.
    int rowsAtMessage = -1;
    // A callback in place of a fixed answer, because the rows have to be counted while the message
    // is still open.
    m_dialogs->respond(TDialogKind::Plain, [&](const TDialogRequest &) {
        rowsAtMessage = session.list()->topLevelItemCount();
        return TDialogReply{TAnswer::Ok, {}};
    });
    session.button("btnLoadStat")->click();
    QCOMPARE(m_dialogs->texts().last(), failureMessage);
    QCOMPARE(rowsAtMessage, 34);

    QCOMPARE(row(0), QStringList({"05.05.24", "00:00:00", totalBeforeWrap, "0,00", totalBeforeWrap, "-", "-",
                                  "-", "0000000000000000"}));
    QCOMPARE(row(5).mid(2, 4), QStringList({"0,50", "0,50", "0,00", volumeAtWrap}));
    // Month 0x13 makes no date, so date and time read "ERROR", but the totals stay: two steps of
    // about 12,345 after slot 5 give 0,50 + 24,69 = 25,19.
    QCOMPARE(row(7).mid(0, 3), QStringList({"ERROR", "ERROR", "25,19"}));
    QCOMPARE(row(10).mid(0, 2), QStringList({"05.05.24", "10:00:00"}));
    QCOMPARE(row(10).at(6), QStringLiteral("0,10"));
    // Slot 13 follows the empty slot and has nothing to subtract from; slot 14 has a predecessor
    // again.
    QCOMPARE(row(13).mid(5, 3), QStringList({"-", "-", "-"}));
    QCOMPARE(row(14).at(6), QStringLiteral("0,10"));
    // Unlike the row with a bad stamp, an unread row shows no totals and no error code either.
    const QStringList unread({"ERROR", "ERROR", "-", "-", "-", "-", "-", "-", "-"});
    for (int slot = 20; slot < 30; ++slot)
        QCOMPARE(row(slot), unread);
    // Thirty hours after slot 0, so the unread block did not shift the records behind it.
    QCOMPARE(row(30).mid(0, 2), QStringList({"06.05.24", "06:00:00"}));
    QCOMPARE(row(30).mid(5, 3), QStringList({"-", "-", "-"}));
    QCOMPARE(row(31).at(6), QStringLiteral("0,10"));
    QCOMPARE(row(34), RecordTexts(session.Form->Records().last()));
    QCOMPARE(row(34).at(8), QStringLiteral("0000000000000100"));
}

// An exception from the link ends the download: the error box shows it, and the list, gauge,
// buttons and cursor are as before.
void tst_KorvelStatFrm::failedLinkKeepsTheList()
{
    const auto session = demoSession();
    load(*session, QStringLiteral("Loaded succesfully!"));
    // Kept as text, as the item itself would be gone if the list were filled again.
    const QStringList firstRow = rowTexts(session->list()->topLevelItem(0));

    TMyTCPModbus gateway(TToolKind::Korvel);
    // Swaps the link under the same window, so the rows of the first load are what the failing
    // download could destroy.
    session->Form->AssignLink(gateway, 1022);
    m_dialogs->answer(TDialogKind::Error, TAnswer::Ok);
    session->button("btnLoadStat")->click();
    QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Not implemented!"));
    QCOMPARE(session->list()->topLevelItemCount(), DataloggerBlockCount * 10);
    QCOMPARE(rowTexts(session->list()->topLevelItem(0)), firstRow);
    // Export works from the records and not from the rows, so both must survive the failure
    // together.
    QCOMPARE(session->Form->Records().size(), DataloggerBlockCount * 10);
    QVERIFY(!session->child<QProgressBar>("progStat")->isVisible());
    QVERIFY(session->button("btnLoadStat")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_KorvelStatFrm::exportCsv()
{
    const auto session = demoSession();
    load(*session, QStringLiteral("Loaded succesfully!"));
    const QTemporaryDir dir;
    // The name is given without an extension, and the file is then looked for as "datalogger.CSV";
    // the upper case matters where file names are case-sensitive.
    m_dialogs->answer(TDialogKind::SaveFile, TAnswer::Ok, dir.filePath(QStringLiteral("datalogger")))
        .answer(TDialogKind::Plain, TAnswer::Ok);
    session->button("btnExportStat")->click();
    // Call 0 is the message that ended the load, call 1 the save dialog.
    QCOMPARE(m_dialogs->calls().at(1).filter, QStringLiteral("CSV files|*.csv|all files|*.*"));
    QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Export done!"));

    const QByteArray written = fileContent(dir.filePath(QStringLiteral("datalogger.CSV")));
    QCOMPARE(written, CsvText(session->Form->Records()));
    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.size(), DataloggerBlockCount * 10 + 2); // header, records, nothing after the last CR LF
    // The line keeps its "\r" because the split removes only the "\n".
    QCOMPARE(lines.first(),
             QByteArray("Date;Time;Total +;Total -;Total;Total + Volume;Total - Volume;Total Volume;"
                        "ErrorCode\r"));
    QVERIFY(lines.at(1).contains(";-;-;-;"));
    QVERIFY(lines.last().isEmpty());
}

void tst_KorvelStatFrm::exportCancelled()
{
    const auto session = demoSession();
    m_dialogs->answer(TDialogKind::SaveFile, TAnswer::Cancel);
    session->button("btnExportStat")->click();
    // The save dialog is the only one: after a cancel neither success nor failure is reported.
    QCOMPARE(m_dialogs->calls().size(), 1);
}

// Each row makes the export fail at the file itself. In the second, 251 + 4 = 255 characters use
// up the 255 bytes that common Linux file systems allow for a name.
void tst_KorvelStatFrm::exportFailureKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("folder missing") << QStringLiteral("missing/datalogger.csv") << false;
    // A name at the file system's limit: the file itself exists, but no temporary file beside it
    // can be named, whoever runs the test.
    QTest::newRow("no room for the temporary file")
        << QString(251, QLatin1Char('d')) + QStringLiteral(".csv") << true;
}

void tst_KorvelStatFrm::exportFailureKeepsTheOldFile()
{
    QFETCH(QString, name);
    QFETCH(bool, oldFile);
    const QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old export\r\n");
    }
    const auto session = demoSession();
    load(*session, QStringLiteral("Loaded succesfully!"));
    m_dialogs->answer(TDialogKind::SaveFile, TAnswer::Ok, path).answer(TDialogKind::Error, TAnswer::Ok);
    session->button("btnExportStat")->click();

    QCOMPARE(m_dialogs->calls().last().kind, TDialogKind::Error);
    QVERIFY(m_dialogs->texts().last().startsWith(QStringLiteral("Cannot write file \"") +
                                                 QDir::toNativeSeparators(path)));
    QVERIFY(!m_dialogs->texts().contains(QStringLiteral("Export done!")));
    if (oldFile) {
        QCOMPARE(fileContent(path), QByteArray("old export\r\n"));
        // Hidden files are listed as well, so a temporary file left behind would show up beside
        // the old export.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
    QVERIFY(session->button("btnExportStat")->isEnabled());
}

// Print shows the preview of the report, which the user prints from; in demo mode the title
// says so.
void tst_KorvelStatFrm::printPreview()
{
    const auto session = demoSession();
    load(*session, QStringLiteral("Loaded succesfully!"));
    const QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // At 57 records on the first page and 60 on each further one, the 31 pages expected below hold
    // 1798 to 1857 records.
    int previewPages = 0;
    // The runner takes the place of the user at the preview. It is shown first, since its pages
    // are laid out only then, and the output goes to a PDF file before print(), so no real printer
    // is needed.
    const PrintPreview::TRunner previous = PrintPreview::Install([&](QPrintPreviewDialog &dialog) {
        dialog.show();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        previewPages = preview->pageCount();
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        preview->print();
        dialog.close();
    });
    session->button("btnPrintStat")->click();
    // Put back before the first check: a failed check returns at once and would leave a runner
    // installed that refers to this function's locals.
    PrintPreview::Install(previous);

    // 57 records on the first page, 60 on each further one.
    QCOMPARE(previewPages, 31);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {"-layout", "-l", "1", pdf, "-"});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY(text.readAllStandardOutput().contains("Datalogger (DEMO)"));
    QVERIFY(session->button("btnPrintStat")->isEnabled());
}

// Width and height are kept only from the normal state, so closing while maximized keeps the
// earlier size for the next time.
void tst_KorvelStatFrm::windowState()
{
    const QString ini = Places::ToolIni(TToolKind::Korvel);
    // Opens the file anew for each value, so it sees what the last form wrote; -1 tells a missing
    // key from a stored 0.
    const auto stored = [&](const char *key) {
        return IniFile(ini).ReadInteger(QStringLiteral("Statistic"), QLatin1String(key), -1);
    };
    {
        // No close() is called. The form is destroyed at the end of the block, and by then its
        // state has to be in the file.
        TformKorvelStat form(TToolKind::Korvel);
        form.show();
        form.resize(700, 500);
    }
    QCOMPARE(stored("Width"), 700);
    QCOMPARE(stored("Height"), 500);
    QCOMPARE(stored("Maximized"), 0);
    {
        TformKorvelStat form(TToolKind::Korvel);
        // The stored size is applied by the constructor, before the window is shown.
        QCOMPARE(form.size(), QSize(700, 500));
        form.show();
        form.showMaximized();
        QVERIFY(form.isMaximized());
    }
    QCOMPARE(stored("Maximized"), 1);
    QCOMPARE(stored("Width"), 700);
    QCOMPARE(stored("Height"), 500);
    {
        TformKorvelStat form(TToolKind::Korvel);
        form.show();
        QVERIFY(form.isMaximized());
        form.showNormal();
        // The window system may apply the new size a little later, hence the waiting check. The
        // size from before maximizing has to come back.
        QTRY_COMPARE(form.size(), QSize(700, 500));
    }
    QCOMPARE(stored("Maximized"), 0);
}

int main(int argc, char **argv)
{
    // Numbers and dates as a German user sees them: decimal comma, "dd.MM.yy".
    qputenv("LC_ALL", "de_DE.UTF-8");
    // Created after the locale is set, as Qt takes the system locale from the environment.
    QApplication app(argc, argv);
    tst_KorvelStatFrm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KorvelStatFrm.moc"
