/*
 * Runs the session loop from start dialog to main window and back, with scripted answers standing
 * in for the user. A StartDialogDriver plays one step per start dialog, ScriptedDialogs answers
 * the message boxes, and window factories put into a ToolProfile record what the loop hands over.
 * RunSessionLoop blocks until the loop ends, so steps, dialog answers and factories must be in
 * place before it is called, and results are checked after it returns. Other tests call CreateLink
 * and ConnectDevice directly, and two go through a simulator process on a serial port. The
 * fixture's window and link pointers turn null on destruction, which is how teardown is observed.
 */
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"

#include "link/DemoCommunication.h"
#include "model/Errors.h"
#include "model/TranslationUnit.h"
#include "operations/ConnectDevice.h"
#include "session/EnterFrm.h"
#include "session/SessionLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Acts on each start dialog the loop shows, one step per dialog. A dialog beyond the steps fails
// the test and is answered with Exit, so the loop always ends.
class StartDialogDriver : public ModalDriver<TformEnter>
{
public:
    explicit StartDialogDriver(QList<Step> steps)
        : ModalDriver(std::move(steps), [](TformEnter &form) {
              form.findChild<QPushButton *>(QStringLiteral("btnExit"))->click();
          })
    {
    }
};

// The button argument must be the object name of a QPushButton inside the form, because findChild
// looks children up by that name and returns null when nothing matches. click() runs the connected
// slots before it returns, so a step should make its other changes to the form first.
void press(TformEnter &form, const char *button)
{
    form.findChild<QPushButton *>(QLatin1String(button))->click();
}

void setDemo(TformEnter &form, bool demo)
{
    form.findChild<QCheckBox *>(QStringLiteral("DemoCheckBox"))->setChecked(demo);
}

bool demoTicked(const TformEnter &form)
{
    return form.findChild<QCheckBox *>(QStringLiteral("DemoCheckBox"))->isChecked();
}

// Rows count from 0. Changing the current row is what marks the device to use, so this has to come
// before the button press in the same step.
void selectDevice(TformEnter &form, int row)
{
    form.findChild<QListWidget *>(QStringLiteral("lbDevices"))->setCurrentRow(row);
}

// Creates the missing folders first, since QFile does not create them. A short write counts as a
// failure too, and qFatal stops the whole run, because a test that went on with half an ini file
// would fail for a misleading reason. The file is closed when the local QFile goes out of scope,
// so the content is on disk before the caller starts the loop.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A demo link that records what the connect routine asks of it and can fail on purpose; the one
// place where the calls themselves are what is checked.
class RecordingLink : public TDemoCommunication
{
public:
    explicit RecordingLink(TToolKind tool) : TDemoCommunication(tool) {}
    void Configure(const TLinkConfig &config) override
    {
        // Recorded before passing it on, so a test can inspect the exact configuration while the
        // demo base class still receives it.
        configs.append(config);
        TDemoCommunication::Configure(config);
    }
    bool Open() override
    {
        // The base class is not asked to open. The result depends on openSucceeds alone, and the
        // counter shows whether a retry opens the port a second time.
        ++opens;
        return openSucceeds;
    }
    bool ReadFirmwareVersion(int &version) override
    {
        // Counting comes before the comparison, so the first failingReads calls fail without
        // reaching the base class. With failingReads = 2, calls 1 and 2 give false (1 > 2, 2 > 2)
        // and call 3 passes 3 > 2 and returns the demo firmware.
        ++reads;
        return reads > failingReads && TDemoCommunication::ReadFirmwareVersion(version);
    }

    QList<TLinkConfig> configs;
    int opens = 0;
    int reads = 0;
    bool openSucceeds = true;
    int failingReads = 0;
};

// One entry per main window the loop asked for. Protocol is the argument given to the factory and
// LinkProtocol is read from the link itself, so a mismatch between the two shows up. Both are held
// as int because QCOMPARE needs the same type on both sides.
struct Session
{
    int Firmware;
    int Protocol;
    int LinkProtocol;
    QString Title;
};

} // namespace

