// The calibration tab as the Lunor service window hosts it: a plain page with the Lunor profile and
// a link to the meter simulator on a pty, over the proprietary protocol and over Modbus.

#include "support/CalibrationControls.h"
#include "support/LunorParameter.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include "link/MyCommunicationClass.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "operations/ConnectDevice.h"
#include "operations/MeterIdentity.h"
#include "service/ServiceTabs.h"
#include "session/ToolProfile.h"
#include "widgets/WaitFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Serves as the address on the proprietary protocol and appears in the names of the calibration
// files.
constexpr int SerialNumber = 1234567;
// Darker than Qt::green, which is (0, 255, 0).
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
} // namespace

// Each test row calls open() for a simulator, a link and a tab of its own, works the page's
// controls, and compares the page with what the simulator holds. The inherited helpers reach the
// page through calibrationPage(), so they can be used only after open() has made it.
class tst_CalibrationTab : public QObject, private CalibrationControls
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void controls_data();
    void controls();
    void writes_data();
    void writes();
    void failures_data();
    void failures();
    void abortedReadBackStillWritten();
    void saveAndOpenDataFile();
    void busyFlagHoldsOffCommands();

private:
    // The simulator of a Lunor meter of the firmware, and the tab on a shown page with a link to it,
    // entered as the window enters it once the factory level is open (which reads it all).
    bool open(int firmware);
    // Depends on the protocol that open() stores in m_meter, and tells the parameters how to
    // address the simulator.
    bool serial() const { return m_meter.Protocol == pkLunorSerial; }
    QWidget &calibrationPage() const override { return *m_page; }
    QLineEdit *diameter() const { return control<QLineEdit>(QStringLiteral("DNEdit")); }
    // Sends real mouse events, unlike click(), which calls the button directly;
    // busyFlagHoldsOffCommands() uses the latter on purpose.
    void press(const QString &button) const
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    // Changes the value in the simulator behind the tab's back. A failing QVERIFY leaves only this
    // helper: the test is marked as failed but goes on.
    void set(const LunorParameter &parameter, int32_t value)
    {
        QVERIFY(parameter.set(*m_simulator, serial(), value));
    }
    // Asks the simulator and not the page, so a test sees what reached the meter.
    int32_t get(const LunorParameter &parameter) { return parameter.get(*m_simulator, serial()); }

    std::unique_ptr<SimulatorProcess> m_simulator;
    ToolProfile m_profile = ToolProfile::Lunor();
    TMeterIdentity m_meter;
    std::unique_ptr<TMyCommunication> m_link;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it goes with the window and must not be used between
    // cleanup() and the next open().
    QWidget *m_page = nullptr;
    // Holds plain pointers to the window, the profile, the link and the meter, and owns none of
    // them.
    TServiceContext m_context;
    std::unique_ptr<TServiceTab> m_tab;
};

void tst_CalibrationTab::initTestCase()
{
    // Every row destroys its window, and by default Qt takes the closing of the last window as the
    // signal to quit.
    QApplication::setQuitOnLastWindowClosed(false);
}

// QTest runs this after every row, also after a failed one. Users go before what they use: the tab
// before its page, the context's pointers before the link, and the simulator last, when nothing
// can talk to it any more.
void tst_CalibrationTab::cleanup()
{
    m_tab.reset();
    m_window.reset();
    m_context = {};
    m_link.reset();
    m_meter = TMeterIdentity();
    m_simulator.reset();
}

