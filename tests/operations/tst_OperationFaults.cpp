// The long operations against a simulated meter whose line fails at random: a share of the answers
// is silent, late, damaged, noisy, cut short, refused or from another device, and TCP connections
// drop. Each operation must end with exactly what the meter holds or say what it did not do; a
// wrong value or a success after a failure is a fault. Every run has its seed, so a failure repeats.

#include "support/FirmwarePackage.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include "link/MyCommPort.h"
#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "link/StatisticsPages.h"
#include "operations/BackupOperations.h"
#include "operations/DataKorvel.h"
#include "operations/FirmwareUpdate.h"
#include "operations/LunorStatistics.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace BackupOperations;

Q_DECLARE_METATYPE(TStatLevel)

namespace {
constexpr int LinkTimeout = 200;           // ms; the simulator's late answers come after it
constexpr int KorvelFirmware = 1034;       // totals as IEEE numbers
constexpr uint32_t LunorSerial = 1234567;  // the simulated Lunor meter's serial number
// Twelve 32-bit user parameters of a Varnex (registers numbered from 1).
const QList<int> Registers = {2001, 2003, 2005, 2007, 2009, 2011, 2013, 2015, 2017, 2019, 2021, 2023};
// How often the Abort/Retry box is answered Retry in one operation before it is answered Abort.
constexpr int RetryBound = 3;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameRecord(const TDataloggerRecord &a, const TDataloggerRecord &b)
{
    return a.TotalPlusRaw == b.TotalPlusRaw && a.TotalMinusRaw == b.TotalMinusRaw && a.TotalPlus == b.TotalPlus &&
           a.TotalMinus == b.TotalMinus && a.ErrorWord == b.ErrorWord && a.Date == b.Date && a.Time == b.Time;
}

// Answers the Abort/Retry box Retry up to RetryBound times, then Abort; the dialogs of other kinds
// fail the test. Forgets the answers it did not need.
class BoundedRetry
{
public:
    BoundedRetry()
    {
        for (int i = 0; i < RetryBound; ++i)
            m_dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry);
        m_dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    }
    ~BoundedRetry() { m_dialogs.clear(); }
    BoundedRetry(const BoundedRetry &) = delete;
    BoundedRetry &operator=(const BoundedRetry &) = delete;
    int shown() const { return RetryBound + 1 - m_dialogs.pending(); }

private:
    ScriptedDialogs m_dialogs;
};

int randomFaults(SimulatorProcess &sim)
{
    QString reply;
    return sim.command(QStringLiteral("faults"), &reply) ? reply.toInt() : -1;
}

TLinkConfig linkConfig(const SimulatorProcess &sim, int deviceAddress)
{
    TLinkConfig config;
    config.ComPort = sim.comPort();
    config.DeviceAddress = deviceAddress;
    config.Timeout = LinkTimeout;
    config.HostAddress = QStringLiteral("127.0.0.1");
    config.HostPort = sim.tcpPort();
    return config;
}
} // namespace

class tst_OperationFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataloggerDownload_data();
    void dataloggerDownload();
    void backupSave_data();
    void backupSave();
    void restore_data();
    void restore();
    void lunorStatisticsLevel_data();
    void lunorStatisticsLevel();
    void firmwareTransfer_data();
    void firmwareTransfer();

private:
    void seeds(const QStringList &rates);
    // The simulator on a pty, or behind its TCP gateway, and the link to it.
    static std::unique_ptr<TMyCommunication> start(SimulatorProcess &sim, bool tcp);
};

// Rows of a rate for a few seeds each on the serial line, and one rate behind the TCP gateway,
// whose connections drop too.
void tst_OperationFaults::seeds(const QStringList &rates)
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("seed");
    for (const QString &rate : rates)
        for (const int seed : {3, 4, 7})
            QTest::addRow("serial, %s %%, seed %d", qPrintable(rate), seed) << false << rate << seed;
    for (const int seed : {4, 6})
        QTest::addRow("TCP, %s %%, seed %d", qPrintable(rates.first()), seed) << true << rates.first() << seed;
}