// Qt Test pairs each function with the _data function of the same name and runs it once per row.
// init and cleanup run around every row, not just around every function, so rows do not share
// dialog scripts or recorded sessions.
class tst_SessionLoop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void exitEndsWithoutLink_data();
    void exitEndsWithoutLink();
    void demoSessionReachesMainWindow_data();
    void demoSessionReachesMainWindow();
    void missingWindowEndsTheSession();
    void restartCommandEndsTheLoop();
    void linkOwningWindow_data();
    void linkOwningWindow();
    void failedSessionReturnsToStartDialog_data();
    void failedSessionReturnsToStartDialog();
    void linkTable_data();
    void linkTable();
    void connectDeviceCalls();
    void connectDeviceFailures();
    void abortGivesNoDeviceDetected();
    void retryReadsAgain();

private:
    TMainWindowFactory windowFactory(bool closeItself = true, bool deleteOnClose = false);

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QList<Session> m_sessions;
    // QPointer clears itself when the object is destroyed, so after the loop has let go of a
    // session a null value proves that the link or window is gone. Neither pointer owns anything.
    QPointer<TMyCommunication> m_link;
    QPointer<QWidget> m_window;
};

void tst_SessionLoop::init()
{
    TranslationUnit::Reset();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_sessions.clear();
}

// A scripted answer that was not used up fails the test here. An expected message box that never
// appeared is therefore caught even when the test function itself does not check the dialog texts.
void tst_SessionLoop::cleanup()
{
    QCOMPARE(m_dialogs->pending(), 0);
    m_dialogs.reset();
}

// Builds a factory that logs the session, remembers link and window, and returns a plain label as
// the main window. The flags are captured by value because the returned function runs later,
// inside the loop.
TMainWindowFactory tst_SessionLoop::windowFactory(bool closeItself, bool deleteOnClose)
{
    return [this, closeItself, deleteOnClose](TMyCommunication &link, int firmware, uint8_t protocol) {
        m_sessions.append({firmware, protocol, link.ProtocolKind, QGuiApplication::applicationDisplayName()});
        m_link = &link;
        auto window = std::make_unique<QLabel>(QStringLiteral("main window"));
        // With this attribute Qt deletes the window itself on close, although the loop was given
        // ownership through the unique_ptr. The row that sets it checks that the loop copes with a
        // window that is already gone.
        window->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        m_window = window.get();
        // A zero timer fires only once control is back in an event loop, so the close happens
        // after the factory has returned and not while the window is being handed over. Using the
        // window as context cancels the call if the window is destroyed first.
        if (closeItself)
            QTimer::singleShot(0, window.get(), &QWidget::close);
        return window;
    };
}

void tst_SessionLoop::exitEndsWithoutLink_data()
{
    QTest::addColumn<bool>("windowButton");
    QTest::newRow("Exit") << false;
    QTest::newRow("window closed") << true;
}

// Leaving the start dialog by the Exit button or by closing its window must end the loop at once:
// one dialog seen, no main window, no message box.
void tst_SessionLoop::exitEndsWithoutLink()
{
    QFETCH(bool, windowButton);
    const TempDataHome home;
    ToolProfile profile = ToolProfile::Varnex();
    profile.ServiceWindow = windowFactory();
    StartDialogDriver driver({[windowButton](TformEnter &form) {
        // With demo mode ticked a link would create the demo file.
        setDemo(form, true);
        if (windowButton)
            form.close();
        else
            press(form, "btnExit");
    }});
    RunSessionLoop(profile);
    QCOMPARE(driver.seen(), 1);
    QVERIFY(m_sessions.isEmpty());
    QVERIFY(!QFile::exists(home.toolFolder(QStringLiteral("Varnex")) + QStringLiteral("DemoValues.dat")));
    QVERIFY(m_dialogs->calls().isEmpty());
}

void tst_SessionLoop::demoSessionReachesMainWindow_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("deleteOnClose");
    QTest::newRow("Varnex service") << "Varnex"
                                    << "btnService" << false;
    QTest::newRow("Korvel service") << "Korvel"
                                    << "btnService" << false;
    QTest::newRow("Korvel statistic") << "Korvel"
                                      << "btnStatistic" << false;
    QTest::newRow("window deleting itself on close") << "Korvel"
                                                     << "btnStatistic" << true;
}

