// The calibration of a Lunor meter: points in thousandths of l/s from the Lunor flow units, and
// the commands against the meter simulator on a pty, over the proprietary protocol (firmware 107)
// and over Modbus (firmware 203), with the Abort/Retry loop answered by scripted dialogs.

#include "support/LunorParameter.h"
#include "support/ScriptedDialogs.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyCommPort.h"
#include "link/MyModbus.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "operations/LunorCalibration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Calibration;

namespace {
// The proprietary link reaches the meter under this serial number; over Modbus, startMeter opens
// the link with address 1 instead.
constexpr int SerialNumber = 1234567;

// Points 1..3, then the measured values 1..3.
const LunorParameter &calibration(int i)
{
    // Index 0..2 picks a point and 3..5 a measured value, so calibration(4) is the measured value
    // of point 2. Nothing checks the range, so the loops that call this must stay within 0..5.
    return i < 3 ? LunorCalibrationPoint[i] : LunorMeasuredPoint[i - 3];
}

QString programFile(const QString &name)
{
    // The address tables come from the program folder named in FLOW_BIN_DIR. With the variable
    // unset the path starts at /Lunor/, and the meter tests would look for their tables in the
    // wrong place.
    return qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Lunor/") + name;
}
} // namespace

// pointToWire, pointFromWire and correctedMeasured only calculate and need no meter. The other
// tests begin with startMeter, which makes the simulator, the link and the address map. set and
// get then reach into the simulator directly, past the link, so the effect of a command is judged
// without using the code under test.
class tst_LunorCalibration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pointToWire_data();
    void pointToWire();
    void pointFromWire();
    void correctedMeasured_data();
    void correctedMeasured();

    // Qt Test runs this after each test function and after each data row, also when a failed check
    // has left the function early, so a row starts without the simulator or link of the one
    // before.
    void cleanup();
    void commands_data();
    void commands();
    void readAll_data();
    void readAll();
    void writeAllKeepsTheMeterCalibration_data();
    void writeAllKeepsTheMeterCalibration();
    void zeroFlow_data();
    void zeroFlow();
    void retryAfterSilence();
    void abortedSteps_data();
    void abortedSteps();
    void abortedPointReadBackRaises();

private:
    // The simulator of a Lunor meter of the firmware on a pty and the link of its protocol to it.
    bool startMeter(int firmware);
    bool serial() const { return m_protocol == pkLunorSerial; }
    // Dereferences m_link, so it may be called only after startMeter has made a link.
    TMeter meter() const { return {*m_link, m_map, m_protocol}; }
    // A QVERIFY in a helper returns from the helper only: a failed set marks the test as failed,
    // yet the test goes on with its next line.
    void set(const LunorParameter &parameter, int32_t value)
    {
        QVERIFY(parameter.set(*m_simulator, serial(), value));
    }
    int32_t get(const LunorParameter &parameter) { return parameter.get(*m_simulator, serial()); }

    // Declared before the link, so that the link is destroyed first, while the simulator is still
    // there; cleanup keeps the same order.
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<TMyCommunication> m_link;
    TAddressMap m_map;
    uint8_t m_protocol = pkLunorSerial;
    // The percentages reported by the step under test; startMeter clears them so that each row
    // compares its own.
    QList<int> m_progress;
};

void tst_LunorCalibration::pointToWire_data()
{
    QTest::addColumn<int>("unit"); // UKG/min, USG/min, m3/h, l/min, l/s
    QTest::addColumn<double>("value");
    // The test turns an empty result into -1, so no row may expect -1 as a genuine wire value.
    QTest::addColumn<int>("wire"); // -1: refused
    QTest::newRow("3.6 m3/h is 1 l/s") << 2 << 3.6 << 1000;
    QTest::newRow("1 UKG/min: 1000 / 13.19815 = 75.77") << 0 << 1.0 << 76;
    QTest::newRow("15.85032 USG/min") << 1 << 15.85032 << 1000;
    QTest::newRow("90 l/min") << 3 << 90.0 << 1500;
    QTest::newRow("1.5 l/s") << 4 << 1.5 << 1500;
    // The ties in these rows tell the rounding rules apart: 0.5, 1.5 and 2.5 thousandths go to 0,
    // 2 and 2, where rounding halves away from zero would give 1, 2 and 3.
    QTest::newRow("0.0005 l/s: half to even 0") << 4 << 0.0005 << 0;
    QTest::newRow("0.0015 l/s: half to even 2") << 4 << 0.0015 << 2;
    QTest::newRow("0.0025 l/s: half to even 2") << 4 << 0.0025 << 2;
    QTest::newRow("-0.0035 l/s: half to even -4") << 4 << -0.0035 << -4;
    QTest::newRow("largest") << 4 << 2147483.647 << 2147483647;
    // 7730941.2 / 3.6 is about 2147483.667 l/s, or 2147483667 thousandths. That is 20 more than a
    // signed 32-bit value holds, so the conversion must give no value instead of wrapping.
    QTest::newRow("beyond the register") << 2 << 7730941.2 << -1;
    QTest::newRow("no such unit") << 5 << 1.0 << -1;
}

