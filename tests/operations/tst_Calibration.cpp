/*
 * Checks the calibration in two parts. The first tests are plain arithmetic: flow points converted
 * to and from register values, measured values corrected by a percentage, and a third point
 * extrapolated. The others call startMeter() first, which starts a simulator with its own address
 * map and opens a link, and then compare the registers before and after reading, writing or
 * zeroing. The operations find most registers by key through m_map, so a test can make one fail
 * either by a simulator fault or by leaving out a key.
 */
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "model/AddressMap.h"
#include "operations/Calibration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Calibration;

// Lets TUndo be used as a column type in the data-driven tests; Qt requires the macro to stand
// outside any namespace.
Q_DECLARE_METATYPE(Calibration::TUndo)

namespace {
// 0-based registers of the Varnex calibration, as the meter holds them.
constexpr int PointRegisters[] = {4003, 4005, 4007};
constexpr int MeasuredRegisters[] = {4009, 4011, 4013};
constexpr int ZeroConstantRegister = 4015;
constexpr int ZeroCommandRegister = 4017;
// No key in CalibrationMap() names this register, so the sensor unit number gets here without the
// help of the map.
constexpr int SensorUnitRegister = 4029;

// The keys of the Varnex calibration with their registers counted from 1, less the one left out.
TAddressMap CalibrationMap(const QString &without = {})
{
    const std::vector<TAddressEntry> all = {
        {QStringLiteral("CALIBRATION_POINT_ONE"), 4004}, {QStringLiteral("CALIBRATION_POINT_TWO"), 4006},
        {QStringLiteral("CALIBRATION_POINT_THREE"), 4008}, {QStringLiteral("MEASURED_POINT_ONE"), 4010},
        {QStringLiteral("MEASURED_POINT_TWO"), 4012},    {QStringLiteral("MEASURED_POINT_THREE"), 4014},
        {QStringLiteral("ZERO_FLOW_CONSTANT"), 4016},    {QStringLiteral("ZERO_FLOW"), 4018},
    };
    // Dropping a single entry gives a map in which one lookup fails while the other seven keys
    // still work.
    std::vector<TAddressEntry> entries;
    for (const TAddressEntry &entry : all)
        if (entry.Key != without)
            entries.push_back(entry);
    return TAddressMap::FromRegisters(entries);
}
} // namespace

class tst_Calibration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pointToWire_data();
    void pointToWire();
    void pointFromWire();
    void correctedMeasured_data();
    void correctedMeasured();
    void extrapolate_data();
    void extrapolate();

    void cleanup();
    void writeAllThenReadAll();
    void writeAllKeepsTheMeterCalibration();
    void undoFailureWritesNothing_data();
    void undoFailureWritesNothing();
    void missingKeyFails();
    void singlePoints();
    void automaticZero();
    void silentMeter();

private:
    // The simulator of a Varnex 2139 on a pty, with the calibration keys in its map, and the link to it.
    bool startMeter();
    void setMeter(const QList<std::pair<int, int32_t>> &values);
    // Built anew at each call from the current members, so a test may replace m_map between two
    // operations. startMeter() must have run, because m_link is dereferenced.
    TMeter meter() const { return {*m_link, m_map, 1}; }

    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<TMyModbus> m_link;
    TAddressMap m_map;
    QList<int> m_progress;
};