void tst_SessionLoop::demoSessionReachesMainWindow()
{
    QFETCH(QString, tool);
    QFETCH(QString, button);
    QFETCH(bool, deleteOnClose);
    const TempDataHome home;
    const bool service = button == QLatin1String("btnService");
    // Only the window slot that belongs to the pressed button is filled. If the loop picked the
    // wrong slot, the recording factory would not run and m_sessions would stay empty.
    ToolProfile profile = tool == QLatin1String("Korvel") ? ToolProfile::Korvel() : ToolProfile::Varnex();
    (service ? profile.ServiceWindow : profile.StatisticsWindow) = windowFactory(true, deleteOnClose);
    // Both flags start false and are set only by the second step, so they also fail the test if
    // the start dialog does not come back.
    bool carried = false;
    bool tornDown = false;
    StartDialogDriver driver({[&](TformEnter &form) {
                                  setDemo(form, true);
                                  press(form, qPrintable(button));
                              },
                              [&](TformEnter &form) {
                                  carried = demoTicked(form);
                                  // Read while the second start dialog is open, which proves that
                                  // window and link are destroyed before the loop shows the dialog
                                  // again, not merely when the loop returns.
                                  tornDown = m_window.isNull() && m_link.isNull();
                                  setDemo(form, false);
                                  press(form, "btnExit");
                              }});
    RunSessionLoop(profile);
    QCOMPARE(driver.seen(), 2);
    QCOMPARE(m_sessions.size(), 1);
    const Session &session = m_sessions.first();
    QCOMPARE(session.Firmware, TMeterFacts::Of(profile.Tool).DemoFirmware);
    QCOMPARE(session.Protocol, int(pkDemo));
    // The demo tick must win twice: in the protocol passed to the factory and in the kind of link
    // that was created.
    QCOMPARE(session.LinkProtocol, int(pkDemo));
    // The factory took this from the application display name while it was running, so the name
    // has to be set before the main window is built.
    QCOMPARE(session.Title, tool);
    QVERIFY(carried);
    QVERIFY(tornDown);
    QVERIFY(m_dialogs->calls().isEmpty());
}

// The Korvel profile is used as it comes, with no statistics window filled in. The loop must
// report that in an information box and return to the start dialog, where the second step exits.
void tst_SessionLoop::missingWindowEndsTheSession()
{
    const TempDataHome home;
    m_dialogs->answer(TDialogKind::Information, TAnswer::Ok);
    StartDialogDriver driver({[](TformEnter &form) {
                                  setDemo(form, true);
                                  press(form, "btnStatistic");
                              },
                              [](TformEnter &form) { press(form, "btnExit"); }});
    RunSessionLoop(ToolProfile::Korvel());
    QCOMPARE(m_dialogs->texts(),
             QStringList{QStringLiteral("The statistics window is not available in this version.")});
}

void tst_SessionLoop::restartCommandEndsTheLoop()
{
    const TempDataHome home;
    ToolProfile profile = ToolProfile::Varnex();
    // This window does not close itself, so the exit request below is the only thing that can end
    // the session.
    const TMainWindowFactory open = windowFactory(false);
    profile.ServiceWindow = [open](TMyCommunication &link, int firmware, uint8_t protocol) {
        std::unique_ptr<QWidget> window = open(link, firmware, protocol);
        // Deferred by a zero timer so that the request arrives while the main window's session is
        // running. The driver has a single step, so a loop that went back to the start dialog
        // would fail the test.
        QTimer::singleShot(0, window.get(), [] { RequestSessionExit(); });
        return window;
    };
    StartDialogDriver driver({[](TformEnter &form) {
        setDemo(form, true);
        press(form, "btnService");
    }});
    RunSessionLoop(profile);
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(m_sessions.size(), 1);
    QVERIFY(m_window.isNull());
    QVERIFY(m_link.isNull());
}

void tst_SessionLoop::linkOwningWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("windowFails");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("statistic") << "btnStatistic" << false << QStringList{};
    QTest::newRow("statistic fails") << "btnStatistic" << true << QStringList{"Unsupported firmware"};
    QTest::newRow("service missing") << "btnService" << false
                                     << QStringList{"The service window is not available in this version."};
}