void tst_LunorCalibration::pointToWire()
{
    QFETCH(int, unit);
    QFETCH(double, value);
    QFETCH(int, wire);
    QCOMPARE(PointToWire(LunorCalibration::LitresPerSecond, uint8_t(unit), value).value_or(-1), wire);
}

void tst_LunorCalibration::pointFromWire()
{
    const TPointScale &scale = LunorCalibration::LitresPerSecond;
    QCOMPARE(PointFromWire(scale, 2, 1000), 3.6);
    // 0.076 l/s times 60 is 4.56 l/min. The way back does not restore what was entered: 1 UKG/min
    // goes out as 76, and 76 read back in that unit is about 1.003.
    QCOMPARE(PointFromWire(scale, 3, 76), 4.56);
    QCOMPARE(PointFromWire(scale, 4, 1500), 1.5);
    QCOMPARE(scale.BaseUnit, uint8_t(4));
}

void tst_LunorCalibration::correctedMeasured_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("error");
    QTest::addColumn<int>("lunor");
    QTest::addColumn<int>("korvel"); // the register meters round halves away from zero
    // The error is a percentage added to the value: 10000 with -1 % is 10000 * 0.99 = 9900.
    QTest::newRow("-1 %") << 10000 << -1.0 << 9900 << 9900;
    QTest::newRow("7.5 to even 8") << 5 << 50.0 << 8 << 8;
    // 3 * 1.5 = 4.5 is a tie where the two rules part. The 7.5 of the row above gives 8 under
    // both, so it could not show a mix-up.
    QTest::newRow("4.5 to even 4") << 3 << 50.0 << 4 << 5;
    QTest::newRow("-4.5 to even -4") << -3 << 50.0 << -4 << -5;
}

void tst_LunorCalibration::correctedMeasured()
{
    QFETCH(int, value);
    QFETCH(double, error);
    // The overload that takes a scale rounds halves to even, the one without a scale rounds them
    // away from zero; QTEST compares each with its own column.
    QTEST(CorrectedMeasured(LunorCalibration::LitresPerSecond, value, error).value_or(-1), "lunor");
    QTEST(CorrectedMeasured(value, error).value_or(-1), "korvel");
}

bool tst_LunorCalibration::startMeter(int firmware)
{
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    m_simulator->setArguments({QStringLiteral("--firmware"), QString::number(firmware)});
    // The firmware has to be among the arguments before the process starts. On failure m_link
    // stays empty, which is why the tests leave at QVERIFY(startMeter(...)) before they call
    // meter().
    if (!m_simulator->startSerial(1))
        return false;
    int address = 1;
    // Firmware below 200 is reached by serial number over the proprietary link, the rest over
    // Modbus. The address table has to match the link: 107 uses Values106.dat, while the Modbus
    // name is built from the number, so 203 loads Modbus203.dat.
    if (firmware < 200) {
        m_link = std::make_unique<TMyCommPort>(TToolKind::Lunor);
        address = SerialNumber;
        m_map.LoadFromFile(programFile(QStringLiteral("Values106.dat")));
    } else {
        m_link = std::make_unique<TMyModbus>(TToolKind::Lunor);
        m_map.LoadFromFile(programFile(QStringLiteral("Modbus%1.dat").arg(firmware)));
    }
    // Taken from the link just made, so that meter(), set and get all speak of the same protocol.
    m_protocol = m_link->ProtocolKind;
    m_progress.clear();
    return OpenSerialLink(*m_link, address, 200);
}

void tst_LunorCalibration::cleanup()
{
    // The link goes first, while the other end of the pty is still open. The empty map below keeps
    // the addresses of one firmware out of the next row.
    m_link.reset();
    m_simulator.reset();
    m_map = TAddressMap();
}

