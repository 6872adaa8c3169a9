// The Lunor service window on register links (the demo link, and a meter behind Modbus RTU or TCP
// held in a map): set-up, tree, tabs, the shared editor frames addressed by key, the write rules.

#include "MenuFixture.h"

#include "editors/KorvelValueBoolFrame.h"
#include "editors/KorvelValueEditFrame.h"
#include "editors/KorvelValueISelFrame.h"
#include "editors/KorvelValuePaswFrame.h"
#include "model/IniFile.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace {
// Content of the demo meter's ini file, one address=value pair a line. The tests rely on these
// numbers, and backupRoundTrip replaces the text 2015=12345 literally, so an edit here has to be
// repeated there.
const QByteArray DemoValues = "[Demo]\r\n"
                              "0=1\r\n2=1\r\n4=1\r\n6=1\r\n" // the password registers: unlocked
                              "2015=12345\r\n"               // FLOW_RANGE, 12.345
                              "2021=1\r\n"                   // FLOW_DIRECTION
                              "4001=52044\r\n";              // UNIT_NO

// Captions from the top of the tree down to the parameter. They are matched against the tree's
// texts, so they have to follow them exactly.
const QStringList FlowRange = {"Password (user)", "Measurement", "Flow range"};
const QStringList UnitNumber = {"Password (Factory)", "Unit number"};

// Opens the file anew on each call, so it sees what the link has stored and not what an editor
// displays. A missing address gives -1.
int32_t demoValue(const MenuFixture &fixture, int address)
{
    return IniFile(fixture.demoFile()).ReadInteger(QStringLiteral("Demo"), QString::number(address), -1);
}

// A demo meter without a clock module, or one whose real-time values never come.
class DeafLink : public TDemoCommunication
{
public:
    DeafLink() : TDemoCommunication(TToolKind::Lunor) {}
    // Counts every call, the module question included. Kind 0 is that question: with clockFitted
    // off it succeeds with the value 0, so the meter has answered that there is no clock, which is
    // not the same as a failed read.
    bool ReadClockField(int kind, int &value) override
    {
        ++clockReads;
        if (kind == 0 && !clockFitted) {
            value = 0;
            return true;
        }
        return TDemoCommunication::ReadClockField(kind, value);
    }
    // Counts before passing the call on, so an attempt that fails is counted as well.
    bool WriteClockField(int kind, int value) override
    {
        ++clockWrites;
        return TDemoCommunication::WriteClockField(kind, value);
    }
    // With onlineAnswers off the base class is not called and values stays untouched; the caller
    // sees a plain failed read.
    bool ReadLunorOnlineValues(int kind, TLunorOnlineValues &values) override
    {
        return onlineAnswers && TDemoCommunication::ReadLunorOnlineValues(kind, values);
    }

    // The flags may be changed while a window owns the link, and the next call follows them;
    // realTimeFailuresTold turns onlineAnswers back on that way.
    bool clockFitted = true;
    bool onlineAnswers = true;
    int clockReads = 0;
    int clockWrites = 0;
};

// Finds the tab through its page widget, so the order of the tabs does not matter. A page that is
// not in the tab widget has index -1 and counts as not shown.
bool tabShown(const TformMenu &window, const char *page)
{
    auto *tabs = control<QTabWidget>(window, "pcMenu");
    return tabs->isTabVisible(tabs->indexOf(control<QWidget>(window, page)));
}

// Switching the page runs the window's own handling inside this call, and a password dialog may
// open there, so its answer has to be arranged beforehand.
void showTab(const TformMenu &window, const char *page)
{
    control<QTabWidget>(window, "pcMenu")->setCurrentWidget(control<QWidget>(window, page));
}
} // namespace

