// The operations over a line slower than the link's time-out: the simulated meter, or the gateway in
// front of it, sends every answer late, by half the time-out, the time-out, just above it, twice and
// five times it. "slow" answers come one after the other, each that long after the one before (a
// gateway or meter that takes one request at a time, so the copies and retries queue up); "late"
// ones each that long after its own request. Every operation must give exactly what the meter holds
// or say that it failed: a late answer taken for another request's is the fault looked for. Each
// value is compared with the simulator's own.

#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include "link/MyCommPort.h"
#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "link/StatisticsPages.h"
#include "operations/BackupOperations.h"
#include "operations/DataKorvel.h"
#include "operations/OnlineValues.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace BackupOperations;

namespace {
constexpr int LinkTimeout = 100; // ms
constexpr uint32_t LunorSerial = 1234567;
// The datalogger and live values read as a Varnex meter gives them, in thousandths whatever its firmware.
constexpr int Firmware = 2139;
// User parameters of a Varnex (registers numbered from 1) and of a Lunor (byte addresses).
const QList<int> Registers = {2001, 2003, 2005, 2007, 2009, 2011};
const QList<int> LunorParameters = {2000, 2004, 2008, 2012};

enum class TLine
{
    Rtu,            // a Varnex on a serial line
    Tcp,            // a Varnex behind a gateway
    Lunor,          // a Lunor meter of the proprietary protocol on a serial line
    LunorModbusTcp, // a Lunor meter over Modbus (firmware 203) behind a gateway
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every Abort/Retry box is answered Abort: a failed operation ends at once.
class AlwaysAbort
{
public:
    AlwaysAbort()
    {
        for (int i = 0; i < 100; ++i)
            m_dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    }
    ~AlwaysAbort() { m_dialogs.clear(); }
    AlwaysAbort(const AlwaysAbort &) = delete;
    AlwaysAbort &operator=(const AlwaysAbort &) = delete;

private:
    ScriptedDialogs m_dialogs;
};
} // namespace

Q_DECLARE_METATYPE(TLine)

class tst_SlowLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void operations_data();
    void operations();

private:
    // The simulator and the link to it.
    std::unique_ptr<TMyCommunication> start(SimulatorProcess &sim, TLine line);
    void modbusOperations(SimulatorProcess &sim, TMyCommunication &link, bool datalogger);
    void lunorOperations(SimulatorProcess &sim, TMyCommunication &link);
    void statisticsPages(SimulatorProcess &sim, TMyCommunication &link);
    // From now on every answer comes as the row says.
    static void slowDown(SimulatorProcess &sim);

    // Operations of the row that succeeded.
    int m_succeeded = 0;
};

void tst_SlowLines::operations_data()
{
    QTest::addColumn<TLine>("line");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("delay");
    const std::pair<const char *, int> delays[] = {{"half the time-out", LinkTimeout / 2},
                                                   {"the time-out", LinkTimeout},
                                                   {"just above it", LinkTimeout * 11 / 10},
                                                   {"twice it", 2 * LinkTimeout},
                                                   {"five times it", 5 * LinkTimeout}};
    const std::tuple<const char *, TLine, const char *> lines[] = {
        {"RTU", TLine::Rtu, "slow"},
        {"TCP", TLine::Tcp, "slow"},
        {"TCP", TLine::Tcp, "late"},
        {"Lunor", TLine::Lunor, "slow"},
        {"Lunor over Modbus TCP", TLine::LunorModbusTcp, "slow"},
    };
    for (const auto &[name, line, kind] : lines)
        for (const auto &[delayName, delay] : delays)
            QTest::addRow("%s, %s answers, %s", name, kind, delayName)
                << line << QString::fromLatin1(kind) << delay;
}