void tst_LunorCalibration::commands_data()
{
    QTest::addColumn<int>("firmware");
    QTest::newRow("proprietary 107") << 107;
    QTest::newRow("Modbus 203") << 203;
}

// A point goes out by the point command and the meter's new measured value comes back; a pair goes
// out by the pair command and both come back as the meter holds them.
void tst_LunorCalibration::commands()
{
    QFETCH(int, firmware);
    // No answer is scripted, because these commands should pass without a question; the empty call
    // list at the end confirms it.
    const ScriptedDialogs dialogs;
    QVERIFY(startMeter(firmware));
    LunorCalibration::TRules rules(meter());
    set(LunorMeasuredPoint[1], 4321);
    // Points count from 1 and the parameter arrays from 0, so point 2 is checked at index 1. The
    // 4321 placed in the simulator beforehand must come back as Measured, while Point stays empty
    // because WritePoint hands back no point.
    const TPointResult point = rules.WritePoint(2, 1000);
    QVERIFY(point.Outcome.Done);
    QCOMPARE(point.Measured.value_or(-1), 4321);
    QVERIFY(!point.Point);
    QCOMPARE(get(LunorCalibrationPoint[1]), 1000);

    const TPointResult pair = rules.WriteMeasuredPoint(3, 25000, 10250);
    QVERIFY(pair.Outcome.Done);
    QCOMPARE(pair.Point.value_or(-1), 25000);
    QCOMPARE(pair.Measured.value_or(-1), 10250);
    QCOMPARE(get(LunorCalibrationPoint[2]), 25000);
    QCOMPARE(get(LunorMeasuredPoint[2]), 10250);
    if (serial()) {
        // The meter saw the point command for index 2 and the pair command for index 3 + 3.
        QString writes;
        QVERIFY(m_simulator->command(QStringLiteral("calibration"), &writes));
        // An entry is the index and the point, with the measured value after a comma for a pair,
        // in the order of sending.
        QCOMPARE(writes, QStringLiteral("2=1000 6=25000,10250"));
    }
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_LunorCalibration::readAll_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("diameter"); // -1: not read
    // The proprietary read leaves the diameter out although the simulator holds 65; the Modbus
    // read delivers it and reports its progress in thirds.
    QTest::newRow("proprietary 107") << 107 << QList<int>{0, 20, 40, 50, 60, 80, 100} << -1;
    QTest::newRow("Modbus 203") << 203 << QList<int>{0, 33, 66, 100} << 65;
}

void tst_LunorCalibration::readAll()
{
    QFETCH(int, firmware);
    const ScriptedDialogs dialogs;
    QVERIFY(startMeter(firmware));
    // Six different values, 111 to 666, so that a swapped point or measured value shows in the
    // comparison below.
    for (int i = 0; i < 6; ++i)
        set(calibration(i), 111 * (i + 1));
    set(LunorDiameter, 65);
    LunorCalibration::TRules rules(meter());
    const TReadResult read = rules.ReadAll([this](int percent) { m_progress << percent; });
    QVERIFY(read.Outcome.Done);
    QTEST(m_progress, "progress");
    // Dereferencing an empty optional is undefined, so the Done check has to come before this
    // line.
    QCOMPARE((QList<int32_t>{*read.Points[0], *read.Points[1], *read.Points[2], *read.Measured[0],
                             *read.Measured[1], *read.Measured[2]}),
             (QList<int32_t>{111, 222, 333, 444, 555, 666}));
    QTEST(read.Diameter.value_or(-1), "diameter");
    QVERIFY(!read.ZeroConstant && !read.SensorUnitNumber);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_LunorCalibration::writeAllKeepsTheMeterCalibration_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("kept");
    // Points are kept in l/s with three decimals, 694 thousandths as 0.694, but measured values as
    // the bare wire number. DIAMETER stays empty because the proprietary link does not read it,
    // though the simulator holds 50.
    QTest::newRow("proprietary 107")
        << 107
        << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=0.694\r\nCalibrationPoint2=3.472\r\n"
                      "CalibrationPoint3=6.944\r\nMeasuredPoint1=10342\r\n"
                      "MeasuredPoint2=51655\r\nMeasuredPoint3=103280\r\n"
                      "[INFO]\r\nDIAMETER=\r\n");
    QTest::newRow("Modbus 203")
        << 203
        << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=0.694\r\nCalibrationPoint2=3.472\r\n"
                      "CalibrationPoint3=6.944\r\nMeasuredPoint1=10342\r\n"
                      "MeasuredPoint2=51655\r\nMeasuredPoint3=103280\r\n"
                      "[INFO]\r\nDIAMETER=50\r\n");
}