// Windows are locals of the test functions and are gone before cleanup removes the fixture they
// work with.
class tst_MenuFrm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void setupBuildsTheTree();
    void tabsByFirmwareAndProtocol_data();
    void tabsByFirmwareAndProtocol();
    void numericValueByKey();
    void selectionAndCommand();
    void memoryCommandNotSentAfterAbortedQuery();
    void communicationWarning_data();
    void communicationWarning();
    void unitNumberRefreshed();
    void passwordUnlocksItsLevel();
    void tabsAskForTheirLevel();
    void windowStateKept();
    void clockModuleMissing();
    void realTimeFailuresTold();
    void backupRoundTrip();

private:
    std::unique_ptr<MenuFixture> m_fixture;
};

// The demo file is written before any window opens, since a window reads its firmware and unit
// number while it is set up.
void tst_MenuFrm::init()
{
    m_fixture = std::make_unique<MenuFixture>();
    m_fixture->writeDemoValues(DemoValues);
}

void tst_MenuFrm::cleanup()
{
    m_fixture.reset();
}

void tst_MenuFrm::setupBuildsTheTree()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    QCOMPARE(window->windowTitle(), QStringLiteral("LUNOR"));
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" 2.03"));
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("0052044"));
    auto *tree = control<QTreeWidget>(*window, "tvMenu");
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    QCOMPARE(top, (QStringList{"Information", "Password (user)", "Password (Service)", "Password (Factory)",
                               "Password (Authorize)"}));
    // Everything is expanded but the folders of the locked levels.
    QVERIFY(treeItem(*window, {"Information"})->isExpanded());
    QVERIFY(!treeItem(*window, {"Password (user)"})->isExpanded());
    // An item keeps its own expanded state under a collapsed parent, so this subfolder is open as
    // soon as its locked level is unlocked.
    QVERIFY(treeItem(*window, {"Password (user)", "Measurement"})->isExpanded());
    // Tries to open a locked level by hand; the window has to fold it again at once.
    treeItem(*window, {"Password (Service)"})->setExpanded(true);
    QVERIFY(!treeItem(*window, {"Password (Service)"})->isExpanded());
    QVERIFY(tree->isEnabled());
}

// The GPRS tab depends on the firmware: 203 lacks it and 210 has it, over RTU and TCP alike. The
// other tabs and the two backup buttons are there in each row.
void tst_MenuFrm::tabsByFirmwareAndProtocol_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("gprs");
    QTest::newRow("RTU 203: no GPRS") << int(pkModbusRtu) << 203 << false;
    QTest::newRow("RTU 210: GPRS") << int(pkModbusRtu) << 210 << true;
    QTest::newRow("TCP 210: GPRS") << int(pkModbusTcp) << 210 << true;
}

void tst_MenuFrm::tabsByFirmwareAndProtocol()
{
    QFETCH(int, protocol);
    QFETCH(int, firmware);
    QFETCH(bool, gprs);
    const auto window = MenuFixture::open(std::make_unique<StoreLink>(uint8_t(protocol), firmware));
    QCOMPARE(tabShown(*window, "tsGPRS"), gprs);
    for (const char *page : {"tsEdit", "tsTime", "tsDate", "tsOnline", "tsCalibration"})
        QVERIFY2(tabShown(*window, page), page);
    auto *tabs = control<QTabWidget>(*window, "pcMenu");
    QCOMPARE(tabs->tabText(tabs->indexOf(control<QWidget>(*window, "tsOnline"))),
             QStringLiteral("Real-time measurement"));
    QVERIFY(control<QPushButton>(*window, "btnMenuBackLoad")->isVisible());
    QVERIFY(control<QPushButton>(*window, "btnMenuBackSave")->isVisible());
}

// Follows one number from the demo file through the editor and back. The meter holds thousandths
// as an integer: 12345 is shown as 12.345, and one step up on the last digit stores 12346.
void tst_MenuFrm::numericValueByKey()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    select(*window, FlowRange);
    auto *frame = qobject_cast<TframeKorvelValueEdit *>(window->CurrentEditor());
    QVERIFY(frame);
    QCOMPARE(control<QLabel>(*frame, "lblTitle")->text(), QStringLiteral("Flow range [l/s]"));
    // The status is not touched by the read.
    QCOMPARE(control<QLabel>(*frame, "lblStatus")->text(), QStringLiteral("Unknown"));
    frame->spbUp1Click(8); // the last digit up: 12.346
    control<QPushButton>(*frame, "btnWrite")->click();
    QCOMPARE(control<QLabel>(*frame, "lblStatus")->text(), QStringLiteral("Write OK"));
    QCOMPARE(demoValue(*m_fixture, 2015), 12346);
    // The write went through without a question, a warning or an error.
    QVERIFY(m_fixture->dialogs().texts().isEmpty());
}