// Returns false if the simulator does not start or reports another firmware, leaving the tab
// unmade; callers must check the result before they touch a control.
bool tst_CalibrationTab::open(int firmware)
{
    // Firmwares 106 and 107 speak the proprietary protocol, 203 speaks Modbus RTU.
    const bool proprietary = firmware < 200;
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    m_simulator->setArguments({QStringLiteral("--firmware"), QString::number(firmware)});
    if (!m_simulator->startSerial(2))
        return false;
    TConnectionSettings settings;
    settings.Protocol = proprietary ? pkLunorSerial : pkModbusRtu;
    settings.ComPort = m_simulator->comPort();
    // The proprietary meter is addressed by its serial number, the Modbus one by a unit address.
    settings.Address = proprietary ? SerialNumber : 1;
    settings.BaudCode = 6;
    // The tests with a silent meter wait this out for each unanswered request, so a larger value
    // slows them.
    settings.TimeoutMs = 200;
    m_link = CreateLink(settings.Protocol, TToolKind::Lunor);
    // Compares the firmware the meter reports with the one asked for, so no row runs against the
    // wrong kind of meter.
    if (ConnectDevice(*m_link, settings) != firmware)
        return false;
    m_meter.Tool = TToolKind::Lunor;
    m_meter.Protocol = settings.Protocol;
    m_meter.Firmware = firmware;
    m_meter.SerialNumber = 1234567;
    m_meter.SerialDigits = 7;
    // The map depends on protocol and firmware. It has to be in place before Enter(), which
    // already reads from the meter.
    m_meter.AddressMap.LoadFromFile(qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Lunor/") +
                                    TAddressMap::FileName(settings.Protocol, firmware));

    m_window = std::make_unique<QWidget>();
    m_page = new QWidget(m_window.get());
    m_page->setObjectName(QStringLiteral("tsCalibration"));
    m_context.Window = m_window.get();
    m_context.Profile = &m_profile;
    m_tab = CreateServiceTab(TServiceTabKind::Calibration, *m_page, m_context);
    m_window->show();
    // Link and meter join the context after the tab is made, but before Setup(), Prepare() and
    // Enter().
    m_context.Link = m_link.get();
    m_context.Meter = &m_meter;
    m_tab->Setup();
    m_tab->Prepare();
    m_tab->Enter();
    return true;
}

void tst_CalibrationTab::controls_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("measurement");     // the panel and "Write all"
    // False only for firmware 106, which tells its row from that of 107.
    QTest::addColumn<QList<double>>("points"); // m3/h
    QTest::addColumn<QList<int>>("measured");
    QTest::addColumn<QString>("dn");
    // The proprietary meter holds 1000, 5000, 10000 thousandths of l/s; the Modbus one its demo values.
    QTest::newRow("proprietary 106") << 106 << false << QList<double>{3.6, 18, 36}
                                     << QList<int>{1003, 4998, 10007} << QString();
    QTest::newRow("proprietary 107") << 107 << true << QList<double>{3.6, 18, 36}
                                     << QList<int>{1003, 4998, 10007} << QString();
    // The meter keeps l/s in thousandths: 6.944 l/s x 3.6 gives 24.9984, shown as 24.998 m3/h.
    QTest::newRow("Modbus 203") << 203 << true << QList<double>{2.498, 12.499, 24.998}
                                << QList<int>{10342, 51655, 103280} << QStringLiteral("50");
}

