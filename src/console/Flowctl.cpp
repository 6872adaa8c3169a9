/*
 * Runs one flowctl command from its arguments to its exit status. Parsing gives the options,
 * commandOf turns the command words into a callable and checks the output file, and only then is a
 * TMeterSession made for the callable to run on. Its result or a caught error becomes one TReport,
 * which is printed last and whose code is returned. The order matters: usage errors and unwritable
 * files must show up before the meter is involved, and the access levels are closed while the
 * session still exists.
 */
#include "Flowctl.h"

#include "BackupCommands.h"
#include "CalibrationCommands.h"
#include "ClockCommands.h"
#include "ConsoleDialogs.h"
#include "DownloadCommands.h"
#include "FlowctlOptions.h"
#include "Interrupt.h"
#include "JournalCommands.h"
#include "MeterCommands.h"
#include "MeterSession.h"
#include "ParameterCommands.h"
#include "PortCommands.h"
#include "ReportCommands.h"
#include "Trace.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "operations/AtomicFile.h"

#include <cstdio>
#include <optional>

namespace {

// The command's words after its name: exactly count of them.
QStringList operands(const QStringList &command, int first, int count, const QString &form)
{
    // mid past the end gives an empty list, so a command with too few words fails the count like
    // one with too many: "backup" alone leaves 0 words where 1 is expected.
    const QStringList rest = command.mid(first);
    if (rest.size() != count)
        throw EFlowctl(ecUsage, QStringLiteral("usage: %1").arg(form));
    return rest;
}

// A file the command will write, checked before any port is opened: a download or a backup can take
// minutes, and a destination that cannot be written must not cost them.
QString destination(const QString &path)
{
    if (const QString error = CheckFileWritable(path); !error.isEmpty())
        throw EFlowctl(ecFailure, error);
    return path;
}

// The command checked against the tool before anything is opened.
using TRun = std::function<TReport(TMeterSession &)>;

// Returns the command as a callable to run later on a session, or an empty one for ports and scan,
// which RunFlowctl handles itself. The lambdas hold copies of their words, because they run after
// the locals here are gone.
TRun commandOf(const TFlowctlOptions &options)
{
    const QStringList &command = options.Command;
    // value() yields an empty string past the end, so a one-word command has an empty sub and no
    // index needs a check.
    const QString name = command.value(0);
    const QString sub = command.value(1);
    if (name == QStringLiteral("identify")) {
        operands(command, 1, 0, QStringLiteral("identify"));
        return ParameterCommands::Identify;
    }
    if (name == QStringLiteral("keys")) {
        operands(command, 1, 0, QStringLiteral("keys"));
        return ParameterCommands::Keys;
    }
    if (name == QStringLiteral("get")) {
        const QStringList keys = command.mid(1);
        if (keys.isEmpty())
            throw EFlowctl(ecUsage, QStringLiteral("usage: get KEY..."));
        return [keys](TMeterSession &session) { return ParameterCommands::Get(session, keys); };
    }
    if (name == QStringLiteral("set")) {
        const QStringList args = operands(command, 1, 2, QStringLiteral("set KEY VALUE"));
        return [args](TMeterSession &session) {
            return ParameterCommands::Set(session, args.at(0), args.at(1));
        };
    }
    if (name == QStringLiteral("backup")) {
        const QString file =
            operands(command, 2, 1, QStringLiteral("backup save|restore|compare FILE")).at(0);
        // The capture calls destination while the callable is being built, not when it runs; that
        // is what puts the check ahead of the session. Restore and compare get their path without
        // this check.
        if (sub == QStringLiteral("save"))
            return [file = destination(file)](TMeterSession &session) {
                return BackupCommands::Save(session, file);
            };
        if (sub == QStringLiteral("restore"))
            return [file](TMeterSession &session) { return BackupCommands::Restore(session, file); };
        if (sub == QStringLiteral("compare"))
            return [file](TMeterSession &session) { return BackupCommands::Compare(session, file); };
        throw EFlowctl(ecUsage, QStringLiteral("usage: backup save|restore|compare FILE"));
    }
    if (name == QStringLiteral("datalogger")) {
        const QString file = operands(command, 2, 1, QStringLiteral("datalogger export FILE")).at(0);
        if (sub != QStringLiteral("export"))
            throw EFlowctl(ecUsage, QStringLiteral("usage: datalogger export FILE"));
        return [file = destination(file)](TMeterSession &session) {
            return DownloadCommands::DataloggerExport(session, file);
        };
    }
    if (name == QStringLiteral("statistics")) {
        const QString level =
            operands(command, 1, 1, QStringLiteral("statistics month|day|hour|5min [--csv FILE]")).at(0);
        // Only the check is wanted here; Statistics takes the path from the session's options
        // itself.
        if (!options.Csv.isEmpty())
            destination(options.Csv);
        return [level](TMeterSession &session) { return DownloadCommands::Statistics(session, level); };
    }
    if (name == QStringLiteral("clock")) {
        if (sub == QStringLiteral("get")) {
            operands(command, 2, 0, QStringLiteral("clock get"));
            return ClockCommands::Get;
        }
        if (sub == QStringLiteral("set")) {
            // The words are passed on uncounted, since the form with --now has none and the other
            // has two.
            const QStringList args = command.mid(2);
            return [args](TMeterSession &session) { return ClockCommands::Set(session, args); };
        }
        throw EFlowctl(ecUsage, QStringLiteral("usage: clock get | clock set --now | clock set TIME DATE"));
    }
    if (name == QStringLiteral("calibration")) {
        const QString file = operands(command, 2, 1, QStringLiteral("calibration save|load FILE")).at(0);
        if (sub == QStringLiteral("save"))
            return [file = destination(file)](TMeterSession &session) {
                return CalibrationCommands::Save(session, file);
            };
        if (sub == QStringLiteral("load"))
            return [file](TMeterSession &session) { return CalibrationCommands::Load(session, file); };
        throw EFlowctl(ecUsage, QStringLiteral("usage: calibration save|load FILE"));
    }
    if (name == QStringLiteral("firmware")) {
        const QString package = operands(command, 2, 1, QStringLiteral("firmware update PACKAGE")).at(0);
        if (sub != QStringLiteral("update"))
            throw EFlowctl(ecUsage, QStringLiteral("usage: firmware update PACKAGE"));
        return [package](TMeterSession &session) { return MeterCommands::FirmwareUpdate(session, package); };
    }
    if (name == QStringLiteral("ports") || name == QStringLiteral("scan")) {
        operands(command, 1, 0, name);
        return {};
    }
    if (name == QStringLiteral("report")) {
        const QString file = operands(command, 1, 1, QStringLiteral("report FILE")).at(0);
        return [file = destination(file)](TMeterSession &session) {
            return ReportCommands::ServiceReport(session, file);
        };
    }
    if (name == QStringLiteral("journal")) {
        operands(command, 1, 0, QStringLiteral("journal [--since DATE]"));
        return JournalCommands::Journal;
    }
    if (name == QStringLiteral("live")) {
        operands(command, 1, 0, QStringLiteral("live [--interval S] [--count N]"));
        return MeterCommands::Live;
    }
    throw EFlowctl(ecUsage, QStringLiteral("unknown command \"%1\" (see flowctl --help)").arg(name));
}

// The command's name as the report gives it: "get", "backup save", ...
QString commandName(const QStringList &command)
{
    // Only these names take their second word into the report's name; for the rest it is an
    // operand, so "get KEY" is reported as "get".
    static const QStringList withSubcommand = {QStringLiteral("backup"), QStringLiteral("datalogger"),
                                               QStringLiteral("clock"), QStringLiteral("calibration"),
                                               QStringLiteral("firmware")};
    return withSubcommand.contains(command.value(0)) ? command.mid(0, 2).join(QLatin1Char(' '))
                                                     : command.value(0);
}

// The console dialogs while a command runs.
class TInstalledDialogs
{
public:
    // Install hands back the dialogs that were in place, and the destructor puts them back on
    // every way out, exceptions included.
    explicit TInstalledDialogs(TDialogs &dialogs) : m_previous(Dialogs::Install(&dialogs)) {}
    ~TInstalledDialogs() { Dialogs::Install(m_previous); }
    TInstalledDialogs(const TInstalledDialogs &) = delete;
    TInstalledDialogs &operator=(const TInstalledDialogs &) = delete;

private:
    TDialogs *m_previous;
};

} // namespace