// The register holds thousandths of m3/h, rounded to the nearest whole number. 1.5 l/s is 1.5 x
// 3.6 = 5.4 m3/h, hence 5400; 1 UKG/min gives 272.77, hence 273.
void tst_Calibration::pointToWire_data()
{
    QTest::addColumn<int>("unit"); // UKG/min, USG/min, m3/h, l/min, l/s
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("wire"); // -1: refused
    QTest::newRow("1.5 l/s") << 4 << 1.5 << 5400;
    QTest::newRow("2.5 m3/h") << 2 << 2.5 << 2500;
    QTest::newRow("100 l/min") << 3 << 100.0 << 6000;
    QTest::newRow("1 USG/min (0.22712 m3/h)") << 1 << 1.0 << 227;
    QTest::newRow("1 UKG/min (0.27277 m3/h)") << 0 << 1.0 << 273;
    QTest::newRow("0.0004 m3/h rounds to 0") << 2 << 0.0004 << 0;
    // The value times 1000 is exactly the largest signed 32-bit number; the next row is one
    // thousandth more and must be refused, not wrapped.
    QTest::newRow("largest") << 2 << 2147483.647 << 2147483647;
    QTest::newRow("beyond the register") << 2 << 2147483.648 << -1;
    // Comparisons with NaN are false, so a range check written as "too small or too large" would
    // let it through.
    QTest::newRow("not a number") << 2 << std::numeric_limits<double>::quiet_NaN() << -1;
}

void tst_Calibration::pointToWire()
{
    QFETCH(int, unit);
    QFETCH(double, value);
    QFETCH(int, wire);
    const std::optional<int32_t> sent = PointToWire(uint8_t(unit), value);
    QCOMPARE(sent.value_or(-1), wire);
}

void tst_Calibration::pointFromWire()
{
    // QCOMPARE allows doubles a small relative difference, so the division by the unit's factor
    // need not be exact to the last bit.
    QCOMPARE(PointFromWire(4, 5400), 1.5);
    QCOMPARE(PointFromWire(2, 2500), 2.5);
    QCOMPARE(PointFromWire(3, 6000), 100.0);
}

void tst_Calibration::correctedMeasured_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("error");
    QTest::addColumn<qlonglong>("written"); // -1: refused
    QTest::newRow("-1 %") << 10000 << -1.0 << 9900LL;
    QTest::newRow("+2.5 %") << 10000 << 2.5 << 10250LL;
    QTest::newRow("0 %") << 51655 << 0.0 << 51655LL;
    // 51655 x 1.0001 = 51660.1655, which rounds to 51660.
    QTest::newRow("+0.01 % rounds") << 51655 << 0.01 << 51660LL;
    // 2147483647 x 1.0001 is about 2147698395, too large for the register, so there is no result.
    QTest::newRow("beyond the register") << 2147483647 << 0.01 << -1LL;
}

void tst_Calibration::correctedMeasured()
{
    QFETCH(int, value);
    QFETCH(double, error);
    QFETCH(qlonglong, written);
    QCOMPARE(qlonglong(CorrectedMeasured(value, error).value_or(-1)), written);
}

void tst_Calibration::extrapolate_data()
{
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<int>("measured1");
    QTest::addColumn<int>("measured2");
    QTest::addColumn<int>("third"); // -1: refused
    // k = 3995 / 4 = 998.75; 10 x 998.75 + (4998 - 5 x 998.75) = 9991.75
    QTest::newRow("simulator's points") << QList<double>{1, 5, 10} << 1003 << 4998 << 9992;
    // k = 41313 / 10 = 4131.3; 25 x 4131.3 + (51655 - 12.5 x 4131.3) = 103296.25
    QTest::newRow("demo points") << QList<double>{2.5, 12.5, 25} << 10342 << 51655 << 103296;
    // k = (200 - 300) / (2 - 1) = -100, and 4 x -100 + (200 - 2 x -100) = 0. A result of 0 is
    // still accepted.
    QTest::newRow("falling line") << QList<double>{1, 2, 4} << 300 << 200 << 0;
    // The slope would divide by 5 - 5 = 0, so no line can be drawn through these points.
    QTest::newRow("equal points 1 and 2") << QList<double>{5, 5, 10} << 1000 << 2000 << -1;
    // k = 1000 / 0.001 = 1000000, which puts the third value near 10^14, far beyond 32 bits.
    QTest::newRow("beyond the register") << QList<double>{0, 0.001, 99999999} << 0 << 1000 << -1;
}