// The pairs go out by the pair command; what the meter held is kept first, in l/s, with its DN.
void tst_LunorCalibration::writeAllKeepsTheMeterCalibration()
{
    QFETCH(int, firmware);
    const ScriptedDialogs dialogs;
    QVERIFY(startMeter(firmware));
    const int32_t held[] = {694, 3472, 6944, 10342, 51655, 103280};
    for (int i = 0; i < 6; ++i)
        set(calibration(i), held[i]);
    set(LunorDiameter, 50);
    QTemporaryDir folder;
    const QString undo = folder.filePath(QStringLiteral("CalibrationAuto1234567_20260307-123456.ini"));
    TCalibrationSet set;
    // The new values differ from everything in held, so the undo file can match only if WriteAll
    // read the meter before writing to it.
    set.Points = {1000, 2000, 3000};
    set.Measured = {4, 5, 6};
    LunorCalibration::TRules rules(meter());
    const TWriteAllResult written = rules.WriteAll(set, undo, [this](int percent) { m_progress << percent; });
    QVERIFY(written.Outcome.Done);
    QVERIFY(written.MeasuredWritten);
    QCOMPARE(written.Undo, TUndo::Saved);
    // The last report is 90; WriteAll itself does not report 100.
    QCOMPARE(m_progress, (QList<int>{0, 30, 60, 90}));
    QFile file(undo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTEST(file.readAll(), "kept");
    QList<int32_t> meterNow;
    for (int i = 0; i < 6; ++i)
        meterNow << get(calibration(i));
    QCOMPARE(meterNow, (QList<int32_t>{1000, 2000, 3000, 4, 5, 6}));
    if (serial()) {
        QString writes;
        QVERIFY(m_simulator->command(QStringLiteral("calibration"), &writes));
        // Point 1 with 1000 and 4 goes to index 3 + 1 as 4=1000,4. The text also fixes the order
        // of the pairs and shows that no plain point command went out.
        QCOMPARE(writes, QStringLiteral("4=1000,4 5=2000,5 6=3000,6"));
    }
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_LunorCalibration::zeroFlow_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("command"); // ZERO_FLOW afterwards
    // The simulator's proprietary meter finds its constant at once and clears the command.
    QTest::newRow("proprietary 107") << 107 << 0;
    QTest::newRow("Modbus 203") << 203 << 1;
}

void tst_LunorCalibration::zeroFlow()
{
    QFETCH(int, firmware);
    const ScriptedDialogs dialogs;
    QVERIFY(startMeter(firmware));
    set(LunorZeroFlow, 7);
    // The 7 put in beforehand is the result of neither row, so a command that did not arrive would
    // fail the check below.
    QVERIFY(LunorCalibration::WriteZeroFlow(meter()).Done);
    QTEST(get(LunorZeroFlow), "command");
    if (serial())
        QCOMPARE(get(LunorZeroFlowConstant), int32_t(32812));
    QVERIFY(dialogs.calls().isEmpty());
}

// A meter that stays silent through every attempt of the link asks Abort or Retry; Retry repeats
// the command, which then gets through.
void tst_LunorCalibration::retryAfterSilence()
{
    QVERIFY(startMeter(107));
    // The point command is tried four times by the link.
    QVERIFY(m_simulator->fault(QStringLiteral("silent#7*4")));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry);
    LunorCalibration::TRules rules(meter());
    const TPointResult point = rules.WritePoint(1, 1500);
    QVERIFY(point.Outcome.Done);
    // The text is a reading error although a point is written, because the point command brings
    // back a measured value. A single entry also shows that the question was asked once.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
    QCOMPARE(get(LunorCalibrationPoint[0]), 1500);
}