// Covers the statistics factory that receives connection settings instead of an open link. It has
// to run once, with the wait form visible, and its exception must end in an error box; the service
// button has no window in this profile and must not call it.
void tst_SessionLoop::linkOwningWindow()
{
    QFETCH(QString, button);
    QFETCH(bool, windowFails);
    QFETCH(QStringList, texts);
    const TempDataHome home;
    ToolProfile profile = ToolProfile::Lunor();
    QList<TConnectionSettings> asked;
    bool waitShown = false;
    profile.StatisticsWindowOwningLink =
        [&](const TConnectionSettings &settings) -> std::unique_ptr<QWidget> {
        asked.append(settings);
        // Checked inside the factory because the wait form matters only while the window is being
        // built. It comes before the throw, so the failing row records it as well.
        for (QWidget *top : QApplication::topLevelWidgets())
            waitShown = waitShown || (top->objectName() == QStringLiteral("TformWait") && top->isVisible());
        if (windowFails)
            throw EUnsuportedFirmwareException(QStringLiteral("Unsupported firmware"));
        auto window = std::make_unique<QLabel>(QStringLiteral("main window"));
        m_window = window.get();
        QTimer::singleShot(0, window.get(), &QWidget::close);
        return window;
    };
    // Rows without texts queue nothing, so an unexpected box has no answer prepared. For the
    // others the kind follows the cause: "statistic fails" expects an error box, "service missing"
    // an information box.
    if (!texts.isEmpty())
        m_dialogs->answer(windowFails ? TDialogKind::Error : TDialogKind::Information, TAnswer::Ok);
    StartDialogDriver driver({[&](TformEnter &form) {
                                  setDemo(form, true);
                                  press(form, qPrintable(button));
                              },
                              [](TformEnter &form) { press(form, "btnExit"); }});
    RunSessionLoop(profile);
    QCOMPARE(driver.seen(), 2);
    QCOMPARE(m_dialogs->texts(), texts);
    const bool statistic = button == QLatin1String("btnStatistic");
    QCOMPARE(asked.size(), statistic ? 1 : 0);
    QCOMPARE(waitShown, statistic);
    if (statistic) {
        QCOMPARE(asked.first().Protocol, uint8_t(pkDemo));
        QVERIFY(m_window.isNull());
    }
}

void tst_SessionLoop::failedSessionReturnsToStartDialog_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("windowFails");
    QTest::addColumn<QString>("message");
    // The port and the reason follow the text of the message.
    const QString missing = QStringLiteral("Comunication port error\n\n%1: no such device. Is the adapter plugged in?")
                                .arg(QDir::temp().filePath(QStringLiteral("no-such-tty")));
    // The two port rows differ in DeviceType and in the key that holds the port number, RSComPort
    // or ModbusComPort. Both give 7, which the [ComPorts] section maps to a path that does not
    // exist, so both must end in the same message.
    QTest::newRow("proprietary protocol, port does not open")
        << QByteArray("DeviceType=1\r\nRSComPort=7\r\n") << false << false << missing;
    QTest::newRow("port does not open") << QByteArray("DeviceType=0\r\nModbusComPort=7\r\n") << false << false
                                        << missing;
    // Demo mode lets the connection succeed without a port, so the failure comes from the window
    // factory alone.
    QTest::newRow("main window set-up fails")
        << QByteArray("DeviceType=0\r\n") << true << true << "Unsupported firmware";
}

void tst_SessionLoop::failedSessionReturnsToStartDialog()
{
    QFETCH(QByteArray, device);
    QFETCH(bool, demo);
    QFETCH(bool, windowFails);
    QFETCH(QString, message);
    const TempDataHome home;
    const QString folder = home.toolFolder(QStringLiteral("Varnex"));
    // The steps select no device. LatestItemName in the second file names the section written
    // here, so that the dialog comes up with this device.
    writeFile(folder + QStringLiteral("Devices.ini"), "[Meter]\r\n" + device);
    writeFile(folder + QStringLiteral("Varnex.ini"), "[Enter]\r\nLatestItemName=Meter\r\n[ComPorts]\r\n7=" +
                                                         QDir::temp().filePath("no-such-tty").toUtf8() +
                                                         "\r\n");
    ToolProfile profile = ToolProfile::Varnex();
    const TMainWindowFactory failing = [](TMyCommunication &, int, uint8_t) -> std::unique_ptr<QWidget> {
        throw EUnsuportedFirmwareException(QStringLiteral("Unsupported firmware"));
    };
    profile.ServiceWindow = windowFails ? failing : windowFactory();
    m_dialogs->answer(TDialogKind::Error, TAnswer::Ok);
    // Starts as the opposite of the expected value, so the comparison at the end fails unless the
    // second dialog really reported its tick. For demo = false it starts true and must be changed
    // to false.
    bool carried = !demo;
    StartDialogDriver driver({[demo](TformEnter &form) {
                                  setDemo(form, demo);
                                  press(form, "btnService");
                              },
                              [&](TformEnter &form) {
                                  carried = demoTicked(form);
                                  press(form, "btnExit");
                              }});
    RunSessionLoop(profile);
    QCOMPARE(driver.seen(), 2);
    QCOMPARE(m_dialogs->texts(), QStringList{message});
    QCOMPARE(m_dialogs->calls().first().buttons, QList<TAnswer>{TAnswer::Ok});
    QCOMPARE(carried, demo);
    QVERIFY(m_sessions.isEmpty());
}