void tst_Calibration::extrapolate()
{
    QFETCH(QList<double>, points);
    QFETCH(int, measured1);
    QFETCH(int, measured2);
    QFETCH(int, third);
    QCOMPARE(ExtrapolateThird({points[0], points[1], points[2]}, measured1, measured2).value_or(-1), third);
}

// Called by the tests that need a meter and not from init(), so the arithmetic tests start no
// process. The map file has to exist and the arguments have to be set before startSerial(), since
// the simulator gets the path on its command line. The same map goes into m_map, so both sides
// agree on the addresses.
bool tst_Calibration::startMeter()
{
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    const QString map = m_simulator->filePath(QStringLiteral("Modbus.dat"));
    CalibrationMap().SaveToFile(map);
    m_simulator->setArguments({QStringLiteral("--firmware"), QStringLiteral("2139"), QStringLiteral("--address-map"), map});
    if (!m_simulator->startSerial(1))
        return false;
    m_link = std::make_unique<TMyModbus>(TToolKind::Varnex);
    m_map = CalibrationMap();
    m_progress.clear();
    return OpenSerialLink(*m_link);
}

void tst_Calibration::cleanup()
{
    // Also runs after the arithmetic tests, where both pointers are null and reset() does nothing.
    m_link.reset();
    m_simulator.reset();
}

void tst_Calibration::setMeter(const QList<std::pair<int, int32_t>> &values)
{
    for (const auto &[address, value] : values)
        QVERIFY(m_simulator->command(QStringLiteral("set %1 %2").arg(address).arg(value)));
}

void tst_Calibration::writeAllThenReadAll()
{
    QVERIFY(startMeter());
    TCalibrationSet set;
    set.Points = {2500, 12500, 25000};
    set.ZeroConstant = 32791;
    set.Measured = {10342, 51655, 103280};
    set.SensorUnitNumber = 2103958;
    const TWriteAllResult written = WriteAll(meter(), set, {}, [this](int percent) { m_progress << percent; });
    QVERIFY2(written.Outcome.Done, qPrintable(written.Outcome.Failure));
    QVERIFY(written.MeasuredWritten);
    QCOMPARE(written.Undo, TUndo::NotAsked);
    // Eight values are written but only seven steps follow the opening 0, so one of them has no
    // report of its own.
    QCOMPARE(m_progress, (QList<int>{0, 20, 40, 60, 70, 80, 90, 100}));
    QCOMPARE((QList<int32_t>{m_simulator->value(PointRegisters[0]), m_simulator->value(PointRegisters[1]),
                             m_simulator->value(PointRegisters[2]), m_simulator->value(ZeroConstantRegister),
                             m_simulator->value(MeasuredRegisters[0]), m_simulator->value(MeasuredRegisters[1]),
                             m_simulator->value(MeasuredRegisters[2]), m_simulator->value(SensorUnitRegister)}),
             (QList<int32_t>{2500, 12500, 25000, 32791, 10342, 51655, 103280, 2103958}));

    m_progress.clear();
    const TReadResult read = ReadAll(meter(), true, [this](int percent) { m_progress << percent; });
    QVERIFY(read.Outcome.Done);
    QCOMPARE(m_progress, (QList<int>{0, 20, 40, 60, 70, 80, 90, 100}));
    // The optionals are dereferenced without a test of their own; the check of Done above has to
    // come first.
    QCOMPARE((QList<int32_t>{*read.Points[0], *read.Points[1], *read.Points[2], *read.ZeroConstant,
                             *read.Measured[0], *read.Measured[1], *read.Measured[2], *read.SensorUnitNumber}),
             (QList<int32_t>{2500, 12500, 25000, 32791, 10342, 51655, 103280, 2103958}));
}

