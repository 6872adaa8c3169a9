// Finding a meter: the order of the tries, their reply windows, what a scan makes of what comes back
// (a meter, an exception, garbled frames; two meters on one bus), and a real scan against the
// simulator on a pty of its own, which answers only at its own baud rate and slave ID.

#include "support/SimulatorProcess.h"

#include "link/ModbusFrame.h"
#include "link/ScanPort.h"
#include "link/SerialPortSetup.h"
#include "operations/MeterScan.h"

#include <QTest>
#include <map>

using MeterScan::TCandidate;
using MeterScan::TFind;
using MeterScan::TKind;

Q_DECLARE_METATYPE(TCandidate)
Q_DECLARE_METATYPE(MeterScan::TPlan)

namespace {
// A bus of meters that answer by slave ID on one line (and whatever comes at the others), with
// answers written out by hand.
class FakeBus : public TScanPort
{
public:
    // The answers by slave ID while the line is (baud code, parity index).
    std::map<std::tuple<int, int, int>, QByteArray> Answers;
    int Tries = 0;

    bool Open() override { return true; }
    QString Failure() const override { return {}; }
    bool Lost() const override { return false; }
    void SetLine(const TSerialSettings &line) override
    {
        m_baud = line.Speed;
        m_parity = line.Parity;
    }
    QByteArray Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &, int) override
    {
        ++Tries;
        const int slave = uint8_t(frame[0]);
        const int address = uint8_t(frame[2]) << 8 | uint8_t(frame[3]);
        // The firmware read, then the serial number read of one that answered it.
        const auto found = Answers.find({m_baud, m_parity, address == 1011 ? slave : -slave});
        return found == Answers.end() ? QByteArray() : found->second;
    }

private:
    int m_baud = -1;
    int m_parity = -1;
};

// ParityChoices: 0 even, 3 none with one stop bit.
constexpr int Even = 0;
constexpr int None = 3;
} // namespace

class tst_MeterScan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
    void replyWindows_data();
    void replyWindows();
    void verdicts();
    void stopsAtTheFirstMeterUnlessAll();
    void cancelledBetweenTries();
    void findsTheSimulatorAtItsBaud();
    void portPulledDuringTheScan();
};

void tst_MeterScan::order_data()
{
    QTest::addColumn<MeterScan::TPlan>("plan");
    QTest::addColumn<QList<TCandidate>>("expected");
    MeterScan::TPlan serial;
    serial.Known = {{8, Even, 5}, {8, Even, 5}};
    serial.BaudCodes = {6, 8};
    serial.ParityIndexes = {Even, None};
    serial.LastSlave = 3;
    QTest::newRow("serial") << serial
                            << QList<TCandidate>{{8, Even, 5}, {6, Even, 1}, {6, None, 1}, {8, Even, 1}, {8, None, 1},
                                                 {6, Even, 2}, {6, Even, 3}, {6, None, 2}, {6, None, 3}, {8, Even, 2},
                                                 {8, Even, 3}, {8, None, 2}, {8, None, 3}};
    MeterScan::TPlan gateway;
    gateway.Known = {{-1, -1, 4}};
    gateway.FirstSlave = 2;
    gateway.LastSlave = 5;
    QTest::newRow("gateway, slave 1 outside the range")
        << gateway << QList<TCandidate>{{-1, -1, 4}, {-1, -1, 2}, {-1, -1, 3}, {-1, -1, 5}};
    MeterScan::TPlan lunor;
    lunor.Lunor = true;
    lunor.Known = {{6, None, 1234567}};
    lunor.BaudCodes = {5, 6, 8};
    QTest::newRow("Lunor: the bauds for the serial number")
        << lunor << QList<TCandidate>{{6, None, 1234567}, {5, None, 1234567}, {8, None, 1234567}};
}

void tst_MeterScan::order()
{
    QFETCH(MeterScan::TPlan, plan);
    QFETCH(QList<TCandidate>, expected);
    QCOMPARE(MeterScan::Order(plan), expected);
}

void tst_MeterScan::replyWindows_data()
{
    QTest::addColumn<TCandidate>("candidate");
    QTest::addColumn<int>("window");
    // 8 + 9 bytes and 3.5 characters of 11 bits at 9600 baud: 23.49 ms, then the 20 ms floor.
    QTest::newRow("9600, even") << TCandidate{6, Even, 1} << 44;
    // The same of 10 bits at 19200 baud: 10.68 ms.
    QTest::newRow("19200, none") << TCandidate{8, None, 1} << 31;
    // 0.68 + 0.77 + 0.30 ms at 115200 baud.
    QTest::newRow("115200, even") << TCandidate{12, Even, 1} << 22;
    QTest::newRow("a gateway: the floor") << TCandidate{-1, -1, 1} << 20;
}

void tst_MeterScan::replyWindows()
{
    QFETCH(TCandidate, candidate);
    QTEST(MeterScan::ReplyWindowMs(candidate, 8, 9, 20), "window");
}

