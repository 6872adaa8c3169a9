// Files never torn: a writer process is killed (SIGKILL) at random moments while it rewrites a
// file through the tools' own writers, and what is left must be a whole file, never a mixture.

#include "support/SimulatorProcess.h"

#include "operations/ServiceJournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <algorithm>

class tst_TornFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeFiles_data();
    void wholeFiles();
    void recordingKeepsEveryCompleteLine();
    void flowctlBackupSave();
    void journalOfARestoreKilled();
};

namespace {

constexpr int KillsPerKind = 25;
constexpr int FlowctlKills = 10;
// Bounds only: a loaded machine may be slow to start or to finish a process.
constexpr int ProcessTimeoutMs = 60000;

// Fixed, so that a failure can be repeated.
constexpr quint32 Seed = 17;

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names in the folder besides the file itself: temporary files a killed writer left behind.
QStringList strays(const QString &path)
{
    QStringList names = QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(path).fileName());
    return names;
}

// Runs the writer once to completion; the file then holds content `variant`. Returns the
// milliseconds the write took, or -1.
qint64 writeOnce(const QString &kind, const QString &path, const QString &variant)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(FLOW_TORN_WRITER_PATH), {kind, path, QStringLiteral("once"), variant});
    if (!writer.waitForFinished(ProcessTimeoutMs) || writer.exitStatus() != QProcess::NormalExit ||
        writer.exitCode() != 0)
        return -1;
    bool ok = false;
    const qint64 ms = writer.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? ms : -1;
}

// Starts the looping writer with content `first`, lets it run for delayMs after it is ready and
// kills it.
void killWriterAfter(const QString &kind, const QString &path, const QString &first, int delayMs)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(FLOW_TORN_WRITER_PATH), {kind, path, QStringLiteral("loop"), first});
    QVERIFY(writer.waitForStarted(ProcessTimeoutMs));
    while (!writer.canReadLine())
        QVERIFY2(writer.waitForReadyRead(ProcessTimeoutMs), "the writer never got ready");
    QCOMPARE(writer.readLine(), QByteArray("ready\n"));
    // The kill delay is the point of the test: the writer must still be writing when it ends.
    QVERIFY2(!writer.waitForFinished(delayMs), "the writer stopped by itself");
    writer.kill();
    QVERIFY(writer.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
}

// The live-values recording as a test writes it out: the header, then one line per poll of the
// writer (flow i m3/h, total 2i m3, error word i, one second apart from midnight, 1 January 2026 UTC).
QByteArray recordLine(int index)
{
    if (index == 0)
        return QStringLiteral("Time,Flow [m3/h],Total [m3],Total + [m3],Total - [m3],Aux + [m3],"
                              "Temperature [\u00B0C],External temperature [\u00B0C],Pressure [bar],Error word\n")
            .toUtf8();
    const int i = index - 1;
    return QStringLiteral("2026-01-01T%1+00:00,%2.000,%3.000,0.000,0.000,0.000,,,,%2\n")
        .arg(QTime(0, 0).addSecs(i).toString(QStringLiteral("HH:mm:ss.zzz")))
        .arg(i)
        .arg(2 * i)
        .toUtf8();
}

} // namespace

void tst_TornFiles::wholeFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("INI file (Devices.ini, tool settings, demo values)") << QStringLiteral("ini");
    QTest::newRow("backup (calibration file, flowctl downloads)") << QStringLiteral("backup");
    QTest::newRow("CSV export") << QStringLiteral("csv");
}

void tst_TornFiles::wholeFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir references;
    QVERIFY(references.isValid());
    const QString pathA = references.filePath(QStringLiteral("A"));
    const QString pathB = references.filePath(QStringLiteral("B"));
    const qint64 msA = writeOnce(kind, pathA, QStringLiteral("A"));
    const qint64 msB = writeOnce(kind, pathB, QStringLiteral("B"));
    QVERIFY(msA >= 0 && msB >= 0);
    const qint64 writeMs = std::max(msA, msB);
    const QByteArray a = fileContent(pathA);
    const QByteArray b = fileContent(pathB);
    QVERIFY2(a.size() > 1000000 && b.size() > 1000000, "the files are large enough to take a while");
    QVERIFY(a != b);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("target"));
    QRandomGenerator random(Seed);
    QByteArray content;
    int kept = 0;
    int replaced = 0;
    for (int kill = 0; kill < KillsPerKind; ++kill) {
        // Each run first replaces what the file holds with the other content, so that a mixture of
        // old and new shows. The delays reach over about three writes.
        const int delayMs = int(random.bounded(3 * writeMs + 1));
        const QByteArray before = content;
        killWriterAfter(kind, path, content == a ? QStringLiteral("B") : QStringLiteral("A"), delayMs);
        if (QTest::currentTestFailed())
            return;
        if (QFileInfo::exists(path)) {
            content = fileContent(path);
            kept += content == before;
            replaced += content != before;
            QVERIFY2(content == a || content == b,
                     qPrintable(QStringLiteral("kill %1 after %2 ms left %3 bytes that are neither A nor B")
                                    .arg(kill)
                                    .arg(delayMs)
                                    .arg(content.size())));
        } else {
            QVERIFY2(before.isNull(), "the file vanished");
            ++kept;
        }
        QVERIFY2(strays(path).size() <= 1, qPrintable(strays(path).join(QLatin1Char(' '))));
    }
    qInfo("a write takes %lld ms; %d kills kept the file as it was, %d found it replaced", writeMs, kept,
          replaced);
    QVERIFY2(kept > 0 && replaced > 0, "the kills came both before and after a write ended");
}

