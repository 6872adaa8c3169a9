// Rewrites one file through the tools' own writers until it is killed, so that a test can kill it
// at random moments and check what is left on disk.
//
//   torn_writer KIND PATH once A|B   writes content A or B once, prints the milliseconds it took
//   torn_writer KIND PATH loop A|B   prints "ready", then writes A, B, A, B, ... (or B, A, ...)
//                                    until it is killed
//
// KIND is one of
//   ini     an INI file of many sections and keys, saved in one piece as the start dialog saves
//           Devices.ini
//   backup  a parameter backup through BackupFile::Write and WriteFileAtomically
//   csv     the datalogger export through CsvText and WriteFileAtomically
//   record  the live-values recording: each pass starts the file afresh and appends RecordLines
//           polls one by one (A and B are the same there)
// Every line of A differs from every line of B, so a file mixed of both is never A or B.

#include "model/IniFile.h"
#include "operations/AtomicFile.h"
#include "operations/BackupFile.h"
#include "operations/DataKorvel.h"
#include "operations/OnlineRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>

namespace {

// Sizes that make each file about 1 MB.
constexpr int IniSections = 1700;
constexpr int IniKeysPerSection = 10;
constexpr int BackupValues = 150000;
constexpr int CsvRecords = 14000;
constexpr int RecordLines = 14000;

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "torn_writer: %s\n", qPrintable(text));
    std::exit(1);
}

void writeIni(const QString &path, QChar variant)
{
    IniFile ini(path);
    ini.SetAutoSave(false);
    const QString filler(48, variant);
    for (int section = 0; section < IniSections; ++section) {
        for (int key = 0; key < IniKeysPerSection; ++key)
            ini.WriteString(QStringLiteral("Device %1").arg(section), QStringLiteral("Key%1").arg(key),
                            QStringLiteral("%1 %2 %3").arg(variant).arg(section * IniKeysPerSection + key).arg(filler));
    }
    if (!ini.Save())
        fail(QStringLiteral("cannot save %1").arg(path));
}

void writeAtomically(const QString &path, const QByteArray &contents)
{
    const QString error = WriteFileAtomically(path, contents);
    if (!error.isEmpty())
        fail(error);
}

void writeBackup(const QString &path, QChar variant)
{
    const int offset = variant == QLatin1Char('A') ? 1 : 2;
    QList<int32_t> values;
    values.reserve(BackupValues);
    for (int i = 0; i < BackupValues; ++i)
        values << int32_t(i * 10 + offset);
    writeAtomically(path, BackupFile::Write({QStringLiteral("1.0.0.0"), QStringLiteral("20.10"), QString(variant)},
                                            values));
}

void writeCsv(const QString &path, QChar variant)
{
    const double offset = variant == QLatin1Char('A') ? 0.25 : 0.5;
    TDataKorvelList records;
    records.reserve(CsvRecords);
    for (int i = 0; i < CsvRecords; ++i) {
        TDataKorvel record;
        record.Stamp = 46000 + i / 24.0;
        record.TotalPlus = i + offset;
        record.TotalMinus = offset;
        record.HasVolume = i > 0;
        record.VolumePlus = 1;
        record.ErrorCode = uint16_t(i);
        records << record;
    }
    writeAtomically(path, CsvText(records));
}

void writeRecording(const QString &path)
{
    TOnlineRecord record;
    if (!record.Open(path))
        fail(record.ErrorText());
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < RecordLines; ++i) {
        OnlineValues::TPoll poll;
        poll.OnlineRead = true;
        poll.Online.Flow = i;
        poll.Online.Total = 2.0 * i;
        poll.Online.ErrorWord = i;
        if (!record.Append(start.addSecs(i), poll))
            fail(record.ErrorText());
    }
}

void write(const QString &kind, const QString &path, QChar variant)
{
    if (kind == QLatin1String("ini"))
        writeIni(path, variant);
    else if (kind == QLatin1String("backup"))
        writeBackup(path, variant);
    else if (kind == QLatin1String("csv"))
        writeCsv(path, variant);
    else if (kind == QLatin1String("record"))
        writeRecording(path);
    else
        fail(QStringLiteral("unknown kind %1").arg(kind));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString variant = arguments.value(4);
    if (arguments.size() != 5 || (variant != QLatin1String("A") && variant != QLatin1String("B")))
        fail(QStringLiteral("usage: torn_writer ini|backup|csv|record PATH once|loop A|B"));
    if (arguments.at(3) == QLatin1String("once")) {
        QElapsedTimer timer;
        timer.start();
        write(arguments.at(1), arguments.at(2), variant.at(0));
        std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
        return 0;
    }
    if (arguments.at(3) != QLatin1String("loop"))
        fail(QStringLiteral("once or loop, not %1").arg(arguments.at(3)));
    std::puts("ready");
    std::fflush(stdout);
    for (bool a = variant == QLatin1String("A");; a = !a)
        write(arguments.at(1), arguments.at(2), QLatin1Char(a ? 'A' : 'B'));
}