std::unique_ptr<TMyCommunication> tst_OperationFaults::start(SimulatorProcess &sim, bool tcp)
{
    if (!(tcp ? sim.startTcp() : sim.startSerial(1)))
        return nullptr;
    std::unique_ptr<TMyCommunication> link;
    if (tcp)
        link = std::make_unique<TMyTCPModbus>(sim.meter());
    else
        link = std::make_unique<TMyModbus>(sim.meter());
    link->Configure(linkConfig(sim, 1));
    return link->Open() ? std::move(link) : nullptr;
}

void tst_OperationFaults::dataloggerDownload_data()
{
    QTest::addColumn<int>("seed");
    for (const int seed : {1, 3})
        QTest::addRow("seed %d", seed) << seed;
}

// Every block read equals the meter's; a block that could not be read is reported unread.
void tst_OperationFaults::dataloggerDownload()
{
    QFETCH(int, seed);
    SimulatorProcess sim(TToolKind::Korvel);
    sim.setArguments({QStringLiteral("--firmware"), QString::number(KorvelFirmware), QStringLiteral("--seed"),
                      QString::number(seed)});
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Korvel);
    link.Configure(linkConfig(sim, 1));
    QVERIFY(link.Open());

    const TDataloggerDownload meter = DownloadDatalogger(link, KorvelFirmware);
    QCOMPARE(meter.Failed, 0);
    QVERIFY(sim.command(QStringLiteral("fault-rate 8")));
    const TDataloggerDownload download = DownloadDatalogger(link, KorvelFirmware);
    QVERIFY(randomFaults(sim) > 5);

    int unread = 0;
    for (int block = 0; block < DataloggerBlockCount; ++block) {
        const std::optional<TDataloggerBlock> &got = download.Buffer.at(size_t(block));
        if (!got) {
            ++unread;
            continue;
        }
        QVERIFY2(std::equal(got->begin(), got->end(), meter.Buffer.at(size_t(block))->begin(), sameRecord), qPrintable(QStringLiteral("block %1").arg(block)));
    }
    QCOMPARE(download.Failed, unread);
}

void tst_OperationFaults::backupSave_data()
{
    // At 35 % three attempts in a row fail now and then, so the Abort/Retry box comes.
    seeds({QStringLiteral("10"), QStringLiteral("35")});
}

// The file equals the one a sound line gives, bit for bit, or nothing is written.
void tst_OperationFaults::backupSave()
{
    QFETCH(bool, tcp);
    QFETCH(QString, rate);
    QFETCH(int, seed);
    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--seed"), QString::number(seed)});
    const std::unique_ptr<TMyCommunication> connection = start(sim, tcp);
    QVERIFY(connection);
    TMyCommunication &link = *connection;
    for (qsizetype i = 0; i < Registers.size(); ++i)
        QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(Registers.at(i) - 1).arg(int(i * 104729 - 70001))));
    const QTemporaryDir folder;
    const BackupFile::THeader header{"1.2.0.15", "20.10", "012345"};
    const QString soundPath = folder.filePath(QStringLiteral("sound.dat"));
    QVERIFY(Save(link, Registers, header, soundPath).Saved);

    QVERIFY(sim.command(QStringLiteral("fault-rate ") + rate));
    const QString path = folder.filePath(QStringLiteral("backup.dat"));
    BoundedRetry dialogs;
    const TSaveResult result = Save(link, Registers, header, path);
    QVERIFY(randomFaults(sim) > 0);
    if (result.Saved) {
        QCOMPARE(readFile(path), readFile(soundPath));
    } else {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(dialogs.shown(), RetryBound + 1);
    }
}

void tst_OperationFaults::restore_data()
{
    seeds({QStringLiteral("10"), QStringLiteral("35")});
}

