/*
 * Gathers a command's result as text lines and JSON side by side, then prints one of the two
 * forms.
 */
#include "Report.h"

#include <QJsonDocument>
#include <cstdio>

// A repeated key replaces the JSON value but still adds another line.
void TReport::Add(const QString &key, const QJsonValue &value, const QString &line)
{
    Json.insert(key, value);
    Lines << line;
}

// A later call replaces the code and message of an earlier one.
void TReport::Fail(TExitCode code, const QString &message)
{
    Code = code;
    Error = message;
}

namespace Report {

void Print(const TReport &report, bool json)
{
    if (report.Streamed) {
        if (!report.Error.isEmpty())
            std::fprintf(stderr, "flowctl: %s\n", report.Error.toLocal8Bit().constData());
    } else if (json) {
        // Works on a copy because the report is const. The error stays inside the object, so
        // standard error gets nothing in this form.
        QJsonObject object = report.Json;
        object.insert(QStringLiteral("exitCode"), int(report.Code));
        if (!report.Error.isEmpty())
            object.insert(QStringLiteral("error"), report.Error);
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    } else {
        for (const QString &line : report.Lines)
            std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
        if (!report.Error.isEmpty())
            std::fprintf(stderr, "flowctl: %s\n", report.Error.toLocal8Bit().constData());
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

TReport Failure(TExitCode code, const QString &message)
{
    TReport report;
    report.Fail(code, message);
    return report;
}

} // namespace Report
