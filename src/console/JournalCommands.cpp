/*
 * Turns the meter's journal file into one report, filling the JSON entries and the text lines in
 * the same pass. The function takes the file's path and the optional start time from the session
 * and exchanges nothing with the meter itself. Damaged lines are listed after the entries instead
 * of failing the command.
 */
#include "JournalCommands.h"

#include "MeterSession.h"
#include "operations/ServiceJournal.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JournalCommands {

TReport Journal(TMeterSession &session)
{
    const QString path = session.Journal().Path();
    const ServiceJournal::TRead read = ServiceJournal::ReadFile(path);
    if (!read.Error.isEmpty())
        throw EFlowctl(ecInvalidFile, read.Error);
    const std::optional<QDateTime> since = session.Options().Since;
    TReport report;
    report.Json.insert(QStringLiteral("file"), path);
    QJsonArray entries;
    int shown = 0;
    for (const TJournalEntry &entry : read.Entries) {
        // An entry stamped exactly at the given time is kept.
        if (since && entry.Time < *since)
            continue;
        ++shown;
        entries << QJsonDocument::fromJson(ServiceJournal::EntryLine(entry)).object();
        const QStringList texts = ServiceJournal::Texts(entry);
        const TChange &change = entry.Change;
        // All seven values go into one arg call, so a percent sign inside a name or value is not
        // taken for a placeholder.
        QString line = QStringLiteral("%1  %2  %3 (%4): %5 -> %6, %7")
                           .arg(texts.at(0), entry.User, change.Name.isEmpty() ? change.Key : change.Name,
                                change.Key, change.Old.Text.isEmpty() ? QStringLiteral("?") : change.Old.Text,
                                change.New.Text, ServiceJournal::OutcomeText(change.Outcome));
        if (!change.Message.isEmpty())
            line += QStringLiteral(" (%1)").arg(change.Message);
        report.Lines << line;
    }
    report.Json.insert(QStringLiteral("entries"), entries);
    if (!read.DamagedLines.isEmpty()) {
        QJsonArray damaged;
        QStringList numbers;
        for (const int line : read.DamagedLines) {
            damaged << line;
            numbers << QString::number(line);
        }
        report.Json.insert(QStringLiteral("damagedLines"), damaged);
        report.Lines << QStringLiteral("%1: line(s) %2 could not be read")
                            .arg(path, numbers.join(QStringLiteral(", ")));
    }
    // Damaged lines hold this message back, because an unreadable line may have recorded a change.
    if (shown == 0 && read.DamagedLines.isEmpty())
        report.Lines << QStringLiteral("%1: no changes recorded%2")
                            .arg(path, since ? QStringLiteral(" since %1").arg(since->toString(Qt::ISODate))
                                             : QString());
    return report;
}

} // namespace JournalCommands