// Done means the meter holds the file's values (or the read-back lists the ones it could not check);
// Stopped means the values before the stop are written; NotStarted leaves the meter as it was. The
// way back equals a backup over a sound line.
void tst_OperationFaults::restore()
{
    QFETCH(bool, tcp);
    QFETCH(QString, rate);
    QFETCH(int, seed);
    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--seed"), QString::number(seed)});
    const std::unique_ptr<TMyCommunication> connection = start(sim, tcp);
    QVERIFY(connection);
    TMyCommunication &link = *connection;
    QList<int32_t> before;
    for (qsizetype i = 0; i < Registers.size(); ++i) {
        before << int32_t(i * 3 + 1);
        QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(Registers.at(i) - 1).arg(before.last())));
    }
    const QTemporaryDir folder;
    TRestoreRequest request;
    request.Registers = Registers;
    for (qsizetype i = 0; i < Registers.size(); ++i)
        request.Values << int32_t(-100000 * i - 17);
    request.Meter = {"1.2.0.15", "20.10", "012345"};
    request.UndoPath = folder.filePath(QStringLiteral("undo.dat"));
    const QString soundPath = folder.filePath(QStringLiteral("sound.dat"));
    QVERIFY(Save(link, Registers, request.Meter, soundPath).Saved);

    QVERIFY(sim.command(QStringLiteral("fault-rate ") + rate));
    TRestoreResult result;
    {
        BoundedRetry dialogs;
        result = Restore(link, request);
    }
    QVERIFY(randomFaults(sim) > 0);
    QVERIFY(sim.clearFaults());
    QList<int32_t> meter;
    for (const int registerNumber : Registers)
        meter << sim.value(registerNumber - 1);

    switch (result.Outcome) {
    case TRestoreResult::NotStarted:
        QCOMPARE(meter, before);
        QVERIFY(result.UndoPath.isEmpty());
        QVERIFY(!QFile::exists(request.UndoPath));
        return;
    case TRestoreResult::Stopped:
        QVERIFY(result.Written < Registers.size());
        QCOMPARE(meter.first(result.Written), request.Values.first(result.Written));
        break;
    case TRestoreResult::Done:
        QCOMPARE(result.Written, Registers.size());
        for (qsizetype i = 0; i < Registers.size(); ++i) {
            const auto mismatch = std::find_if(result.Mismatches.begin(), result.Mismatches.end(),
                                               [&](const TMismatch &m) { return m.Register == Registers.at(i); });
            if (mismatch == result.Mismatches.end()) {
                QCOMPARE(meter.at(i), request.Values.at(i));
            } else {
                // Only a value that could not be read back is listed: the meter took every write.
                QVERIFY2(!mismatch->Read || *mismatch->Read == meter.at(i),
                         qPrintable(QStringLiteral("register %1 read back as %2, the meter holds %3").arg(Registers.at(i)).arg(mismatch->Read.value_or(0)).arg(meter.at(i))));
            }
        }
        break;
    }
    QCOMPARE(result.UndoPath, request.UndoPath);
    QCOMPARE(readFile(request.UndoPath), readFile(soundPath));
}

void tst_OperationFaults::lunorStatisticsLevel_data()
{
    QTest::addColumn<TStatLevel>("level");
    QTest::addColumn<int>("seed");
    for (const int seed : {1, 3, 4}) {
        QTest::addRow("months, seed %d", seed) << TStatLevel::Month << seed;
        QTest::addRow("five minutes, seed %d", seed) << TStatLevel::FiveMinutes << seed;
    }
}