void tst_MenuFrm::selectionAndCommand()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    select(*window, {"Password (user)", "Measurement", "Flow direction"});
    auto *selection = qobject_cast<TframeKorvelValueISel *>(window->CurrentEditor());
    QVERIFY(selection);
    auto *values = control<QComboBox>(*selection, "cbValues");
    // The index in the list is the stored value itself: address 2021 holds 1 at the start, and
    // choosing index 0 writes 0.
    QCOMPARE(values->currentIndex(), 1);
    values->setCurrentIndex(0);
    control<QPushButton>(*selection, "btnWrite")->click();
    QCOMPARE(demoValue(*m_fixture, 2021), 0);

    // A command runs at once, without a question.
    select(*window, {"Password (Service)", "Totalizers", "Reset total"});
    auto *command = qobject_cast<TframeKorvelValueBool *>(window->CurrentEditor());
    QVERIFY(command);
    control<QPushButton>(*command, "btnWrite")->click();
    QCOMPARE(control<QLabel>(*command, "lblValue")->text(), QStringLiteral("Executed"));
    QVERIFY(m_fixture->dialogs().texts().isEmpty());
}

// A link whose memory module question fails.
class SilentModuleLink : public StoreLink
{
public:
    using StoreLink::StoreLink;
    // A false result means that no answer came, which differs from an answer saying there is no
    // module. The parameter is left unset, so a caller may not look at it.
    bool ReadMemoryModulePresent(bool &) override { return false; }
};

// Clearing the datalogger first asks whether the memory module is present. If that question is
// aborted the command must not reach the meter, and the editor shows Error.
void tst_MenuFrm::memoryCommandNotSentAfterAbortedQuery()
{
    auto link = std::make_unique<SilentModuleLink>(pkModbusRtu, 203);
    // The reference stays good after the move, since only ownership passes to the window. It is
    // for use while the window lives.
    SilentModuleLink &meter = *link;
    const auto window = MenuFixture::open(std::move(link));
    select(*window, {"Password (Service)", "Service functions", "Clear datalogger"});
    auto *command = qobject_cast<TframeKorvelValueBool *>(window->CurrentEditor());
    QVERIFY(command);
    m_fixture->dialogs().answer(TDialogKind::AbortRetry, TAnswer::Abort);
    control<QPushButton>(*command, "btnWrite")->click();
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{"Reading error"});
    QCOMPARE(control<QLabel>(*command, "lblValue")->text(), QStringLiteral("Error"));
    // The link keeps its registers in a map, so the absence of an entry at the command's address
    // shows that nothing was written there.
    QVERIFY(!meter.values.count(3019)); // DATALOGGER_CLEAR, register 3020
}

// Over Modbus TCP the baud rate is changed without the warning; RTU and the demo link both show
// it.
void tst_MenuFrm::communicationWarning_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QStringList>("texts");
    const QStringList warning = {"You have changed transmitter communication parameters. Please restart the "
                                 "application and setup new communication parameters."};
    QTest::newRow("demo") << int(pkDemo) << warning;
    QTest::newRow("Modbus RTU") << int(pkModbusRtu) << warning;
    QTest::newRow("Modbus TCP") << int(pkModbusTcp) << QStringList{};
}