// Entering reads it all: points in m3/h, the DN over Modbus; Lunor's own controls and texts.
void tst_CalibrationTab::controls()
{
    QFETCH(int, firmware);
    QFETCH(bool, measurement);
    QFETCH(QList<double>, points);
    const ScriptedDialogs dialogs;
    QStringList waitCaptions;
    QTimer poll;
    // open() returns only when the reading is over, so the wait window can be seen only from a
    // timer that fires while events are handled during the read. The interval of 0 makes it look
    // as often as possible.
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TformWait *>(window) && window->isVisible())
                waitCaptions << window->findChild<QLabel *>(QStringLiteral("lblCaption"))->text();
    });
    poll.start(0);
    QVERIFY(open(firmware));
    poll.stop();
    // Has to come before first(), which must not be called on an empty list.
    QVERIFY(!waitCaptions.isEmpty());
    QCOMPARE(waitCaptions.first(), QStringLiteral("Please wait..."));

    QCOMPARE(calibrationStatus()->text(), QStringLiteral("Reading successfully"));
    QCOMPARE(colour(calibrationStatus()), Green);
    QVERIFY(measurementStatus()->text().isEmpty());
    QCOMPARE(control<QComboBox>(QStringLiteral("cbFlowUnit"))->currentText(), QStringLiteral("m3/h"));
    // The outer parentheses keep the preprocessor from taking the commas in the braces as
    // separators of macro arguments.
    QCOMPARE((QList<double>{cal(1)->value(), cal(2)->value(), cal(3)->value()}), points);
    QTEST((QList<int>{meas(1)->value(), meas(2)->value(), meas(3)->value()}), "measured");
    // Empty over the proprietary protocol, 50 over Modbus.
    QTEST(diameter()->text(), "dn");
    QVERIFY(diameter()->isReadOnly());
    QCOMPARE(control<QLabel>(QStringLiteral("lblDN"))->text(), QStringLiteral("DN:"));

    // isVisible() is true only if all parents are shown too, so these checks rely on open() having
    // shown the window.
    QCOMPARE(control<QWidget>(QStringLiteral("Panel6"))->isVisible(), measurement);
    QCOMPARE(control<QWidget>(QStringLiteral("btnWriteAll"))->isVisible(), measurement);
    // These controls exist on the page, or control() would not find them, but stay hidden with the
    // Lunor profile. The second macro argument names the culprit when one is visible.
    for (const char *korvelOnly : {"ZeroConstSpinEdit", "btnAutomaticZeroConst", "btnManualZeroConst",
                                   "seSensorUnitNo", "btnWriteSensorUnitNo"})
        QVERIFY2(!control<QWidget>(QLatin1String(korvelOnly))->isVisible(), korvelOnly);
    QVERIFY(control<QWidget>(QStringLiteral("btnWriteZeroFlow"))->isVisible());
    QVERIFY(control<QWidget>(QStringLiteral("DNEdit"))->isVisible());
    // Compared letter by letter, so a change to a caption's text has to be made here as well.
    const std::pair<const char *, const char *> captions[] = {
        {"btnWriteCalData1", "Write calibration data 1"},
        {"btnWriteZeroFlow", "Write zero flow"},
        {"btnWriteMeasData3", "Write measurement data 3"},
        {"btnMeasurementCalculate", "Calculate mesaurement point 3"},
        {"btnReadAll", "Read all"},
        {"btnWriteAll", "Write all"},
        {"btnOpenDataFile", "Open data file"},
        {"btnSaveDataFile", "Save data file"},
    };
    for (const auto &[button, caption] : captions)
        QCOMPARE(control<QPushButton>(QLatin1String(button))->text(), QLatin1String(caption));
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_CalibrationTab::writes_data()
{
    QTest::addColumn<int>("firmware");
    // The values come from the earlier steps of writes(), not from the start: 1 l/s and 12345 from
    // the first point, 0.076 l/s and 9900 from the pair. Only the third pair is still as the meter
    // had it at first. Changing those steps means changing these rows.
    QTest::addColumn<QByteArray>("kept"); // before "Write all"
    QTest::newRow("proprietary 107")
        << 107
        << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=1\r\nCalibrationPoint2=0.076\r\n"
                      "CalibrationPoint3=10\r\nMeasuredPoint1=12345\r\n"
                      "MeasuredPoint2=9900\r\nMeasuredPoint3=10007\r\n"
                      "[INFO]\r\nDIAMETER=\r\n");
    QTest::newRow("Modbus 203") << 203
                                << QByteArray(
                                       "[CALIBRATION]\r\nCalibrationPoint1=1\r\nCalibrationPoint2=0.076\r\n"
                                       "CalibrationPoint3=6.944\r\nMeasuredPoint1=12345\r\n"
                                       "MeasuredPoint2=9900\r\nMeasuredPoint3=103280\r\n"
                                       "[INFO]\r\nDIAMETER=50\r\n");
}