std::unique_ptr<TMyCommunication> tst_SlowLines::start(SimulatorProcess &sim, TLine line)
{
    const bool tcp = line == TLine::Tcp || line == TLine::LunorModbusTcp;
    if (line == TLine::LunorModbusTcp)
        sim.setArguments({QStringLiteral("--firmware"), QStringLiteral("203")});
    if (!(tcp ? sim.startTcp() : sim.startSerial(1)))
        return nullptr;
    std::unique_ptr<TMyCommunication> link;
    if (line == TLine::Lunor)
        link = std::make_unique<TMyCommPort>(sim.meter());
    else if (tcp)
        link = std::make_unique<TMyTCPModbus>(sim.meter());
    else
        link = std::make_unique<TMyModbus>(sim.meter());
    TLinkConfig config;
    config.ComPort = sim.comPort();
    config.DeviceAddress = line == TLine::Lunor ? int(LunorSerial) : 1;
    config.Timeout = LinkTimeout;
    config.HostAddress = QStringLiteral("127.0.0.1");
    config.HostPort = sim.tcpPort();
    link->Configure(config);
    return link->Open() ? std::move(link) : nullptr;
}

void tst_SlowLines::operations()
{
    QFETCH(TLine, line);
    QFETCH(int, delay);
    const TToolKind meter = line == TLine::Rtu || line == TLine::Tcp ? TToolKind::Varnex : TToolKind::Lunor;
    SimulatorProcess sim(meter);
    const std::unique_ptr<TMyCommunication> link = start(sim, line);
    QVERIFY(link);
    m_succeeded = 0;
    const AlwaysAbort dialogs;
    switch (line) {
    case TLine::Rtu:
    case TLine::Tcp:
        modbusOperations(sim, *link, line == TLine::Rtu);
        break;
    case TLine::Lunor:
        lunorOperations(sim, *link);
        statisticsPages(sim, *link);
        break;
    case TLine::LunorModbusTcp:
        slowDown(sim);
        statisticsPages(sim, *link);
        break;
    }
    // Below the time-out everything succeeds.
    if (delay < LinkTimeout)
        QVERIFY(m_succeeded > 0);
}

void tst_SlowLines::slowDown(SimulatorProcess &sim)
{
    QFETCH(QString, kind);
    QFETCH(int, delay);
    QVERIFY(sim.fault(QStringLiteral("%1:%2").arg(kind).arg(delay)));
}