void tst_LunorCalibration::abortedSteps_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("texts");
    // The expected text depends on what the command is for: the point command, which brings back a
    // measured value, ends in a reading error, while pair, write all and zero flow end in a write
    // error.
    QTest::newRow("proprietary point") << 107 << QStringLiteral("silent#7") << QStringLiteral("point")
                                       << QStringList{QStringLiteral("Reading error")};
    QTest::newRow("proprietary pair") << 107 << QStringLiteral("silent#7") << QStringLiteral("pair")
                                      << QStringList{QStringLiteral("Write error")};
    QTest::newRow("proprietary read all") << 107 << QStringLiteral("silent") << QStringLiteral("read all")
                                          << QStringList{QStringLiteral("Reading error")};
    QTest::newRow("proprietary write all") << 107 << QStringLiteral("silent#7") << QStringLiteral("write all")
                                           << QStringList{QStringLiteral("Write error")};
    QTest::newRow("proprietary zero flow") << 107 << QStringLiteral("silent") << QStringLiteral("zero flow")
                                           << QStringList{QStringLiteral("Write error")};
    // Function 3 is the Modbus read of holding registers, so the write of the pair gets through
    // and the silence meets the read back.
    QTest::newRow("Modbus pair read back") << 203 << QStringLiteral("silent#3") << QStringLiteral("pair")
                                           << QStringList{QStringLiteral("Reading error")};
    // Silence at a single register is enough to fail the whole step, although the other registers
    // still answer.
    QTest::newRow("Modbus read all at the diameter")
        << 203 << QStringLiteral("silent@%1").arg(LunorDiameter.Register) << QStringLiteral("read all")
        << QStringList{QStringLiteral("Reading error")};
}

// Abort ends the step with a failure, whose texts the calibration tab shows.
void tst_LunorCalibration::abortedSteps()
{
    QFETCH(int, firmware);
    QFETCH(QString, fault);
    QFETCH(QString, step);
    QVERIFY(startMeter(firmware));
    QVERIFY(m_simulator->fault(fault));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    LunorCalibration::TRules rules(meter());
    TOutcome outcome;
    if (step == QLatin1String("point")) {
        outcome = rules.WritePoint(1, 1500).Outcome;
    } else if (step == QLatin1String("pair")) {
        const TPointResult pair = rules.WriteMeasuredPoint(1, 1500, 2000);
        outcome = pair.Outcome;
        // A failed pair hands back no values, not even the ones that were sent.
        QVERIFY(!pair.Point && !pair.Measured);
    } else if (step == QLatin1String("read all")) {
        const TReadResult read = rules.ReadAll();
        outcome = read.Outcome;
        QVERIFY(!read.Diameter);
    } else if (step == QLatin1String("write all")) {
        const TWriteAllResult written = rules.WriteAll({});
        outcome = written.Outcome;
        QVERIFY(!written.MeasuredWritten);
    } else {
        // A step name that matches none of the branches above also lands here, so a misspelt name
        // in the data would test the zero flow.
        outcome = LunorCalibration::WriteZeroFlow(meter());
    }
    QVERIFY(!outcome.Done);
    QTEST(dialogs.texts(), "texts");
    QCOMPARE(dialogs.calls().at(0).kind, TDialogKind::AbortRetry);
}

// On the proprietary link a pair whose point cannot be read back ends with the error.
void tst_LunorCalibration::abortedPointReadBackRaises()
{
    QVERIFY(startMeter(107));
    const int pointAddress = m_map.GetAddress(pkLunorSerial, QStringLiteral("CALIBRATION_POINT_TWO"));
    // The fault names an address and a command, so the pair command itself still gets through and
    // only the read of the point is met by silence.
    QVERIFY(m_simulator->fault(QStringLiteral("silent@%1#3").arg(pointAddress)));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    LunorCalibration::TRules rules(meter());
    // Abort surfaces here as an exception, whereas the Modbus read back in abortedSteps returns an
    // outcome with Done false, so a caller of WriteMeasuredPoint must be ready for both.
    try {
        rules.WriteMeasuredPoint(2, 3000, 4000);
        QFAIL("no error");
    } catch (const EReadingError &error) {
        QCOMPARE(error.Message(), QStringLiteral("Reading error"));
    }
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
    QString writes;
    QVERIFY(m_simulator->command(QStringLiteral("calibration"), &writes));
    // Index 5 is point 2 plus 3. The meter has taken the pair although the call ended in an error,
    // so that error does not mean that nothing was written.
    QCOMPARE(writes, QStringLiteral("5=3000,4000"));
}

QTEST_GUILESS_MAIN(tst_LunorCalibration)
#include "tst_LunorCalibration.moc"