void tst_SessionLoop::linkTable_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("error");
    QTest::newRow("Modbus RTU") << 1 << "";
    QTest::newRow("Modbus over TCP") << 2 << "";
    QTest::newRow("demo") << 3 << "";
    QTest::newRow("proprietary") << 0 << "";
    QTest::newRow("code 4") << 4 << "Unsuported protocol";
    QTest::newRow("code 255") << 255 << "Unsuported protocol";
}

void tst_SessionLoop::linkTable()
{
    QFETCH(int, protocol);
    QFETCH(QString, error);
    const TempDataHome home;
    // Success and failure share one body. A row with an error text fails at QVERIFY if no
    // exception comes, and a row without one fails in the handler if an exception does come, since
    // its message is compared with an empty string.
    try {
        const std::unique_ptr<TMyCommunication> link = CreateLink(uint8_t(protocol), TToolKind::Korvel);
        QVERIFY(error.isEmpty());
        QCOMPARE(int(link->ProtocolKind), protocol);
        QCOMPARE(link->Tool, TToolKind::Korvel);
    } catch (const EToolError &e) {
        QCOMPARE(e.Message(), error);
    }
}

void tst_SessionLoop::connectDeviceCalls()
{
    const TempDataHome home;
    RecordingLink link(TToolKind::Varnex);
    // Two failing reads need two Retry answers. The third read succeeds, which gives the three
    // reads, one open and two "Reading error" texts checked at the end.
    link.failingReads = 2;
    m_dialogs->answer(TDialogKind::AbortRetry, TAnswer::Retry)
        .answer(TDialogKind::AbortRetry, TAnswer::Retry);
    TConnectionSettings settings;
    settings.Address = 17;
    settings.Protocol = pkModbusRtu;
    settings.ComPort = 3;
    settings.BaudCode = 9;
    settings.ParityCode = 1;
    settings.StopBitsCode = 2;
    settings.TimeoutMs = 4000;
    settings.RtsCode = 2;
    settings.HostAddress = QStringLiteral("10.1.2.3");
    settings.HostPort = 502;
    QCOMPARE(ConnectDevice(link, settings), TMeterFacts::Of(TToolKind::Varnex).DemoFirmware);
    QCOMPARE(link.configs.size(), 1);
    const TLinkConfig &c = link.configs.first();
    QCOMPARE(c.ComPort, 3);
    QCOMPARE(c.DeviceAddress, 17);
    QCOMPARE(c.Speed, uint8_t(9));
    // Nothing set above supplies the data bits or EnableDTR, so these two checks pin values that
    // do not come from the assignments in this test. The other fields must arrive unchanged,
    // serial and network ones alike, whatever the protocol.
    QCOMPARE(c.DataBits, uint8_t(3));
    QCOMPARE(c.StopBits, uint8_t(2));
    QCOMPARE(c.Parity, uint8_t(1));
    QCOMPARE(c.RtsControl, uint8_t(2));
    QVERIFY(c.EnableDTR);
    QCOMPARE(c.Timeout, 4000);
    QCOMPARE(c.HostAddress, QStringLiteral("10.1.2.3"));
    QCOMPARE(c.HostPort, 502);
    // Retry reads again on the open port.
    QCOMPARE(link.opens, 1);
    QCOMPARE(link.reads, 3);
    QCOMPARE(m_dialogs->texts(), QStringList({"Reading error", "Reading error"}));
}

