/*
 * Reads the meter's parameters into a service report, completes it with technician, site and the
 * session's changes, and writes it as a PDF. The TReport tells where the file went and how
 * complete it is.
 */
#include "ReportCommands.h"

#include "ConsoleProgress.h"
#include "MeterSession.h"
#include "operations/ServiceReport.h"
#include "widgets/ServiceReportDocument.h"

#include <QJsonArray>

namespace ReportCommands {

TReport ServiceReport(TMeterSession &session, const QString &path)
{
    const TFlowctlOptions &options = session.Options();
    // Read gets the session's FolderOpen as a callback, so the session decides which folders count
    // as open.
    ServiceReport::TContent content = ServiceReport::Read(
        session.Link(), session.Meter(), session.Nodes(),
        [&session](const TNode &folder) { return session.FolderOpen(folder); },
        ConsoleProgress::Percent(QStringLiteral("Reading")));
    // Without a technician in the options, the name of the operating system's user stands in.
    content.Technician = options.Technician.isEmpty() ? TServiceJournal::OsUser() : options.Technician;
    content.Site = options.Site;
    content.Changes = ServiceReport::SessionChanges(session.Journal());
    const QString error = ServiceReportDocument::WritePdf(content, session.Tool() != TToolKind::Lunor, path);
    if (!error.isEmpty())
        throw EFlowctl(ecFailure, error);
    TReport report;
    report.Add(QStringLiteral("file"), path, QStringLiteral("Service report written to %1").arg(path));
    int values = 0;
    for (const ServiceReport::TSection &section : content.Sections)
        values += int(section.Rows.size());
    report.Json.insert(QStringLiteral("values"), values);
    // Unread values do not stop the report: the file is already written, and the command ends with
    // ecPartial and lists them.
    if (!content.Unread.isEmpty()) {
        report.Json.insert(QStringLiteral("unread"), QJsonArray::fromStringList(content.Unread));
        report.Lines << QStringLiteral("%1 value(s) could not be read; the report marks them: %2")
                            .arg(content.Unread.size())
                            .arg(content.Unread.join(QStringLiteral(", ")));
        report.Fail(ecPartial, QStringLiteral("The meter did not answer every read"));
    }
    return report;
}

} // namespace ReportCommands
