/*
 * Checks the live values from three sides: flow and volume as text in the chosen unit, the range
 * and samples behind the scrolling flow chart, and a whole poll read from a simulated meter. The
 * first two need no meter and work on plain numbers. The reads start a simulator, set its
 * registers, open a link to it and then look at which parts of the poll were read and what they
 * hold.
 */
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "operations/OnlineValues.h"

#include <QTest>

using namespace OnlineValues;

Q_DECLARE_METATYPE(TToolKind)

namespace {
QList<double> repeated(double flow, int count)
{
    // Parentheses matter here: braces would ask for a list holding the two numbers instead of
    // count copies of the flow.
    return QList<double>(count, flow);
}

// -0.01, -0.02, ...: a new minimum at every tick.
QList<double> fallingBelowZero(int count)
{
    QList<double> flows;
    for (int i = 1; i <= count; ++i)
        flows << -0.01 * i;
    return flows;
}
} // namespace

class tst_OnlineValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unitTexts_data();
    void unitTexts();
    void chartRange_data();
    void chartRange();
    void chartSamplesScroll();
    void readFromTheMeter_data();
    void readFromTheMeter();
    void failedReadsAreTriedOnce();
};

void tst_OnlineValues::unitTexts_data()
{
    QTest::addColumn<bool>("volume");
    QTest::addColumn<double>("value"); // m3/h or m3
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("m3/h") << false << 12.345 << 0 << "12.345 m3/h";
    // The flow units are the volume units per minute: 219.969 UKG to the m3 over 60 minutes gives
    // 3.666 for 1 m3/h.
    QTest::newRow("UKG/min") << false << 1.0 << 1 << "3.666 UKG/min";
    QTest::newRow("USG/min") << false << 2.0 << 2 << "8.806 USG/min";
    QTest::newRow("l/min") << false << 1.0 << 3 << "16.667 l/min";
    QTest::newRow("l/s") << false << 36.0 << 4 << "10.000 l/s";
    QTest::newRow("reverse flow") << false << -0.5 << 0 << "-0.500 m3/h";
    QTest::newRow("m3") << true << 1232.222 << 0 << "1232.222 m3";
    QTest::newRow("UKG") << true << 1.0 << 1 << "219.969 UKG";
    QTest::newRow("USG") << true << 2.5 << 2 << "660.430 USG";
    QTest::newRow("l") << true << 1.2345 << 3 << "1234.500 l";
    // An index past the known units falls back to m3 with the value unconverted.
    QTest::newRow("unit out of the table") << true << 1.5 << 7 << "1.500 m3";
}

void tst_OnlineValues::unitTexts()
{
    QFETCH(bool, volume);
    QFETCH(double, value);
    QFETCH(int, unit);
    QTEST(volume ? VolumeText(value, unit) : FlowText(value, unit), "text");
}

void tst_OnlineValues::chartRange_data()
{
    QTest::addColumn<bool>("restart"); // as the poll starts; otherwise as the window is created
    QTest::addColumn<QList<double>>("flows");
    QTest::addColumn<double>("chartMin");
    QTest::addColumn<double>("chartMax");
    QTest::addColumn<int>("maxAge");

    QTest::newRow("zero flow for 100 ticks") << true << repeated(0, 100) << 0.0 << 0.0 << 99;
    // Each bound is 1.2 times the extreme flow, and zero stays in the range: the maximum 10 gives
    // 12, while the minimum stays 0 although the lowest flow is 5. The maximum came one tick
    // before the newest sample, hence the age 1.
    QTest::newRow("forward flow") << false << QList<double>{5, 10, 7} << 0.0 << 12.0 << 1;
    QTest::newRow("reverse flow widens below zero") << false << QList<double>{5, -10} << -12.0 << 6.0 << 1;
    // 50 and 99 tens fill the 100 places exactly, so the 50 is the oldest sample still shown and
    // holds the top at 50 * 1.2 = 60.
    QTest::newRow("maximum still on the chart after 100 ticks")
        << false << QList<double>{50} + repeated(10, 99) << 0.0 << 60.0 << 99;
    // The minimum (0, never undercut) aged out with the 100th ten and brought a scan.
    QTest::newRow("maximum of 101 ticks ago is forgotten")
        << false << QList<double>{50} + repeated(10, 101) << 0.0 << 12.0 << 2;
    // With a new minimum at each tick only the maximum's own age brings the scan: the maximum left
    // the chart with the 100th tick after it and counts one tick longer.
    QTest::newRow("maximum still counts the tick it leaves")
        << false << QList<double>{50} + fallingBelowZero(100) << -1.2 << 60.0 << 100;
    // One tick more than the row above: the 50 no longer counts and, with the other flows below
    // zero, the top drops to 0. The newest flow, -1.01, sets the bottom at -1.212.
    QTest::newRow("maximum forgotten by its own age")
        << false << QList<double>{50} + fallingBelowZero(101) << -1.212 << 0.0 << 0;
    // The mirror case: with the -50 gone, the tens below zero give -10 * 1.2 = -12, and zero is
    // the top.
    QTest::newRow("minimum of 101 ticks ago is forgotten")
        << false << QList<double>{-50} + repeated(-10, 101) << -12.0 << 0.0 << 1;
    // The age after the first tick tells the two starts apart: 0 in a new range, 1 after a
    // restart, as the next row shows.
    QTest::newRow("first tick of a new window") << false << QList<double>{50} << 0.0 << 60.0 << 0;
    QTest::newRow("after a restart the old maximum goes") << true << QList<double>{10} << 0.0 << 12.0 << 1;
    // After 101 ticks the first 20 has left the chart and the second is 99 ticks old, so an age of
    // 1 can only belong to the 20 just added.
    QTest::newRow("newest of equal maxima counts in a scan")
        << true << QList<double>{20, 20} + repeated(0, 98) + QList<double>{20} << 0.0 << 24.0 << 1;
}