void tst_SessionLoop::connectDeviceFailures()
{
    const TempDataHome home;
    RecordingLink closed(TToolKind::Korvel);
    closed.openSucceeds = false;
    // A port that does not open is reported by exception, without a dialog and without any read,
    // so no answer is queued for it.
    QVERIFY_THROWS_EXCEPTION(ECommunicationPortError, ConnectDevice(closed, {}));
    QCOMPARE(closed.reads, 0);

    RecordingLink silent(TToolKind::Korvel);
    // Far above the two reads that take place, so no read can succeed and only Abort ends the
    // retries.
    silent.failingReads = 1000;
    m_dialogs->answer(TDialogKind::AbortRetry, TAnswer::Retry)
        .answer(TDialogKind::AbortRetry, TAnswer::Abort);
    try {
        ConnectDevice(silent, {});
        QFAIL("no error after Abort");
    } catch (const ENoDeviceDetected &e) {
        QCOMPARE(e.Message(), QStringLiteral("No device was detected"));
    }
    QCOMPARE(silent.reads, 2);
    QCOMPARE(silent.opens, 1);
}

// Same outcome as the direct Abort test, but through the whole loop against a simulator started
// with the silent fault. Two boxes must follow each other: the Abort/Retry question, then the
// error that ends the session attempt before any main window is built.
void tst_SessionLoop::abortGivesNoDeviceDetected()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    simulator.setArguments({QStringLiteral("--fault"), QStringLiteral("silent")});
    // The port number must match ModbusComPort in the Devices.ini written next. That file goes
    // into the simulator's own data home, so this test creates no separate one.
    QVERIFY(simulator.startSerial(4));
    writeFile(simulator.dataHome().toolFolder(QStringLiteral("Varnex")) + QStringLiteral("Devices.ini"),
              "[Sim]\r\nModbusComPort=4\r\nModbusParity=3\r\n");
    ToolProfile profile = ToolProfile::Varnex();
    profile.ServiceWindow = windowFactory();
    m_dialogs->answer(TDialogKind::AbortRetry, TAnswer::Abort).answer(TDialogKind::Error, TAnswer::Ok);
    StartDialogDriver driver({[](TformEnter &form) {
                                  // Sim is the only section in the file, yet it is picked as row
                                  // 1, because the list has another entry ahead of it at row 0.
                                  selectDevice(form, 1);
                                  press(form, "btnService");
                              },
                              [](TformEnter &form) { press(form, "btnExit"); }});
    RunSessionLoop(profile);
    QCOMPARE(m_dialogs->texts(), QStringList({"Reading error", "No device was detected"}));
    // The extra parentheses keep the comma inside the braces from being taken by the preprocessor
    // as a separator between macro arguments.
    QCOMPARE(m_dialogs->calls().first().buttons, (QList<TAnswer>{TAnswer::Abort, TAnswer::Retry}));
    QVERIFY(m_sessions.isEmpty());
}

void tst_SessionLoop::retryReadsAgain()
{
    SimulatorProcess simulator(TToolKind::Korvel);
    simulator.setArguments({QStringLiteral("--firmware"), QStringLiteral("1034"), QStringLiteral("--fault"),
                            QStringLiteral("silent")});
    QVERIFY(simulator.startSerial(2));
    writeFile(simulator.dataHome().toolFolder(QStringLiteral("Korvel")) + QStringLiteral("Devices.ini"),
              "[Sim]\r\nModbusComPort=2\r\nModbusParity=3\r\n");
    ToolProfile profile = ToolProfile::Korvel();
    profile.StatisticsWindow = windowFactory();
    bool cleared = false;
    // A callback is used instead of a fixed answer because the fault has to be cleared while the
    // box is up: the first read has failed by then, and the read that follows Retry must succeed.
    // A single "Reading error" afterwards shows that one retry was enough.
    m_dialogs->respond(TDialogKind::AbortRetry, [&](const TDialogRequest &) {
        cleared = simulator.clearFaults();
        return TDialogReply{TAnswer::Retry, {}};
    });
    StartDialogDriver driver({[](TformEnter &form) {
                                  selectDevice(form, 1);
                                  press(form, "btnStatistic");
                              },
                              [](TformEnter &form) { press(form, "btnExit"); }});
    RunSessionLoop(profile);
    QVERIFY(cleared);
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Reading error")});
    QCOMPARE(m_sessions.size(), 1);
    // 1034 is the value given to the simulator on its command line, so it must have been read over
    // the serial link and passed on to the window factory.
    QCOMPARE(m_sessions.first().Firmware, 1034);
    QCOMPARE(m_sessions.first().Protocol, int(pkModbusRtu));
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the meta-object code, which is required here because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(tst_SessionLoop)
#include "tst_SessionLoop.moc"