void tst_SlowLines::modbusOperations(SimulatorProcess &sim, TMyCommunication &link, bool datalogger)
{
    QList<int32_t> before;
    for (qsizetype i = 0; i < Registers.size(); ++i) {
        before << int32_t(1000003 * (i + 1));
        QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(Registers.at(i) - 1).arg(before.last())));
    }
    // The block as the meter holds it, read before its answers turn slow.
    TDataloggerBlock sound;
    if (datalogger) {
        const std::optional<TDataloggerBlock> read = ReadDataloggerBlock(link, Firmware, 1);
        QVERIFY(read);
        sound = *read;
    }
    slowDown(sim);

    // Single reads of registers whose answers look alike, and a write.
    for (const int registerNumber : Registers.mid(0, 3)) {
        int32_t value = 0;
        if (link.ReadInteger(registerNumber - 1, value)) {
            ++m_succeeded;
            QCOMPARE(value, sim.value(registerNumber - 1));
        }
    }
    const int written = Registers.at(3) - 1;
    if (link.WriteInteger(written, -77)) {
        ++m_succeeded;
        QCOMPARE(sim.value(written), -77);
        before[3] = -77;
    } else {
        // A write given up may still reach the meter, late.
        before[3] = sim.value(written);
        QVERIFY(before[3] == -77 || before[3] == 1000003 * 4);
    }

    // A backup holds the meter's values, or is not written.
    const QTemporaryDir folder;
    const BackupFile::THeader header{"1.2.0.15", "20.10", "012345"};
    const QString path = folder.filePath(QStringLiteral("backup.dat"));
    if (Save(link, Registers, header, path).Saved) {
        ++m_succeeded;
        QCOMPARE(BackupFile::Parse(readFile(path), header.Firmware, int(Registers.size())).Values, before);
    } else {
        QVERIFY(!QFile::exists(path));
    }

    // A restore: its automatic backup holds the values before it, and what it reports written the
    // meter holds.
    TRestoreRequest request;
    request.Registers = Registers;
    for (qsizetype i = 0; i < Registers.size(); ++i)
        request.Values << int32_t(-3000017 * (i + 1));
    request.Meter = header;
    request.UndoPath = folder.filePath(QStringLiteral("undo.dat"));
    const TRestoreResult result = Restore(link, request);
    QList<int32_t> meter;
    for (const int registerNumber : Registers)
        meter << sim.value(registerNumber - 1);
    if (result.Outcome == TRestoreResult::NotStarted) {
        QCOMPARE(meter, before);
        QVERIFY(!QFile::exists(request.UndoPath));
    } else {
        QCOMPARE(BackupFile::Parse(readFile(request.UndoPath), header.Firmware, int(Registers.size())).Values,
                 before);
        QCOMPARE(meter.first(result.Written), request.Values.first(result.Written));
        for (const TMismatch &mismatch : result.Mismatches) {
            if (mismatch.Read)
                QCOMPARE(*mismatch.Read, meter.at(Registers.indexOf(mismatch.Register)));
        }
        if (result.Outcome == TRestoreResult::Done && result.Mismatches.isEmpty())
            ++m_succeeded;
    }

    // The real-time block: the flow stands, the totals run on.
    const int32_t flow = sim.value(99);
    TOnlineValues online;
    if (OnlineValues::ReadOnline(link, Firmware, online)) {
        ++m_succeeded;
        QCOMPARE(online.Flow, flow / 1000.0);
        QCOMPARE(online.ErrorWord, sim.value(119));
    }

    if (datalogger) {
        if (const std::optional<TDataloggerBlock> read = ReadDataloggerBlock(link, Firmware, 1)) {
            const TDataloggerBlock &block = *read;
            ++m_succeeded;
            for (size_t i = 0; i < block.size(); ++i) {
                QCOMPARE(block[i].TotalPlusRaw, sound[i].TotalPlusRaw);
                QCOMPARE(block[i].Date, sound[i].Date);
                QCOMPARE(block[i].Time, sound[i].Time);
            }
        }
    }
}

void tst_SlowLines::lunorOperations(SimulatorProcess &sim, TMyCommunication &link)
{
    for (qsizetype i = 0; i < LunorParameters.size(); ++i)
        QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(LunorParameters.at(i)).arg(7000001 * (i + 1))));
    slowDown(sim);
    for (const int address : LunorParameters.mid(0, 3)) {
        int32_t value = 0;
        if (link.ReadInteger(address, value)) {
            ++m_succeeded;
            QCOMPARE(value, sim.value(address));
        }
    }
    const int written = LunorParameters.at(3);
    if (link.WriteInteger(written, -55)) {
        ++m_succeeded;
        QCOMPARE(sim.value(written), -55);
    }
    // The value the write left, read back.
    int32_t value = 0;
    if (link.ReadInteger(written, value)) {
        ++m_succeeded;
        QCOMPARE(value, sim.value(written));
    }
}

// Month records of the statistics memory: pages of one size at different addresses.
void tst_SlowLines::statisticsPages(SimulatorProcess &sim, TMyCommunication &link)
{
    for (const int month : {1, 2, 3}) {
        QByteArray record;
        if (!link.ReadMonthRecord(record, StatisticsPages::MonthBytes - 1, month))
            continue;
        ++m_succeeded;
        QCOMPARE(record.toHex(),
                 sim.page(StatisticsPages::MonthPage(month)).left(StatisticsPages::MonthBytes).toHex());
    }
}

QTEST_GUILESS_MAIN(tst_SlowLines)
#include "tst_SlowLines.moc"