// A meter, a slave that refuses the read, a line of garbled frames (named once), a bad CRC.
void tst_MeterScan::verdicts()
{
    FakeBus bus;
    // Slave 3 at 9600 none: firmware 2010 (0x07da), serial number 7654321 (0x0074cbb1, low word first).
    bus.Answers[{6, ptNONE, 3}] = QByteArray::fromHex("03030407da0000f97c");
    bus.Answers[{6, ptNONE, -3}] = QByteArray::fromHex("030304cbb10074b7d7");
    // Slave 2 at 9600 none: exception 2.
    bus.Answers[{6, ptNONE, 2}] = QByteArray::fromHex("02830230f1");
    // At 19200 even every slave sends noise.
    for (int slave = 1; slave <= 4; ++slave)
        bus.Answers[{8, ptEVEN, slave}] = QByteArray::fromHex("ff00a55a");
    MeterScan::TPlan plan;
    plan.BaudCodes = {8, 6};
    plan.ParityIndexes = {Even, None};
    plan.LastSlave = 4;
    plan.FindAll = true;
    const MeterScan::TResult result = MeterScan::Run(bus, plan, {}, {});
    QVERIFY(result.Error.isEmpty());
    QCOMPARE(result.Found.size(), 3);
    QCOMPARE(result.Found.at(0).Kind, TKind::Garbled);
    QCOMPARE(result.Found.at(0).Where, (TCandidate{8, Even, 1}));
    QCOMPARE(result.Found.at(1).Kind, TKind::Exception);
    QCOMPARE(result.Found.at(1).ExceptionCode, 2);
    QCOMPARE(result.Found.at(1).Where, (TCandidate{6, None, 2}));
    QCOMPARE(result.Found.at(2).Kind, TKind::Meter);
    QCOMPARE(result.Found.at(2).Where, (TCandidate{6, None, 3}));
    QCOMPARE(result.Found.at(2).Firmware, 2010);
    QCOMPARE(result.Found.at(2).SerialNumber, 7654321);
}

void tst_MeterScan::stopsAtTheFirstMeterUnlessAll()
{
    for (const bool all : {false, true}) {
        FakeBus bus;
        bus.Answers[{6, ptNONE, 3}] = QByteArray::fromHex("03030407da0000f97c");
        // Slave 9: firmware 2139 (0x085b).
        bus.Answers[{6, ptNONE, 9}] = QByteArray::fromHex("090304085b00000040");
        MeterScan::TPlan plan;
        plan.BaudCodes = {6};
        plan.ParityIndexes = {None};
        plan.LastSlave = 12;
        plan.FindAll = all;
        const MeterScan::TResult result = MeterScan::Run(bus, plan, {}, {});
        QCOMPARE(result.Found.size(), all ? 2 : 1);
        QCOMPARE(result.Tries, all ? 12 : 3);
        if (all)
            QCOMPARE(result.Found.at(1).Firmware, 2139);
    }
}

void tst_MeterScan::cancelledBetweenTries()
{
    FakeBus bus;
    MeterScan::TPlan plan;
    plan.BaudCodes = {6};
    plan.ParityIndexes = {None};
    int shown = 0;
    const MeterScan::TResult result = MeterScan::Run(
        bus, plan, [&shown](const MeterScan::TProgress &, const QList<TFind> &) { ++shown; },
        [&bus] { return bus.Tries >= 5; });
    QVERIFY(result.Cancelled);
    QCOMPARE(result.Tries, 5);
    QCOMPARE(bus.Tries, 5);
}

// The simulator at slave 7 and 19200 baud; the scan goes through 4800 and 9600 first.
void tst_MeterScan::findsTheSimulatorAtItsBaud()
{
    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--slave"), QStringLiteral("7")});
    QVERIFY(sim.startOwnPty(1));
    QVERIFY(sim.command(QStringLiteral("set 999 7654321")));
    TSerialScanPort port(sim.linkDevice());
    MeterScan::TPlan plan;
    plan.BaudCodes = {5, 6, 8, 9};
    plan.ParityIndexes = {None};
    plan.LastSlave = 8;
    // Ample for a pty on a loaded machine.
    plan.FloorMs = 150;
    QList<int> tried;
    const MeterScan::TResult result = MeterScan::Run(
        port, plan, [&tried](const MeterScan::TProgress &progress, const QList<TFind> &) { tried << progress.Done; }, {});
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    QCOMPARE(result.Found.size(), 1);
    const TFind &meter = result.Found.first();
    QCOMPARE(meter.Kind, TKind::Meter);
    QCOMPARE(meter.Where, (TCandidate{8, None, 7}));
    QCOMPARE(meter.Firmware, 2010);
    QCOMPARE(meter.SerialNumber, 7654321);
    // Slave 1 on the four bauds, then 8 slaves at 4800 and at 9600, then 1..7 at 19200 (1 done).
    QCOMPARE(result.Tries, 4 + 7 + 7 + 6);
}

// The adapter pulled after a few tries: the scan ends at once and names the device.
void tst_MeterScan::portPulledDuringTheScan()
{
    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--slave"), QStringLiteral("200")});
    QVERIFY(sim.startOwnPty(1));
    TSerialScanPort port(sim.linkDevice());
    MeterScan::TPlan plan;
    plan.BaudCodes = {8};
    plan.ParityIndexes = {None};
    plan.LastSlave = 100;
    plan.FloorMs = 50;
    const MeterScan::TResult result = MeterScan::Run(
        port, plan,
        [&sim](const MeterScan::TProgress &progress, const QList<TFind> &) {
            if (progress.Done == 3)
                sim.stop();
        },
        {});
    QVERIFY2(result.Error.contains(sim.linkDevice()), qPrintable(result.Error));
    QVERIFY2(result.Tries <= 5, qPrintable(QString::number(result.Tries)));
    QVERIFY(result.Found.isEmpty());
}

QTEST_GUILESS_MAIN(tst_MeterScan)
#include "tst_MeterScan.moc"