// The recording grows a line per poll for as long as it runs, so it cannot be replaced in one
// piece: a kill leaves every complete line as written and at most the last one cut short.
void tst_TornFiles::recordingKeepsEveryCompleteLine()
{
    const QString kind = QStringLiteral("record");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Online.csv"));
    const qint64 writeMs = writeOnce(kind, path, QStringLiteral("A"));
    QVERIFY(writeMs >= 0);
    QVERIFY(fileContent(path).startsWith(recordLine(0) + recordLine(1) + recordLine(2)));

    QRandomGenerator random(Seed);
    int cutShort = 0;
    for (int kill = 0; kill < KillsPerKind; ++kill) {
        const int delayMs = int(random.bounded(2 * writeMs + 1));
        killWriterAfter(kind, path, QStringLiteral("A"), delayMs);
        if (QTest::currentTestFailed())
            return;
        const QByteArray content = fileContent(path);
        qsizetype at = 0;
        int index = 0;
        for (;; ++index) {
            const QByteArray line = recordLine(index);
            if (content.size() - at < line.size()) {
                // The rest: nothing, or the start of the next line.
                QVERIFY2(line.startsWith(content.mid(at)),
                         qPrintable(QStringLiteral("kill %1: line %2 is torn").arg(kill).arg(index)));
                cutShort += at < content.size();
                break;
            }
            QVERIFY2(content.mid(at, line.size()) == line,
                     qPrintable(QStringLiteral("kill %1 after %2 ms: line %3 is not as written")
                                    .arg(kill)
                                    .arg(delayMs)
                                    .arg(index)));
            at += line.size();
        }
        QVERIFY(strays(path).isEmpty());
    }
    qInfo("%d of %d kills cut the last line short", cutShort, KillsPerKind);
}

