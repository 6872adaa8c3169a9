/*
 * Fetches records stored in a meter and turns them into a CSV file or a printed table. Both
 * commands refuse a wrong tool or a bad argument before they touch the link, then read, format and
 * write, and fill a TReport. Where nothing can be reported, an EFlowctl carries the exit code
 * instead; a datalogger read with failed blocks still writes its file and marks the report as
 * failed.
 */
#include "DownloadCommands.h"

#include "ConsoleProgress.h"
#include "MeterSession.h"
#include "link/MyCommunicationClass.h"
#include "operations/AbortRetry.h"
#include "operations/AtomicFile.h"
#include "operations/DataKorvel.h"
#include "operations/LunorStatistics.h"

#include <QDate>
#include <QJsonArray>

namespace {

// WriteFileAtomically hands back an error text, empty on success; turning it into an exception
// spares the callers a check and keeps them from reporting a file that was not written.
void writeFile(const QString &path, const QByteArray &contents)
{
    const QString error = WriteFileAtomically(path, contents);
    if (!error.isEmpty())
        throw EFlowctl(ecFailure, error);
}

TStatLevel statisticsLevelOf(const QString &name)
{
    static const QStringList names = {QStringLiteral("month"), QStringLiteral("day"), QStringLiteral("hour"),
                                      QStringLiteral("5min")};
    // The list order is the numbering of TStatLevel, which the cast below takes to start at 1:
    // "Hour" is found at index 2 and becomes level 3. Reordering or inserting a name shifts the
    // levels after it.
    const qsizetype index = names.indexOf(name.toLower());
    if (index < 0)
        throw EFlowctl(ecUsage,
                       QStringLiteral("statistics LEVEL is month, day, hour or 5min, not \"%1\"").arg(name));
    return TStatLevel(index + 1);
}

} // namespace

namespace DownloadCommands {

TReport DataloggerExport(TMeterSession &session, const QString &path)
{
    if (session.Tool() != TToolKind::Korvel)
        throw EFlowctl(ecUsage, QStringLiteral("the datalogger export is for Korvel meters"));
    if (session.Protocol() == pkModbusTcp)
        throw EFlowctl(ecUsage, QStringLiteral("the datalogger is read over a serial line"));
    const TDataloggerDownload download =
        DownloadDatalogger(session.Link(), session.Firmware(),
                           ConsoleProgress::Steps(QStringLiteral("Reading blocks"), DataloggerBlockCount));
    const TDataKorvelList records = DecodeBuffer(download.Buffer, session.Tool());
    // Written before the failed blocks are counted, so a partial download leaves its file as well.
    writeFile(path, CsvText(records));
    TReport report;
    report.Add(QStringLiteral("file"), path,
               QStringLiteral("%1 records exported to %2").arg(records.size()).arg(path));
    report.Json.insert(QStringLiteral("records"), int(records.size()));
    report.Json.insert(QStringLiteral("failedBlocks"), download.Failed);
    // Some blocks unread: the file holds what was read, a partial result. None read: no answer.
    if (download.Failed > 0)
        report.Fail(download.Failed == DataloggerBlockCount ? ecNoAnswer : ecPartial,
                    QStringLiteral("%1 block read error occurs! Their records show as ERROR in the file.")
                        .arg(download.Failed));
    return report;
}

TReport Statistics(TMeterSession &session, const QString &levelName)
{
    if (session.Tool() != TToolKind::Lunor)
        throw EFlowctl(ecUsage,
                       QStringLiteral("statistics are for Lunor meters; Korvel has datalogger export"));
    const TStatLevel level = statisticsLevelOf(levelName);
    const QDate today = QDate::currentDate();
    // Zero means the option was not given, and each half falls back on its own: --day 15 alone
    // gives day 15 with the current month.
    const int day = session.Options().Day > 0 ? session.Options().Day : today.day();
    const int month = session.Options().Month > 0 ? session.Options().Month : today.month();
    TMyCommunication &link = session.Link();
    // present is filled through the reference, while ReadWithRetry only tells whether the read
    // worked, so a silent meter and a missing module end in different exit codes.
    if (link.Facts.MemoryModuleQuery(session.Firmware())) {
        bool present = false;
        if (!ReadWithRetry([&] { return link.ReadMemoryModulePresent(present); }))
            throw EFlowctl(ecNoAnswer, QStringLiteral("Reading error: the memory module was not found"));
        if (!present)
            throw EFlowctl(ecFailure, QStringLiteral("Module MEMORY is not present"));
    }
    TLunorStatistics statistics;
    if (!statistics.Read(link, level, day, month,
                         ConsoleProgress::Percent(QStringLiteral("Reading statistic"))))
        throw EFlowctl(
            ecNoAnswer,
            QStringLiteral("Reading error: %1 was not read").arg(StatisticsCaption(level, day, month)));
    const TStatTable table = StatisticsTable(statistics, level, day, month, TStatUnits{}, QLatin1Char('.'));

    TReport report;
    report.Json.insert(QStringLiteral("caption"), StatisticsCaption(level, day, month));
    report.Json.insert(QStringLiteral("rows"), int(table.Rows.size()));
    const QString csv = session.Options().Csv;
    if (!csv.isEmpty()) {
        writeFile(csv, StatisticsCsv(table));
        report.Add(QStringLiteral("file"), csv,
                   QStringLiteral("%1: %2 rows exported to %3")
                       .arg(StatisticsCaption(level, day, month))
                       .arg(table.Rows.size())
                       .arg(csv));
        return report;
    }
    // In JSON "rows" is the number of rows, with and without a file; the cells go under "captions"
    // and "table", and only when no file takes them.
    QJsonArray rows;
    report.Lines << table.Captions.join(QLatin1Char('\t'));
    for (const QStringList &row : table.Rows) {
        rows << QJsonArray::fromStringList(row);
        report.Lines << row.join(QLatin1Char('\t'));
    }
    report.Json.insert(QStringLiteral("captions"), QJsonArray::fromStringList(table.Captions));
    report.Json.insert(QStringLiteral("table"), rows);
    return report;
}

} // namespace DownloadCommands