// The values the meter held go to the file, in m3/h, before the first write.
void tst_Calibration::writeAllKeepsTheMeterCalibration()
{
    QVERIFY(startMeter());
    // These differ from the set written below, so the file can only match if the meter was read
    // before the first write.
    setMeter({{PointRegisters[0], 1000}, {PointRegisters[1], 5400}, {PointRegisters[2], 12345},
              {MeasuredRegisters[0], 1003}, {MeasuredRegisters[1], 4998}, {MeasuredRegisters[2], 10007},
              {ZeroConstantRegister, 32768}});
    QTemporaryDir folder;
    const QString undo = folder.filePath(QStringLiteral("CalibrationAuto004321_20240307-123456.ini"));
    TCalibrationSet set;
    set.Points = {1, 2, 3};
    set.ZeroConstant = 4;
    set.Measured = {5, 6, 7};
    const TWriteAllResult written = WriteAll(meter(), set, undo);
    QVERIFY(written.Outcome.Done);
    QCOMPARE(written.Undo, TUndo::Saved);
    QFile file(undo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the points are converted: 5400 becomes 5.4 and 12345 becomes 12.345. The measured
    // values and the zero constant are stored as the registers hold them.
    QCOMPARE(file.readAll(), QByteArray("[CALIBRATION]\r\nCalibrationPoint1=1\r\nCalibrationPoint2=5.4\r\n"
                                        "CalibrationPoint3=12.345\r\nMeasuredPoint1=1003\r\nMeasuredPoint2=4998\r\n"
                                        "MeasuredPoint3=10007\r\nZeroFlowConst=32768\r\n"));
    QCOMPARE(m_simulator->value(PointRegisters[1]), 2);
    QCOMPARE(m_simulator->value(MeasuredRegisters[2]), 7);
}

void tst_Calibration::undoFailureWritesNothing_data()
{
    QTest::addColumn<QString>("fault"); // empty: none
    QTest::addColumn<bool>("writableFolder");
    QTest::addColumn<TUndo>("undo");
    QTest::newRow("a measured value unreadable") << QStringLiteral("silent@4011") << true << TUndo::NotRead;
    QTest::newRow("the zero constant unreadable") << QStringLiteral("silent@4015") << true << TUndo::NotRead;
    // No fault is set here: the meter can be read, but the folder for the file does not exist.
    QTest::newRow("no such folder") << QString() << false << TUndo::NotSaved;
}

void tst_Calibration::undoFailureWritesNothing()
{
    QVERIFY(startMeter());
    QFETCH(QString, fault);
    QFETCH(bool, writableFolder);
    // Both differ from the 1 and 4 in the set, so finding them unchanged at the end proves that
    // nothing was written.
    setMeter({{PointRegisters[0], 1000}, {ZeroConstantRegister, 32768}});
    if (!fault.isEmpty())
        QVERIFY(m_simulator->fault(fault));
    QTemporaryDir folder;
    const QString undo = folder.filePath(writableFolder ? QStringLiteral("undo.ini") : QStringLiteral("none/undo.ini"));
    TCalibrationSet set;
    set.Points = {1, 2, 3};
    set.ZeroConstant = 4;
    const TWriteAllResult written = WriteAll(meter(), set, undo);
    QVERIFY(!written.Outcome.Done);
    QTEST(written.Undo, "undo");
    QVERIFY(!written.UndoError.isEmpty());
    // A failed backup must not leave a file behind that could be taken for a complete one.
    QVERIFY(!QFile::exists(undo));
    QVERIFY(m_simulator->clearFaults());
    QCOMPARE(m_simulator->value(PointRegisters[0]), 1000);
    QCOMPARE(m_simulator->value(ZeroConstantRegister), 32768);
}

// A key the meter's map lacks stops the sequence there, like a meter that does not answer.
void tst_Calibration::missingKeyFails()
{
    QVERIFY(startMeter());
    m_map = CalibrationMap(QStringLiteral("MEASURED_POINT_TWO"));
    setMeter({{MeasuredRegisters[0], 1003}, {ZeroConstantRegister, 32768}});
    const TReadResult read = ReadAll(meter(), false);
    QVERIFY(!read.Outcome.Done);
    QCOMPARE(read.Outcome.Failure, QStringLiteral("Invalid address"));
    // The points, the zero constant and the first measured value are read before the missing key
    // is reached, and they stay in the result. The third measured value is not read, although its
    // key is there.
    QVERIFY(read.Points[2].has_value());
    QCOMPARE(read.ZeroConstant.value_or(-1), 32768);
    QCOMPARE(read.Measured[0].value_or(-1), 1003);
    QVERIFY(!read.Measured[1] && !read.Measured[2]);

    m_map = CalibrationMap(QStringLiteral("CALIBRATION_POINT_ONE"));
    const TPointResult point = WritePoint(meter(), 1, 5400);
    QVERIFY(!point.Outcome.Done);
    QCOMPARE(point.Outcome.Failure, QStringLiteral("Invalid address"));
    QVERIFY(!WriteAll(meter(), {}).Outcome.Done);
}

void tst_Calibration::singlePoints()
{
    QVERIFY(startMeter());
    setMeter({{MeasuredRegisters[0], 1003}});
    // Points count from 1, so point 1 is PointRegisters[0]. Besides writing the point, the call
    // returns the measured value that belongs to it, here the 1003 set above.
    const TPointResult point = WritePoint(meter(), 1, 5400);
    QVERIFY(point.Outcome.Done);
    QCOMPARE(m_simulator->value(PointRegisters[0]), 5400);
    QCOMPARE(point.Measured.value_or(-1), 1003);

    // Writes both registers of point 3, the point itself and its measured value.
    const TPointResult measured = WriteMeasuredPoint(meter(), 3, 25000, 10250);
    QVERIFY(measured.Outcome.Done);
    QCOMPARE(m_simulator->value(PointRegisters[2]), 25000);
    QCOMPARE(m_simulator->value(MeasuredRegisters[2]), 10250);
    QCOMPARE(measured.Measured.value_or(-1), 10250);

    QVERIFY(WriteZeroConstant(meter(), 31000).Done);
    QCOMPARE(m_simulator->value(ZeroConstantRegister), 31000);
    QVERIFY(WriteSensorUnitNumber(meter(), 2103958).Done);
    QCOMPARE(m_simulator->value(SensorUnitRegister), 2103958);
}

// The simulator's adjustment finds the constant 32812 and clears the command.
void tst_Calibration::automaticZero()
{
    QVERIFY(startMeter());
    // Starting from 100 makes sure that the 32812 comes from the adjustment and was not there
    // before.
    setMeter({{ZeroConstantRegister, 100}});
    const TZeroResult result = AutomaticZero(meter(), 3, 10, [this](int percent) { m_progress << percent; });
    QVERIFY(result.Started);
    QCOMPARE(result.Constant.value_or(-1), 32812);
    QCOMPARE(m_progress, (QList<int>{0, 50, 100}));
    QCOMPARE(m_simulator->value(ZeroCommandRegister), 0);
}

void tst_Calibration::silentMeter()
{
    QVERIFY(startMeter());
    QVERIFY(m_simulator->fault(QStringLiteral("silent@%1").arg(ZeroCommandRegister)));
    const TZeroResult zero = AutomaticZero(meter(), 1, 10, [this](int percent) { m_progress << percent; });
    QVERIFY(!zero.Started);
    // Not even the opening 0 is reported, so progress starts only once the meter has taken the
    // command.
    QVERIFY(m_progress.isEmpty());
    QVERIFY(m_simulator->fault(QStringLiteral("silent@%1").arg(MeasuredRegisters[1])));
    const TPointResult measured = WriteMeasuredPoint(meter(), 2, 12500, 51655);
    QVERIFY(!measured.Outcome.Done);
    // A silent meter gives this text, while a key missing from the map gives "Invalid address".
    QCOMPARE(measured.Outcome.Failure, QStringLiteral("No answer"));
    QVERIFY(!measured.Measured);
    // The point went out before the measured value failed.
    QCOMPARE(m_simulator->value(PointRegisters[1]), 12500);
}

// Failures come back in the results and no dialog is opened, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(tst_Calibration)
#include "tst_Calibration.moc"