// flowctl killed while it saves a backup from a meter that answers late: the file is the old one,
// or absent, or the whole new backup, never a part.
void tst_TornFiles::flowctlBackupSave()
{
    // A Varnex 2010 with the values and passwords the program ships for its demo mode.
    const QString program = qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Varnex/");
    SimulatorProcess meter(TToolKind::Varnex);
    meter.setArguments({QStringLiteral("--values"), program + QStringLiteral("DemoValues.dat"),
                        QStringLiteral("--address-map"), program + QStringLiteral("Modbus2010.dat"),
                        QStringLiteral("--fault"), QStringLiteral("late:30#3")});
    QVERIFY(meter.startSerial());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("pump 3.dat"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FLOWCTL_PASSWORD"), QStringLiteral("1111"));
    const QStringList arguments{QStringLiteral("--tool"), QStringLiteral("varnex"), QStringLiteral("--port"),
                                meter.linkDevice(),       QStringLiteral("backup"), QStringLiteral("save"),
                                path};
    QProcess flowctl;
    flowctl.setProcessEnvironment(environment);
    flowctl.setStandardInputFile(QProcess::nullDevice());

    QElapsedTimer timer;
    timer.start();
    flowctl.start(QStringLiteral(FLOW_FLOWCTL_PATH), arguments);
    QVERIFY(flowctl.waitForFinished(ProcessTimeoutMs));
    QVERIFY2(flowctl.exitStatus() == QProcess::NormalExit && flowctl.exitCode() == 0,
             flowctl.readAllStandardError().constData());
    const qint64 saveMs = timer.elapsed();
    const QByteArray saved = fileContent(path);
    // Firmware "20.10" on line 2, the file's line count on line 4, CR LF after every line.
    const QByteArrayList lines = saved.split('\n');
    QVERIFY(lines.size() > 5);
    QCOMPARE(lines.at(1), QByteArray("20.10\r"));
    QCOMPARE(lines.at(3), QByteArray::number(lines.size() - 1) + '\r');
    QCOMPARE(lines.last(), QByteArray());

    const QByteArray old("an older backup\r\n");
    QRandomGenerator random(Seed);
    int keptOld = 0;
    for (int kill = 0; kill < FlowctlKills; ++kill) {
        // Every other run starts without the file.
        QFile::remove(path);
        if (kill % 2 == 1) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        const int delayMs = int(random.bounded(saveMs + 1));
        flowctl.start(QStringLiteral(FLOW_FLOWCTL_PATH), arguments);
        QVERIFY(flowctl.waitForStarted(ProcessTimeoutMs));
        const bool finished = flowctl.waitForFinished(delayMs);
        if (finished && flowctl.exitCode() == 0) {
            QCOMPARE(fileContent(path), saved);
            continue;
        }
        if (!finished) {
            flowctl.kill();
            QVERIFY(flowctl.waitForFinished(ProcessTimeoutMs));
        }
        if (QFileInfo::exists(path)) {
            const QByteArray content = fileContent(path);
            QVERIFY2(content == saved || (kill % 2 == 1 && content == old),
                     qPrintable(QStringLiteral("kill %1 after %2 ms left %3 bytes").arg(kill).arg(delayMs).arg(
                         content.size())));
            keptOld += content == old;
        }
        QVERIFY(strays(path).size() <= 1);
    }
    qInfo("a save takes %lld ms; %d of %d kills left the older backup", saveMs, keptOld, FlowctlKills);
    QVERIFY2(keptOld > 0, "some kills came while the values were being read");
}

// flowctl killed while it restores a backup into a meter that answers late: every entry of the
// meter's journal written before the kill stays whole, at most the one being written is cut, and
// the next command's entries start on a line of their own.
void tst_TornFiles::journalOfARestoreKilled()
{
    const QString program = qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Varnex/");
    SimulatorProcess meter(TToolKind::Varnex);
    meter.setArguments({QStringLiteral("--values"), program + QStringLiteral("DemoValues.dat"),
                        QStringLiteral("--address-map"), program + QStringLiteral("Modbus2010.dat"),
                        QStringLiteral("--fault"), QStringLiteral("late:20#2")});
    QVERIFY(meter.startSerial());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FLOWCTL_PASSWORD"), QStringLiteral("1111"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    const QString backup = folder.filePath(QStringLiteral("meter.dat"));
    const auto run = [&](const QString &command, int killAfterMs) {
        QProcess flowctl;
        flowctl.setProcessEnvironment(environment);
        flowctl.setStandardInputFile(QProcess::nullDevice());
        flowctl.setProcessChannelMode(QProcess::MergedChannels);
        flowctl.start(QStringLiteral(FLOW_FLOWCTL_PATH),
                      {QStringLiteral("--tool"), QStringLiteral("varnex"), QStringLiteral("--port"),
                       meter.linkDevice(), QStringLiteral("backup"), command, backup});
        if (!flowctl.waitForFinished(killAfterMs)) {
            flowctl.kill();
            flowctl.waitForFinished(ProcessTimeoutMs);
            return false;
        }
        if (flowctl.exitStatus() == QProcess::NormalExit && flowctl.exitCode() == 0)
            return true;
        qWarning("flowctl backup %s ended with %d: %s", qPrintable(command), flowctl.exitCode(),
                 flowctl.readAll().constData());
        return false;
    };
    QVERIFY(run(QStringLiteral("save"), ProcessTimeoutMs));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run(QStringLiteral("restore"), ProcessTimeoutMs));
    const qint64 restoreMs = timer.elapsed();
    const QDir data(folder.filePath(QStringLiteral("data/Varnex")));
    const QStringList journals = data.entryList({QStringLiteral("VarnexJournal*.jsonl")}, QDir::Files);
    QCOMPARE(journals.size(), 1);
    const QString journal = data.filePath(journals.first());
    // The values and the read-back of a restore; whether it logs in depends on the level a killed
    // run left open.
    const auto restored = [&journal] {
        const QList<TJournalEntry> entries = ServiceJournal::ReadFile(journal).Entries;
        return int(std::count_if(entries.begin(), entries.end(), [](const TJournalEntry &entry) {
            return entry.Change.Key != QLatin1String("LEVEL");
        }));
    };
    const int whole = restored();
    QVERIFY2(whole > 10, "a restore journals every value");

    QRandomGenerator random(Seed);
    for (int kill = 0; kill < FlowctlKills; ++kill) {
        run(QStringLiteral("restore"), int(random.bounded(restoreMs + 1)));
        // A kill cuts at most the entry it came upon; every line before it stays whole.
        const ServiceJournal::TRead read = ServiceJournal::ReadFile(journal);
        QVERIFY2(
            read.DamagedLines.size() <= kill + 1,
            qPrintable(QStringLiteral("kill %1: %2 lines damaged").arg(kill).arg(read.DamagedLines.size())));
        QVERIFY(read.Entries.size() >= whole);
    }
    const int before = restored();
    QVERIFY(run(QStringLiteral("restore"), ProcessTimeoutMs));
    QCOMPARE(restored(), before + whole);
    const ServiceJournal::TRead after = ServiceJournal::ReadFile(journal);
    qInfo("a restore journals %d entries in %lld ms; %lld lines were cut by %d kills", whole, restoreMs,
          after.DamagedLines.size(), FlowctlKills);
}

QTEST_GUILESS_MAIN(tst_TornFiles)
#include "tst_TornFiles.moc"