void tst_OnlineValues::chartRange()
{
    QFETCH(bool, restart);
    QFETCH(QList<double>, flows);
    TChartRange range;
    if (restart) {
        // Were it kept, the top would be 120 in the restart rows, whose own flows reach 20 at
        // most.
        range.Add(100); // an old maximum the restart forgets
        range.Restart();
    }
    for (const double flow : flows)
        range.Add(flow);
    // QTest compares doubles with a small relative tolerance, so the scaled bounds need not match
    // to the last bit.
    QTEST(range.ChartMin, "chartMin");
    QTEST(range.ChartMax, "chartMax");
    QTEST(range.MaxAge, "maxAge");
}

// Each sample moves one place towards the oldest; the chart's x runs on.
void tst_OnlineValues::chartSamplesScroll()
{
    TChartRange range;
    for (int i = 1; i <= 150; ++i)
        range.Add(i);
    QCOMPARE(range.Samples().size(), size_t(100));
    // Of the 150 samples the last 100 remain, 51 to 150, oldest first, while the count of added
    // ones is not capped at 100.
    QCOMPARE(range.Samples().front(), 51.0);
    QCOMPARE(range.Samples().back(), 150.0);
    QCOMPARE(range.Added(), 150);
    range.Restart();
    // A restart clears the samples as well as the range, so nothing of the old curve is left at
    // the newest place.
    QCOMPARE(range.Samples().back(), 0.0);
    QCOMPARE(range.Added(), 0);
}

void tst_OnlineValues::readFromTheMeter_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("errorRegister");
    QTest::addColumn<bool>("sensors");
    // No flow, so the counters stay at the simulator's start values: forward 1234.567 m3, reverse 2.345 m3.
    QTest::newRow("Varnex") << TToolKind::Varnex << 2010 << 119 << true;
    QTest::newRow("Korvel thousandths") << TToolKind::Korvel << 1026 << 111 << false;
    QTest::newRow("Korvel IEEE totals") << TToolKind::Korvel << 1027 << 111 << false;
}

void tst_OnlineValues::readFromTheMeter()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    QFETCH(int, errorRegister);
    QFETCH(bool, sensors);
    SimulatorProcess sim(meter);
    sim.setArguments({QStringLiteral("--firmware"), QString::number(firmware)});
    QVERIFY(sim.startSerial(1));
    // The two meters keep the flow in different registers. It has to be zero before the poll, or
    // the counters would run on and miss the fixed totals below.
    const int flowRegister = meter == TToolKind::Korvel ? 2005 : 2015;
    QVERIFY(sim.command(QStringLiteral("set %1 0").arg(flowRegister)));
    // The top bit checks that the error word comes through all 32 bits wide; the field is signed,
    // hence the cast where it is compared.
    QVERIFY(sim.command(QStringLiteral("set %1 0x80000001").arg(errorRegister)));
    TMyModbus link(meter);
    QVERIFY(OpenSerialLink(link));

    const TPoll poll = Read(link, firmware);
    QVERIFY(poll.OnlineRead);
    QCOMPARE(poll.Online.Flow, 0.0);
    // Singles carry about seven digits.
    QVERIFY(qAbs(poll.Online.Total - 1232.222) < 1e-4);
    // Near 1234 neighbouring singles lie about 0.00012 apart, so rounding costs up to 0.00006,
    // within the 0.0001 allowed. The total is the forward counter less the reverse one: 1234.567 -
    // 2.345 = 1232.222.
    QVERIFY(qAbs(poll.Online.TotalPlus - 1234.567) < 1e-4);
    QVERIFY(qAbs(poll.Online.TotalMinus - 2.345) < 1e-4);
    QVERIFY(qAbs(poll.Online.AuxPlus - 1234.567) < 1e-4);
    QCOMPARE(uint32_t(poll.Online.ErrorWord), 0x80000001u);
    // One flag stands for three parts: the Korvel poll has no temperatures and neither a sensor
    // nor an analog read, and that does not count against its online values.
    QCOMPARE(poll.Temperatures, sensors);
    QCOMPARE(poll.SensorsRead, sensors);
    QCOMPARE(poll.AnalogRead, sensors);
    if (sensors) {
        QCOMPARE(poll.Online.Temperature, 21.5);
        QCOMPARE(poll.Sensors.Temperature, 21.5);
        QCOMPARE(poll.Sensors.Pressure, 1.013);
    }
}

// A read the meter does not answer fails the poll's part it belongs to, and the others go on.
void tst_OnlineValues::failedReadsAreTriedOnce()
{
    SimulatorProcess sim(TToolKind::Varnex);
    QVERIFY(sim.startSerial(1));
    // Silence at 121 hits the sensor read alone: the online values before it and the analog read
    // still succeed, and the pressure stays at 0.
    QVERIFY(sim.fault(QStringLiteral("silent@121")));
    TMyModbus link(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(link));
    const TPoll poll = Read(link, 2010);
    QVERIFY(poll.OnlineRead);
    QVERIFY(!poll.SensorsRead);
    QVERIFY(poll.AnalogRead);
    QCOMPARE(poll.Sensors.Pressure, 0.0);

    // The first fault has to go before the next is set, or the sensor read would fail again. This
    // time the online read gets no answer, and the sensors are still read over the same link.
    QVERIFY(sim.clearFaults());
    QVERIFY(sim.fault(QStringLiteral("silent@99")));
    const TPoll silent = Read(link, 2010);
    QVERIFY(!silent.OnlineRead);
    QVERIFY(silent.SensorsRead);
}

QTEST_MAIN(tst_OnlineValues)
#include "tst_OnlineValues.moc"