// MODBUS_BAUDRATE is register 2076, address 2075.
void tst_MenuFrm::communicationWarning()
{
    QFETCH(int, protocol);
    QFETCH(QStringList, texts);
    std::unique_ptr<TMyCommunication> link;
    // The demo protocol needs the demo link, which works on the ini file; the other two use the
    // map link with firmware 203.
    if (protocol == pkDemo)
        link = std::make_unique<TDemoCommunication>(TToolKind::Lunor);
    else
        link = std::make_unique<StoreLink>(uint8_t(protocol), 203);
    TMyCommunication &meter = *link;
    const auto window = MenuFixture::open(std::move(link));
    select(*window, {"Password (user)", "Communication", "Baud rate"});
    auto *selection = qobject_cast<TframeKorvelValueISel *>(window->CurrentEditor());
    QVERIFY(selection);
    control<QComboBox>(*selection, "cbValues")->setCurrentIndex(3);
    // Queued only where the warning is due, so the TCP row has no answer standing by for a dialog
    // that should not come.
    if (!texts.isEmpty())
        m_fixture->dialogs().answer(TDialogKind::Warning, TAnswer::Ok);
    control<QPushButton>(*selection, "btnWrite")->click();
    QCOMPARE(m_fixture->dialogs().texts(), texts);
    int32_t written = -1;
    // Read back through the link itself, so the same check serves the demo file and the map. Index
    // 3 of the list is stored as 3.
    QVERIFY(meter.ReadInteger(2075, written));
    QCOMPARE(written, 3);
    // The window stays open.
    QCoreApplication::processEvents();
    QVERIFY(window->isVisible());
}

// Writing the unit number also has to renew the label in the window's head, which was filled when
// the window was set up.
void tst_MenuFrm::unitNumberRefreshed()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    select(*window, UnitNumber);
    auto *frame = qobject_cast<TframeKorvelValueEdit *>(window->CurrentEditor());
    QVERIFY(frame);
    // Position 7 is the last digit of this number, where the flow range has its last digit at
    // position 8.
    frame->spbUp1Click(7); // 52044 -> 52045
    control<QPushButton>(*frame, "btnWrite")->click();
    QCOMPARE(demoValue(*m_fixture, 4001), 52045);
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("0052045"));
}

// A right password opens its own level and no other: after the service password level 2 is
// authorized and level 1 is not. The frame hides, and the level's folder unfolds along with its
// subfolders.
void tst_MenuFrm::passwordUnlocksItsLevel()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    select(*window, {"Password (Service)"});
    auto *frame = qobject_cast<TframeKorvelValuePasw *>(window->CurrentEditor());
    QVERIFY(frame);
    QCOMPARE(control<QLabel>(*frame, "lblTitle")->text(), QStringLiteral("Password (Service)"));
    auto *entry = control<QLineEdit>(*frame, "eValue");
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    // Five digits are typed and four arrive, because the entry field takes no more than four
    // characters.
    QTest::keyClicks(entry, QStringLiteral("22222"));
    QCOMPARE(entry->text(), QStringLiteral("2222"));
    control<QPushButton>(*frame, "btnOK")->click();
    QVERIFY(window->Authorized(2));
    QVERIFY(!window->Authorized(1));
    QVERIFY(frame->isHidden());
    QVERIFY(treeItem(*window, {"Password (Service)"})->isExpanded());
    QVERIFY(treeItem(*window, {"Password (Service)", "Totalizers"})->isExpanded());
    // Unlocked, the node shows no password frame any more.
    select(*window, {"Information"});
    // The selection goes to another node first, since choosing the node that is already current
    // would change nothing. With the level open, the node has no editor at all.
    select(*window, {"Password (Service)"});
    QCOMPARE(window->CurrentEditor(), nullptr);
}