// A point, a pair and the zero-flow command, with their green statuses; the fields take what the
// meter gives back.
void tst_CalibrationTab::writes()
{
    QFETCH(int, firmware);
    const ScriptedDialogs dialogs;
    QVERIFY(open(firmware));
    // 3.6 m3/h is 1 l/s: 1000 thousandths.
    type(cal(1), QLocale().toString(3.6, 'f', 3));
    set(LunorMeasuredPoint[0], 12345);
    // The simulator's measured value was changed just before, so 12345 in the field can only come
    // from a read after the write.
    press(QStringLiteral("btnWriteCalData1"));
    QCOMPARE(get(LunorCalibrationPoint[0]), 1000);
    QCOMPARE(meas(1)->value(), 12345);
    QCOMPARE(calibrationStatus()->text(), QStringLiteral("CalibrationPoint1 successfully writed"));
    QCOMPARE(colour(calibrationStatus()), Green);
    // A command writes its status to one label and leaves the other empty; the pair below shows
    // the reverse.
    QVERIFY(measurementStatus()->text().isEmpty());

    // 1 UKG/min is 1000 / 13.19815 = 75.77 thousandths of l/s; -1 % turns 10000 into 9900. The
    // point comes back as the meter holds it, in the unit chosen.
    chooseUnit(QStringLiteral("UKG/min"));
    type(cal(2), QLocale().toString(1.0, 'f', 3));
    type(meas(2), QStringLiteral("10000"));
    type(error(2), QLocale().toString(-1.0, 'f', 2));
    press(QStringLiteral("btnWriteMeasData2"));
    // 75.77 is rounded to 76, as the meter takes whole thousandths.
    QCOMPARE(get(LunorCalibrationPoint[1]), 76);
    QCOMPARE(get(LunorMeasuredPoint[1]), 9900);
    QCOMPARE(measurementStatus()->text(), QStringLiteral("MeasurmentPoint2 successfully writed"));
    QCOMPARE(colour(measurementStatus()), Green);
    QVERIFY(calibrationStatus()->text().isEmpty());
    QCOMPARE(meas(2)->value(), 9900);
    // The -1 % is already contained in 9900; left in the field, it would be there to be applied
    // again, giving 9801.
    QCOMPARE(error(2)->value(), 0.0);
    // Not the 1.000 that was typed: the rounding to 76 thousandths shows up in the third decimal.
    QCOMPARE(cal(2)->value(), 1.003); // 0.076 l/s x 13.19815

    set(LunorZeroFlow, 0);
    // The parameter was set to 0 beforehand, so a 1 found afterwards over Modbus comes from this
    // press.
    press(QStringLiteral("btnWriteZeroFlow"));
    QCOMPARE(calibrationStatus()->text(), QStringLiteral("Zero Flow successfully writed"));
    QCOMPARE(colour(calibrationStatus()), Green);
    QVERIFY(measurementStatus()->text().isEmpty());
    // The effect is looked up in a different place for each protocol: in the zero-flow constant on
    // the proprietary meter, in the command's own parameter over Modbus.
    if (serial())
        QCOMPARE(get(LunorZeroFlowConstant), 32812);
    else
        QCOMPARE(get(LunorZeroFlow), 1);

    // Write all sends the three pairs: the points in the chosen unit, the measured values as shown.
    chooseUnit(QStringLiteral("l/s"));
    // Gives 0.5, 1.0 and 1.5 l/s with 100, 200 and 300. The six numbers the meter receives all
    // differ, so a mix-up of points or of pairs would be noticed.
    for (int n = 1; n <= 3; ++n) {
        type(cal(n), QLocale().toString(0.5 * n, 'f', 3));
        type(meas(n), QString::number(100 * n));
    }
    press(QStringLiteral("btnWriteAll"));
    QCOMPARE(measurementStatus()->text(), QStringLiteral("MeasurmentPoint successfully writed"));
    QCOMPARE(colour(measurementStatus()), Green);
    QCOMPARE((QList<int32_t>{get(LunorCalibrationPoint[0]), get(LunorCalibrationPoint[1]),
                             get(LunorCalibrationPoint[2]), get(LunorMeasuredPoint[0]),
                             get(LunorMeasuredPoint[1]), get(LunorMeasuredPoint[2])}),
             (QList<int32_t>{500, 1000, 1500, 100, 200, 300}));
    // What the meter held before is kept in the data folder, in Lunor's layout.
    const QStringList kept = QDir(Places::DataFolder(TToolKind::Lunor))
                                 .entryList({QStringLiteral("CalibrationAuto1234567_*.ini")}, QDir::Files);
    // Exactly one copy is expected, so the data folder must not carry over any from an earlier
    // row. The pattern leaves open the part of the name after the serial number.
    QCOMPARE(kept.size(), 1);
    QFile file(Places::DataFile(TToolKind::Lunor, kept.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares raw bytes, so line ends, the order of keys and the number format all count.
    QTEST(file.readAll(), "kept");
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_CalibrationTab::failures_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box"); // the text of the Abort/Retry box
    // Label and box are checked apart: the button writes and the label reports a failed write, yet
    // the box speaks of a reading error.
    QTest::newRow("point") << 107 << QStringLiteral("silent#7") << QStringLiteral("btnWriteCalData3")
                           << QStringLiteral("CalibrationStatusLabel")
                           << QStringLiteral("CalibrationPoint3 writed failed")
                           << QStringLiteral("Reading error");
    QTest::newRow("pair") << 203 << QStringLiteral("silent#16") << QStringLiteral("btnWriteMeasData1")
                          << QStringLiteral("MeasurmentStatusLabel")
                          << QStringLiteral("MeasurmentPoint1 writed failed")
                          << QStringLiteral("Write error");
    QTest::newRow("zero flow") << 107 << QStringLiteral("silent") << QStringLiteral("btnWriteZeroFlow")
                               << QStringLiteral("CalibrationStatusLabel")
                               << QStringLiteral("Zero Flow writed failed") << QStringLiteral("Write error");
    // The fault is tied to the diameter's register, so one value that cannot be read is enough to
    // fail the whole reading.
    QTest::newRow("read all") << 203 << QStringLiteral("silent@%1").arg(LunorDiameter.Register)
                              << QStringLiteral("btnReadAll") << QStringLiteral("CalibrationStatusLabel")
                              << QStringLiteral("Reading failed") << QStringLiteral("Reading error");
    QTest::newRow("write all") << 107 << QStringLiteral("silent#7") << QStringLiteral("btnWriteAll")
                               << QStringLiteral("MeasurmentStatusLabel")
                               << QStringLiteral("MeasurmentPoint writed failed")
                               << QStringLiteral("Write error");
}

// A meter that does not answer: the box asks Abort or Retry, and after Abort the status says so in red.
void tst_CalibrationTab::failures()
{
    QFETCH(int, firmware);
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, box);
    ScriptedDialogs dialogs;
    QVERIFY(open(firmware));
    // Set only after open(), whose own reading would otherwise run into the fault.
    QVERIFY(m_simulator->fault(fault));
    // Queued before the press, because the box comes up while the button's command is still
    // running.
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    press(button);
    // QTEST fetches the expected text from the "status" column itself, which is why there is no
    // QFETCH for it.
    QTEST(control<QLabel>(label)->text(), "status");
    QCOMPARE(colour(control<QLabel>(label)), Red);
    // The list has to hold exactly one text, so Abort must end the command without a second box.
    QCOMPARE(dialogs.texts(), QStringList{box});
    QCOMPARE(dialogs.calls().at(0).kind, TDialogKind::AbortRetry);
}

// The point went out; a read-back given up on leaves the measured value as shown and the status green.
void tst_CalibrationTab::abortedReadBackStillWritten()
{
    ScriptedDialogs dialogs;
    QVERIFY(open(203));
    QVERIFY(m_simulator->fault(QStringLiteral("silent#3")));
    type(cal(2), QLocale().toString(3.6, 'f', 3));
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    press(QStringLiteral("btnWriteCalData2"));
    QCOMPARE(calibrationStatus()->text(), QStringLiteral("CalibrationPoint2 successfully writed"));
    QCOMPARE(colour(calibrationStatus()), Green);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
    // Still the value read on entering, the same as in the Modbus row of controls_data().
    QCOMPARE(meas(2)->value(), 51655);
    QVERIFY(m_simulator->clearFaults());
    // 3.6 m3/h is 1 l/s, so 1000 thousandths in the simulator prove that the write itself arrived.
    QCOMPARE(get(LunorCalibrationPoint[1]), 1000);
}

// The file keeps the points in l/s whatever unit is shown, and the DN under [INFO]; opening it
// converts to the unit chosen then and leaves the DN alone.
void tst_CalibrationTab::saveAndOpenDataFile()
{
    ScriptedDialogs dialogs;
    QVERIFY(open(203));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Calibration1234567.ini"));
    // 3.6 m3/h, 18 m3/h, 0.1 m3/h: 1, 5 and 0.028 l/s.
    type(cal(1), QLocale().toString(3.6, 'f', 3));
    // The simulator is never asked in this test: saving takes the typed values from the page,
    // without a write to the meter first.
    type(cal(2), QLocale().toString(18.0, 'f', 3));
    type(cal(3), QLocale().toString(0.1, 'f', 3));
    // A negative measured value has to reach the file with its sign.
    type(meas(3), QStringLiteral("-7"));
    dialogs.answer(TDialogKind::SaveFile, TAnswer::Ok, path);
    press(QStringLiteral("btnSaveDataFile"));
    QCOMPARE(dialogs.calls().size(), 1);
    // The dialog proposes a name made from the serial number, in the tool's data folder; the
    // scripted answer then picks another folder.
    QCOMPARE(dialogs.calls().at(0).value, QStringLiteral("Calibration1234567.ini"));
    QCOMPARE(dialogs.calls().at(0).folder, Places::DataFolder(TToolKind::Lunor));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 0.1 m3/h is 0.02778 l/s and is stored as 0.028. The first two measured values are those read
    // on entering.
    QCOMPARE(file.readAll(),
             QByteArray("[CALIBRATION]\r\nCalibrationPoint1=1\r\nCalibrationPoint2=5\r\n"
                        "CalibrationPoint3=0.028\r\nMeasuredPoint1=10342\r\nMeasuredPoint2=51655\r\n"
                        "MeasuredPoint3=-7\r\n[INFO]\r\nDIAMETER=50\r\n"));
    // Only the folder is remembered, with a slash at its end, and not the name of the file.
    QCOMPARE(IniFile(Places::ToolIni(TToolKind::Lunor))
                 .ReadString(QStringLiteral("CALIBRATION"), QStringLiteral("SavePath")),
             folder.path() + QLatin1Char('/'));

    // A file from elsewhere: its DIAMETER and any zero-flow constant are not taken.
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("[CALIBRATION]\r\nCalibrationPoint1=2.5\r\nCalibrationPoint2=0.5\r\nMeasuredPoint1=77\r\n"
                "ZeroFlowConst=not read\r\n[INFO]\r\nDIAMETER=125\r\n");
    // Writes the buffered text out to disk before the tab opens the same file.
    other.close();
    // The unit is chosen before the file is opened, so the conversion is from l/s straight to
    // l/min: 2.5 x 60 = 150 and 0.5 x 60 = 30.
    chooseUnit(QStringLiteral("l/min"));
    // Forgets the save dialog, so the count at the end covers only the opening.
    dialogs.clear();
    dialogs.answer(TDialogKind::OpenFile, TAnswer::Ok, path);
    press(QStringLiteral("btnOpenDataFile"));
    QCOMPARE((QList<double>{cal(1)->value(), cal(2)->value(), cal(3)->value()}), (QList<double>{150, 30, 0}));
    // Keys absent from the file give 0 and do not keep what was shown: the third point and the
    // second and third measured values.
    QCOMPARE((QList<int>{meas(1)->value(), meas(2)->value(), meas(3)->value()}), (QList<int>{77, 0, 0}));
    QCOMPARE(diameter()->text(), QStringLiteral("50"));
    // OpenPath is a key apart from SavePath, so the two dialogs remember their folders separately.
    QCOMPARE(IniFile(Places::ToolIni(TToolKind::Lunor))
                 .ReadString(QStringLiteral("CALIBRATION"), QStringLiteral("OpenPath")),
             folder.path() + QLatin1Char('/'));
    QCOMPARE(dialogs.calls().size(), 1);
}

// While another operation of the window talks to the meter, the commands send nothing, also when
// they are pressed without input events (as an assistive tool presses them).
void tst_CalibrationTab::busyFlagHoldsOffCommands()
{
    const ScriptedDialogs dialogs;
    QVERIFY(open(107));
    // Taken after open(), whose reading has already raised the counter.
    const int before = m_simulator->requests();
    // Plays the other operation by holding the window's scope. The optional allows it to be ended
    // in the middle of the test with reset().
    std::optional<TOperationScope> other(std::in_place, *m_window);
    for (const char *button :
         {"btnReadAll", "btnWriteCalData1", "btnWriteMeasData1", "btnWriteZeroFlow", "btnWriteAll"})
        control<QPushButton>(QLatin1String(button))->click();
    QCOMPARE(m_simulator->requests(), before);
    // Still the text from entering: a command that is held off does not touch the status either.
    QCOMPARE(calibrationStatus()->text(), QStringLiteral("Reading successfully"));
    other.reset();
    // The counterpart: with the scope gone, a command works again, so the silence before came from
    // the scope and not from dead buttons.
    press(QStringLiteral("btnWriteZeroFlow"));
    QCOMPARE(calibrationStatus()->text(), QStringLiteral("Zero Flow successfully writed"));
    QVERIFY(m_simulator->requests() > before);
    QVERIFY(dialogs.calls().isEmpty());
}

// Widgets need a full QApplication, which this macro creates in a program built with Qt Widgets.
QTEST_MAIN(tst_CalibrationTab)
#include "tst_CalibrationTab.moc"