int RunFlowctl(const QStringList &arguments)
{
    // Asked before Parse, so help works without --tool or a command. With no arguments the same
    // text is printed, but the status is that of a usage error.
    if (FlowctlOptions::WantsHelp(arguments)) {
        std::fputs(FlowctlOptions::HelpText().toLocal8Bit().constData(), stdout);
        return arguments.isEmpty() ? ecUsage : ecSuccess;
    }
    if (FlowctlOptions::WantsVersion(arguments)) {
        std::fprintf(stdout, "flowctl %s\n", FileVersionText().toLocal8Bit().constData());
        return ecSuccess;
    }
    // Searched in the raw arguments so that a failure inside Parse is already reported in the
    // wanted format; the parsed flag then replaces it, since the raw search also matches "--json"
    // standing as another option's value.
    bool json = arguments.contains(QStringLiteral("--json"));
    TReport report;
    QString command;
    try {
        const TFlowctlOptions options = FlowctlOptions::Parse(arguments);
        json = options.Json;
        command = commandName(options.Command);
        const TRun run = commandOf(options);
        // Declared before the guard below, so it is destroyed only after the guard has taken it
        // out of use.
        TConsoleDialogs dialogs;
        const TInstalledDialogs installed(dialogs);
        IniFile::SetDamageReporter([](const TIniDamage &damage) {
            std::fprintf(stderr, "flowctl: %s\n", IniFile::DamageText(damage).toLocal8Bit().constData());
        });
        Interrupt::Install();
        // After Ctrl-C a failed read or write is given up at once.
        SetAbortRetryStop(Interrupt::Requested);
        // Declared before the session, so it still exists while the session closes its levels and
        // is destroyed.
        std::optional<TTrace> trace;
        if (!options.Trace.isEmpty())
            trace.emplace(options.Trace);
        // The port list and the scan need no meter session.
        if (!run) {
            report = command == QLatin1String("ports") ? PortCommands::Ports(options) : PortCommands::Scan(options);
            report.Json.insert(QStringLiteral("command"), command);
            Report::Print(report, json);
            return report.Code;
        }
        TMeterSession session(options);
        // The inner handlers turn a failure into a report while the session is alive, so
        // CloseLevels runs after success and failure alike. An error left to the outer handlers
        // would destroy the session first.
        try {
            if (options.Level)
                session.RequireLevel(*options.Level);
            report = run(session);
        } catch (const EFlowctl &error) {
            report = Report::Failure(error.Code, error.Message);
        } catch (const EToolError &error) {
            report = Report::Failure(ecFailure, error.Message());
        }
        // Levels left open add a note only; the exit code stays that of the command.
        if (!session.CloseLevels()) {
            report.Json.insert(QStringLiteral("levelsLeftOpen"), true);
            report.Lines << QStringLiteral(
                "The meter's access levels could not be closed: they stay open until the "
                "meter closes them itself.");
        }
    } catch (const EFlowctl &error) {
        report = Report::Failure(error.Code, error.Message);
        // Empty here means that Parse threw before the name was known; the raw words still give
        // one where there is one.
        if (command.isEmpty())
            command = commandName(FlowctlOptions::CommandWords(arguments));
    } catch (const EToolError &error) {
        report = Report::Failure(ecFailure, error.Message());
    }
    // A command that succeeded despite Ctrl-C keeps its report, and a text that already starts
    // with the word is not given it twice.
    if (Interrupt::Requested() && report.Code != ecSuccess &&
        !report.Error.startsWith(QLatin1String("Interrupted")))
        report.Error = QStringLiteral("Interrupted: ") + report.Error;
    // Every object has the key; null when the command line names none.
    report.Json.insert(QStringLiteral("command"), command.isEmpty() ? QJsonValue() : QJsonValue(command));
    Report::Print(report, json);
    return report.Code;
}