// A level loaded holds exactly the meter's pages; a level that failed stays not loaded.
void tst_OperationFaults::lunorStatisticsLevel()
{
    QFETCH(TStatLevel, level);
    QFETCH(int, seed);
    constexpr int Day = 12, Month = 3;
    SimulatorProcess sim(TToolKind::Lunor);
    sim.setArguments({QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--fault-rate"),
                      QStringLiteral("10")});
    QVERIFY(sim.startSerial(1));
    TMyCommPort link(TToolKind::Lunor);
    link.Configure(linkConfig(sim, int(LunorSerial)));
    QVERIFY(link.Open());

    // A few reads of the level, each into fresh stores.
    int loaded = 0;
    for (int run = 0; run < 3; ++run) {
        TLunorStatistics statistics;
        const bool read = statistics.Read(link, level, Day, Month, {});
        QCOMPARE(statistics.Loaded(level, Day, Month), read);
        if (!read)
            continue;
        ++loaded;
        if (level == TStatLevel::Month) {
            for (int m = 1; m <= 12; ++m) {
                TMonthData expected;
                QVERIFY(DecodeMonthReply(sim.page(StatisticsPages::MonthPage(m)).left(MonthReplyBytes), expected));
                const TMonthSummary &a = statistics.Month(m).Summary, &b = expected.Summary;
                QVERIFY2(a.Month == b.Month && a.Year == b.Year && a.ForwardWhole == b.ForwardWhole &&
                             a.ReverseWhole == b.ReverseWhole && a.ForwardFraction == b.ForwardFraction &&
                             a.ReverseFraction == b.ReverseFraction && a.ErrorMinutes == b.ErrorMinutes,
                         qPrintable(QStringLiteral("month %1").arg(m)));
            }
        } else {
            for (int hour = 0; hour < 24; hour += 3) {
                TMonthData expected;
                const QByteArray page = sim.page(StatisticsPages::FiveMinutePage(Month, Day, hour));
                QVERIFY(DecodeFiveMinuteGroup(page.left(FiveMinuteReplyBytes), Day, hour, expected));
                for (int h = hour; h < hour + 3; ++h)
                    for (int i = 0; i < 12; ++i) {
                        const TFiveMinuteRecord &a = statistics.Month(Month).FiveMinutes[Day - 1][h][i];
                        const TFiveMinuteRecord &b = expected.FiveMinutes[Day - 1][h][i];
                        QVERIFY2(a.Stamp == b.Stamp && a.Flow == b.Flow,
                                 qPrintable(QStringLiteral("hour %1, record %2").arg(h).arg(i)));
                    }
            }
        }
    }
    QVERIFY(randomFaults(sim) > 0);
    QVERIFY(loaded > 0);
}

void tst_OperationFaults::firmwareTransfer_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("seed");
    for (const int seed : {1, 3})
        QTest::addRow("refused and garbled ACKs, seed %d", seed) << QStringLiteral("10") << seed;
    for (const int seed : {4, 5})
        QTest::addRow("lost blocks too, seed %d", seed) << QStringLiteral("10:nak,bad-ack,lost") << seed;
}

// Done means the meter received the image byte for byte; otherwise it holds no image.
void tst_OperationFaults::firmwareTransfer()
{
    QFETCH(QString, rate);
    QFETCH(int, seed);
    SimulatorProcess sim(TToolKind::Korvel);
    sim.setArguments({QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--boot-fault-rate"), rate});
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Korvel);
    link.Configure(linkConfig(sim, 1));
    QVERIFY(link.Open());
    const QByteArray image = FirmwarePackage::Image(5000); // 40 blocks
    QList<int> progress;
    const FirmwareUpdate::TOutcome outcome =
        FirmwareUpdate::Send(link, image, {}, [&progress](int percent) { progress << percent; });
    const QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("image.bin"));
    if (outcome == FirmwareUpdate::TOutcome::Done) {
        QVERIFY(sim.command(QStringLiteral("image ") + received));
        QCOMPARE(readFile(received), FirmwarePackage::Padded(image));
        // Some blocks were answered more than once.
        QVERIFY(progress.size() > 40);
    } else {
        QCOMPARE(outcome, FirmwareUpdate::TOutcome::Failed);
        QVERIFY(!sim.command(QStringLiteral("image ") + received));
    }
}

QTEST_GUILESS_MAIN(tst_OperationFaults)
#include "tst_OperationFaults.moc"