// The two clock tabs need the user level and the calibration tab the factory level, while the
// real-time tab opens freely. A refused switch returns to the tab that was current before it, not
// to the first one.
void tst_MenuFrm::tabsAskForTheirLevel()
{
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    auto *tabs = control<QTabWidget>(*window, "pcMenu");
    showTab(*window, "tsOnline");
    // Cancel goes back to the tab left.
    QString caption;
    // An empty list of passwords makes the helper cancel the dialog. It is set up before showTab,
    // as the dialog opens and ends inside that call.
    answerPasswordDialog({}, &caption);
    showTab(*window, "tsTime");
    QCOMPARE(caption, QStringLiteral("Password (user)"));
    QCOMPARE(tabs->currentWidget(), control<QWidget>(*window, "tsOnline"));
    QVERIFY(!window->Authorized(1));

    answerPasswordDialog({"1111"});
    showTab(*window, "tsDate");
    QCOMPARE(tabs->currentWidget(), control<QWidget>(*window, "tsDate"));
    QVERIFY(window->Authorized(1));
    // The level stays open: no dialog for the other clock tab.
    showTab(*window, "tsTime");
    QCOMPARE(tabs->currentWidget(), control<QWidget>(*window, "tsTime"));

    answerPasswordDialog({}, &caption);
    showTab(*window, "tsCalibration");
    // The open user level does not cover the factory level, so a dialog comes up again. After
    // Cancel the window is back on tsTime, the tab left this time.
    QCOMPARE(caption, QStringLiteral("Password (Factory)"));
    QCOMPARE(tabs->currentWidget(), control<QWidget>(*window, "tsTime"));
}

// The service window reads its size from the ini file on opening and writes it back when it is
// destroyed; no explicit close is needed.
void tst_MenuFrm::windowStateKept()
{
    {
        IniFile ini(m_fixture->toolIni());
        ini.WriteInteger(QStringLiteral("Service"), QStringLiteral("Width"), 900);
        ini.WriteInteger(QStringLiteral("Service"), QStringLiteral("Height"), 760);
    }
    auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    QCOMPARE(window->size(), QSize(900, 760));
    window->resize(850, 720);
    // Has to come before the file is read, because destroying the window is what stores the new
    // size.
    window.reset();
    const IniFile ini(m_fixture->toolIni());
    QCOMPARE(ini.ReadInteger(QStringLiteral("Service"), QStringLiteral("Width"), 0), 850);
    QCOMPARE(ini.ReadInteger(QStringLiteral("Service"), QStringLiteral("Height"), 0), 720);
    // The default is true, so a key that was never written would fail here.
    QCOMPARE(ini.ReadBool(QStringLiteral("Service"), QStringLiteral("Maximized"), true), false);
}

// Every clock command asks for the module first and sends nothing more without it.
void tst_MenuFrm::clockModuleMissing()
{
    auto owned = std::make_unique<DeafLink>();
    DeafLink *link = owned.get();
    link->clockFitted = false;
    const auto window = MenuFixture::open(std::move(owned));
    answerPasswordDialog({"1111"});
    showTab(*window, "tsTime");
    // Remembered so that the end of the test can show that none of the three time buttons changed
    // the label.
    const QString shown = control<QLabel>(*window, "lblTime")->text();
    for (const char *button : {"btnReadTime", "btnWriteTime", "btnWritePcTime"}) {
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
        control<QPushButton>(*window, button)->click();
    }
    // Needs no second password, since the user level opened for tsTime covers this tab too.
    showTab(*window, "tsDate");
    for (const char *button : {"btnReadDate", "btnWriteDate"}) {
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
        control<QPushButton>(*window, button)->click();
    }
    QCOMPARE(m_fixture->dialogs().texts(), QStringList(5, QStringLiteral("RTC modul is not available")));
    // Five buttons with one read each, the module question. An extra read by a button or by
    // opening a tab would raise the count.
    QCOMPARE(link->clockReads, 5);
    QCOMPARE(link->clockWrites, 0);
    QCOMPARE(control<QLabel>(*window, "lblTime")->text(), shown);
    QCOMPARE(control<QLabel>(*window, "lblDateMem")->text(), QStringLiteral("Unknown"));
}

