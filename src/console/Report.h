#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What flowctl tells its caller: the exit status, documented in --help and the README.
enum TExitCode : int
{
    ecSuccess = 0,
    ecFailure = 1,         // the command did not do what was asked, for another reason below
    ecUsage = 2,           // the command line is wrong: an unknown option, command or key, a bad value
    ecNoAnswer = 3,        // the port did not open or the meter did not answer
    ecPasswordRefused = 4, // no password was given where one is needed, or the meter refused it
    ecInvalidFile = 5,     // a file that cannot be read or does not fit the meter
    ecPartial = 6,         // a restore or load stopped part way (some values were written), or a
                           // datalogger file holds records that could not be read
};

// A failure that ends a command with its exit status and message.
class EFlowctl
{
public:
    EFlowctl(TExitCode code, const QString &message) : Code(code), Message(message) {}
    TExitCode Code;
    QString Message;
};

// The result of one command: the lines a person reads and the object a script reads (--json).
struct TReport
{
    TExitCode Code = ecSuccess;
    QString Error; // why the command failed, with Code
    QStringList Lines;
    QJsonObject Json;
    // The command printed its results as they came (live): only an error is left to print.
    bool Streamed = false;

    // A line of the text output and the same fact in the JSON object.
    void Add(const QString &key, const QJsonValue &value, const QString &line);
    // Ends the report with a failure; what it holds so far is kept.
    void Fail(TExitCode code, const QString &message);
};

namespace Report {

// Writes the report to standard output: its JSON object as one line (with "exitCode" and any
// "error"), or its lines, the error then going to standard error.
void Print(const TReport &report, bool json);
// A report for a failure.
TReport Failure(TExitCode code, const QString &message);

} // namespace Report