// Four refreshes in a row without an answer are told once; the refreshes go on.
void tst_MenuFrm::realTimeFailuresTold()
{
    auto owned = std::make_unique<DeafLink>();
    DeafLink *link = owned.get();
    link->onlineAnswers = false;
    const auto window = MenuFixture::open(std::move(owned));
    m_fixture->dialogs().answer(TDialogKind::RetryOnly, TAnswer::Retry);
    showTab(*window, "tsOnline");
    // Several timer ticks have to pass before the message comes, hence the longer limit of 10
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->dialogs().texts(), QStringList{"Communictaion error"}, 10000);
    // The timer must still run after the message, or the values could not return once the link
    // answers again.
    QVERIFY(control<QTimer>(*window, "OnlineTimer")->isActive());
    link->onlineAnswers = true;
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>(*window, "lblOnline1")->text().endsWith(QStringLiteral("UKG/min")), 5000);
    // Still the one text: the further failures before the recovery raised no second dialog.
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{"Communictaion error"});
}

// A backup asks for the user password once, holds the parameters by key (the communication
// settings left out), and loads back only into the firmware it was made on.
void tst_MenuFrm::backupRoundTrip()
{
    // Adds a value for address 2073, a communication setting, to give the backup something it has
    // to leave out.
    m_fixture->writeDemoValues(QByteArray(DemoValues) + "2073=7\r\n");
    const auto window = MenuFixture::open(std::make_unique<TDemoCommunication>(TToolKind::Lunor));
    QVERIFY(control<QPushButton>(*window, "btnMenuBackSave")->isVisible());
    const QString path = m_fixture->demoFile() + QStringLiteral(".backup.dat");
    // Password and file name are both arranged before the click, as the two dialogs open while it
    // runs.
    answerPasswordDialog({"1111"});
    m_fixture->dialogs().answer(TDialogKind::SaveFile, TAnswer::Ok, path);
    control<QPushButton>(*window, "btnMenuBackSave")->click();
    QVERIFY(window->Authorized(1));
    // The name offered in the save dialog is built from the seven-digit unit number; the file
    // itself goes to the path the scripted answer returns.
    QCOMPARE(m_fixture->dialogs().calls().last().value, QStringLiteral("LunorBackup0052044.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each piece, which is why the
    // expected lines end in \r.
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QCOMPARE(lines.at(1), QByteArray(" 2.03\r"));
    QCOMPARE(lines.at(2), QByteArray("0052044\r"));
    // The fourth line holds the number of lines in the file. One is taken off the size for the
    // empty piece that split returns after the last line end.
    QCOMPARE(lines.at(3).trimmed().toInt(), lines.size() - 1);
    // FLOW_RANGE 12345 = 0x3039, scrambled with 0x5A3C: 0x6A05. Address 2073's 7 is not saved.
    QVERIFY(lines.contains("27141\r"));
    QVERIFY(!lines.contains(QByteArray::number(7 ^ 0x5A3C) + '\r'));

    // Loaded back: the changed value comes back, and no password is asked again.
    m_fixture->writeDemoValues(QByteArray(DemoValues).replace("2015=12345", "2015=999"));
    m_fixture->dialogs().answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Information, TAnswer::Ok);
    control<QPushButton>(*window, "btnMenuBackLoad")->click();
    QCOMPARE(demoValue(*m_fixture, 2015), 12345);

    // Made on another firmware: refused before anything is written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll().replace(" 2.03\r\n", " 2.10\r\n");
    // Shrinking the file also moves the position back to its start, so the edited text replaces
    // the old one and is not added after it. The new firmware text has the same length as the old
    // one, so only the version line differs.
    file.resize(0);
    file.write(content);
    file.close();
    // Set to 999 once more, so that a refused backup can be told from one that was loaded: the
    // value has to stay 999.
    m_fixture->writeDemoValues(QByteArray(DemoValues).replace("2015=12345", "2015=999"));
    m_fixture->dialogs().answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Error, TAnswer::Ok);
    control<QPushButton>(*window, "btnMenuBackLoad")->click();
    QVERIFY(m_fixture->dialogs().texts().last().startsWith(QStringLiteral("This backup is not valid for this firmware")));
    QCOMPARE(demoValue(*m_fixture, 2015), 999);
}

QTEST_MAIN(tst_MenuFrm)
#include "tst_MenuFrm.moc"
