/*
 * Turns the command line into one checked TFlowctlOptions. Parse first sorts the arguments into
 * valued options, flags and command words, then converts the values and checks their ranges; the
 * tool comes first, because the baud rates, defaults and saved devices depend on it, and
 * parseConnection fills the connection from that. Refusals go through usage(), an EFlowctl with
 * the usage code, so a caller gets complete options or none. WantsHelp, WantsVersion and
 * CommandWords look at the raw arguments without refusing anything, and so also serve a command
 * line that Parse rejects.
 */
#include "FlowctlOptions.h"

#include "Report.h"
#include "link/MyCommunicationClass.h"
#include "operations/DeviceList.h"

#include <QHash>
#include <cmath>

namespace {

// Options that take a value, and those that do not.
const QStringList ValueOptions = {
    QStringLiteral("tool"),     QStringLiteral("port"),          QStringLiteral("com"),
    QStringLiteral("tcp"),      QStringLiteral("baud"),          QStringLiteral("parity"),
    QStringLiteral("slave"),    QStringLiteral("timeout"),       QStringLiteral("device"),
    QStringLiteral("level"),    QStringLiteral("password-file"), QStringLiteral("retries"),
    QStringLiteral("day"),      QStringLiteral("month"),         QStringLiteral("csv"),
    QStringLiteral("interval"), QStringLiteral("count"),         QStringLiteral("serial-number"),
    QStringLiteral("slaves"),   QStringLiteral("floor"),         QStringLiteral("trace"),
    QStringLiteral("since"),    QStringLiteral("technician"),    QStringLiteral("site")};
// Names stand without their dashes. Parse refuses a name that is in neither list, so a new option
// must be entered here as well as read below; one that takes a value belongs in ValueOptions, or
// its value would be counted as a command word.
const QStringList FlagOptions = {QStringLiteral("demo"), QStringLiteral("json"), QStringLiteral("raw"),
                                 QStringLiteral("now"), QStringLiteral("all")};

// noreturn lets functions such as toolOf and baudCodeOf end in a call to this without a return
// value, so it must keep throwing on every path.
[[noreturn]] void usage(const QString &message)
{
    throw EFlowctl(ecUsage, message);
}

// The range applies only to a value that was given; the fallback is returned as it is and may lie
// outside. --day uses that: 1 to 31 are accepted, 0 comes back when it is absent, and "--day 0" is
// refused. Text that is not wholly a number, such as "12x" or an empty value, fails too.
int integerOption(const QHash<QString, QString> &values, const QString &name, int low, int high, int fallback)
{
    if (!values.contains(name))
        return fallback;
    bool ok = false;
    const int value = values.value(name).toInt(&ok);
    if (!ok || value < low || value > high)
        usage(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                  .arg(name)
                  .arg(low)
                  .arg(high)
                  .arg(values.value(name)));
    return value;
}

TToolKind toolOf(const QString &name)
{
    for (const TToolKind tool : {TToolKind::Korvel, TToolKind::Varnex, TToolKind::Lunor}) {
        if (name.compare(ToolName(tool), Qt::CaseInsensitive) == 0)
            return tool;
    }
    usage(QStringLiteral("--tool is korvel, varnex or lunor, not \"%1\"").arg(name));
}

// The comparison is by text, so "09600" does not match "9600", and what is returned is the code of
// the choice, not the rate. The names passed over are collected for the message, which therefore
// lists the rates of the very list in use.
uint8_t baudCodeOf(const QString &text, const QList<TBaudChoice> &choices)
{
    QStringList known;
    for (const TBaudChoice &choice : choices) {
        if (choice.Text == text.trimmed())
            return choice.Code;
        known << choice.Text;
    }
    usage(QStringLiteral("--baud is one of %1, not \"%2\"").arg(known.join(QStringLiteral(", ")), text));
}

// The parity names, in the order of the parity list.
const QStringList ParityNames = {QStringLiteral("even"), QStringLiteral("odd"), QStringLiteral("none2"),
                                 QStringLiteral("none")};

// The result is a position in ParityNames, handed to ApplyParity in place of the saved default:
// "none2" gives 2 and "none" gives 3. The order in the message differs and has no effect; the
// order of the list does.
int parityIndexOf(const QString &text)
{
    const int index = int(ParityNames.indexOf(text.toLower()));
    if (index < 0)
        usage(QStringLiteral("--parity is even, odd, none or none2 (two stop bits), not \"%1\"").arg(text));
    return index;
}

// Levels count from 1 in the order of the names: user 1, service 2, factory 3, authorize 4. A name
// inserted in the middle would renumber those after it.
int accessLevelOf(const QString &text)
{
    static const QStringList names = {QStringLiteral("user"), QStringLiteral("service"),
                                      QStringLiteral("factory"), QStringLiteral("authorize")};
    const int index = int(names.indexOf(text.toLower()));
    if (index < 0)
        usage(QStringLiteral("--level is user, service, factory or authorize, not \"%1\"").arg(text));
    return index + 1;
}

// The connection chosen by exactly one of --demo, --port, --com, --tcp and --device.
void parseConnection(const QHash<QString, QString> &values, const QSet<QString> &flags,
                     TFlowctlOptions &options)
{
    // --demo is not among these kinds: it is enough as a connection when none of them is given,
    // and beside one of them it replaces the protocol at the end.
    const QStringList kinds = {QStringLiteral("port"), QStringLiteral("com"), QStringLiteral("tcp"),
                               QStringLiteral("device")};
    QStringList given;
    for (const QString &kind : kinds) {
        if (values.contains(kind))
            given << QStringLiteral("--") + kind;
    }
    const bool demo = flags.contains(QStringLiteral("demo"));
    if (given.size() > 1)
        usage(QStringLiteral("choose one connection, not %1").arg(given.join(QStringLiteral(" and "))));
    if (given.isEmpty() && !demo)
        usage(QStringLiteral(
            "no connection: give --demo, --port DEVICE, --com N, --tcp HOST:PORT or --device NAME"));

    const TToolKind tool = options.Tool;
    TConnectionSettings &s = options.Connection;
    if (values.contains(QStringLiteral("device"))) {
        const QString name = values.value(QStringLiteral("device"));
        // A saved device brings its settings as a whole: --baud, --parity and --slave are not read
        // on this path, while --timeout below still overrides the saved value.
        const std::optional<TConnectionSettings> saved = DeviceList::Settings(tool, name);
        if (!saved) {
            const QStringList closest = DeviceList::Closest(DeviceList::Names(tool), name, 5);
            // All three texts go in through one arg() call, which fills the places in a single
            // pass; with chained calls a device name containing "%2" would itself be filled in.
            usage(
                QStringLiteral("no device \"%1\" in %2%3")
                    .arg(name, DeviceList::FilePath(tool),
                         closest.isEmpty()
                             ? QString()
                             : QStringLiteral(" (the closest: %1)").arg(closest.join(QStringLiteral(", ")))));
        }
        s = *saved;
    } else if (values.contains(QStringLiteral("tcp"))) {
        const QString endpoint = values.value(QStringLiteral("tcp"));
        // The last colon separates the port, so a host may contain colons itself. In "gateway:502"
        // it is at 7: the port is 502 and the host the first 7 characters. A missing colon (-1) or
        // an empty host (0) leaves ok false and ends in the usage message.
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? endpoint.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            usage(QStringLiteral("--tcp takes HOST:PORT, not \"%1\"").arg(endpoint));
        s.Protocol = pkModbusTcp;
        s.HostAddress = endpoint.left(colon);
        s.HostPort = port;
        s.Address = integerOption(values, QStringLiteral("slave"), 1, 247, 1);
        // The gateway has its own list of rates and its own defaults, apart from those of the
        // tool's serial port, so a rate accepted with --port can be refused here.
        s.BaudCode = values.contains(QStringLiteral("baud"))
                         ? baudCodeOf(values.value(QStringLiteral("baud")), DeviceList::GatewayBaudRates())
                         : DeviceList::BaudCode(DeviceList::GatewayBaudRates(),
                                                DeviceList::DefaultValue(tool, DeviceList::kGPRSModbusBaudRate).toInt());
        DeviceList::ApplyParity(values.contains(QStringLiteral("parity"))
                                    ? parityIndexOf(values.value(QStringLiteral("parity")))
                                    : DeviceList::DefaultValue(tool, DeviceList::kGPRSModbusParity).toInt(),
                                s);
        s.TimeoutMs = 3000;
    } else if (!given.isEmpty()) {
        if (values.contains(QStringLiteral("port"))) {
            options.PortDevice = values.value(QStringLiteral("port"));
            if (options.PortDevice.isEmpty())
                usage(QStringLiteral("--port needs a device, such as /dev/ttyUSB0"));
            s.ComPort = 0;
        } else {
            s.ComPort = integerOption(values, QStringLiteral("com"), 1, 255, 1);
        }
        s.TimeoutMs = 1000;
        if (values.contains(QStringLiteral("serial-number"))) {
            if (tool != TToolKind::Lunor)
                usage(QStringLiteral("--serial-number is for Lunor meters on their own protocol"));
            s.Protocol = pkLunorSerial;
            // The address holds the serial number here, hence the range far beyond the 247 of
            // Modbus. The baud code is fixed on this path, and --baud, --parity and --slave are
            // not read.
            s.Address = integerOption(values, QStringLiteral("serial-number"), 0, 9999999, 1);
            s.BaudCode = 6;
        } else {
            s.Protocol = pkModbusRtu;
            s.Address = integerOption(values, QStringLiteral("slave"), 1, 247, 1);
            const QList<TBaudChoice> rates = DeviceList::ModbusBaudRates(tool);
            s.BaudCode = values.contains(QStringLiteral("baud"))
                             ? baudCodeOf(values.value(QStringLiteral("baud")), rates)
                             : DeviceList::BaudCode(rates, DeviceList::DefaultValue(tool, DeviceList::kModbusBaudRate).toInt());
            DeviceList::ApplyParity(values.contains(QStringLiteral("parity"))
                                        ? parityIndexOf(values.value(QStringLiteral("parity")))
                                        : DeviceList::DefaultValue(tool, DeviceList::kModbusParity).toInt(),
                                    s);
        }
    }
    // Comes after the branches so that it overrides whatever protocol they set; a time-out they
    // set is kept, and only one still at zero gets a value.
    if (demo) {
        s.Protocol = pkDemo;
        if (s.TimeoutMs == 0)
            s.TimeoutMs = 1000;
    }
    // The time-out chosen above is the fallback, so --timeout wins over the saved device's and the
    // defaults of each path. The limits of 20 to 600000 bind the option, not a saved value.
    s.TimeoutMs = integerOption(values, QStringLiteral("timeout"), 20, 600000, s.TimeoutMs);
}

} // namespace

namespace FlowctlOptions {

// "-h" must be caught here, since Parse takes an argument with a single dash as a command word. An
// empty command line also counts as a wish for help.
bool WantsHelp(const QStringList &arguments)
{
    return arguments.isEmpty() || arguments.contains(QStringLiteral("--help")) ||
           arguments.contains(QStringLiteral("-h"));
}

bool WantsVersion(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--version"));
}

// A lenient reading for the report of a failed Parse: unknown options are dropped. It has to skip
// the same values as Parse: in "--port X get" the X is passed over, while "port=X" is not in
// ValueOptions, so the word after it is kept.
QStringList CommandWords(const QStringList &arguments)
{
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QStringLiteral("--")))
            words << argument;
        else if (ValueOptions.contains(argument.mid(2)))
            ++i;
    }
    return words;
}

TFlowctlOptions Parse(const QStringList &arguments)
{
    QHash<QString, QString> values;
    QSet<QString> flags;
    TFlowctlOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Only two dashes mark an option, so a negative number stays a command word and "set KEY
        // -5" works as typed. Options may stand before, between or after the words.
        if (!argument.startsWith(QStringLiteral("--"))) {
            options.Command << argument;
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> value;
        // The cut is at the first equals sign, so the value may contain more: "--csv=a=b.csv"
        // gives "a=b.csv". The optional keeps "--csv=" (an empty value) apart from "--csv" (the
        // value follows).
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        // Tested after the cut so that "--password=X" is caught too; the message does not repeat
        // the value.
        if (name == QStringLiteral("password"))
            usage(QStringLiteral(
                "passwords are never taken from the command line, where other users can read them: "
                "use FLOWCTL_PASSWORD, --password-file FILE or the prompt"));
        if (FlagOptions.contains(name)) {
            if (value)
                usage(QStringLiteral("--%1 takes no value").arg(name));
            flags << name;
        } else if (ValueOptions.contains(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    usage(QStringLiteral("--%1 needs a value").arg(name));
                value = arguments.at(++i);
            }
            // A value given twice is refused rather than letting one win silently; a repeated flag
            // changes nothing, as flags are a set.
            if (values.contains(name))
                usage(QStringLiteral("--%1 is given twice").arg(name));
            values.insert(name, *value);
        } else {
            usage(QStringLiteral("unknown option --%1 (see flowctl --help)").arg(name));
        }
    }

    if (!values.contains(QStringLiteral("tool")))
        usage(QStringLiteral("--tool korvel|varnex|lunor is needed"));
    options.Tool = toolOf(values.value(QStringLiteral("tool")));
    if (options.Command.isEmpty())
        usage(QStringLiteral("no command (see flowctl --help)"));
    // The port list needs no meter.
    if (options.Command.first() != QLatin1String("ports"))
        parseConnection(values, flags, options);
    // After parseConnection a given value and a default look alike, so whether the user chose one
    // of these is noted apart.
    options.SettingsGiven = values.contains(QStringLiteral("slave")) || values.contains(QStringLiteral("baud")) ||
                            values.contains(QStringLiteral("parity")) || values.contains(QStringLiteral("serial-number"));
    options.FindAll = flags.contains(QStringLiteral("all"));
    options.FloorMs = integerOption(values, QStringLiteral("floor"), 0, 60000, options.FloorMs);
    // value() returns an empty string for an absent option, so here and for the other text options
    // "not given" and "given empty" are the same to code that tests isEmpty().
    options.Trace = values.value(QStringLiteral("trace"));
    if (values.contains(QStringLiteral("slaves"))) {
        // A single number is a range of one: "5" gives 5 to 5. "1-20" gives two parts; "1-" and
        // "-5" leave an empty part that fails to convert, and "1-2-3" has one part too many. First
        // at least 1, last at most 247 and first not above last together keep both in range.
        const QStringList range = values.value(QStringLiteral("slaves")).split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        options.FirstSlave = range.value(0).toInt(&firstOk);
        options.LastSlave = range.size() == 2 ? range.value(1).toInt(&lastOk) : options.FirstSlave;
        if (!firstOk || (range.size() == 2 && !lastOk) || range.size() > 2 || options.FirstSlave < 1 ||
            options.LastSlave > 247 || options.FirstSlave > options.LastSlave)
            usage(QStringLiteral("--slaves takes FIRST-LAST from 1 to 247, not \"%1\"")
                      .arg(values.value(QStringLiteral("slaves"))));
    }

    if (values.contains(QStringLiteral("since"))) {
        const QString text = values.value(QStringLiteral("since"));
        QDateTime since = QDateTime::fromString(text, Qt::ISODate);
        if (!since.isValid())
            since = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        if (!since.isValid())
            usage(QStringLiteral(
                      "--since takes a date (yyyy-mm-dd) or a date and time (yyyy-mm-ddThh:mm), not \"%1\"")
                      .arg(text));
        // Text without an offset is local time, and toUTC keeps the moment: two hours ahead of
        // UTC, midnight becomes 22:00 of the day before.
        options.Since = since.toUTC();
    }
    options.Technician = values.value(QStringLiteral("technician"));
    options.Site = values.value(QStringLiteral("site"));
    options.Json = flags.contains(QStringLiteral("json"));
    options.Raw = flags.contains(QStringLiteral("raw"));
    options.Now = flags.contains(QStringLiteral("now"));
    if (values.contains(QStringLiteral("level")))
        options.Level = accessLevelOf(values.value(QStringLiteral("level")));
    options.PasswordFile = values.value(QStringLiteral("password-file"));
    options.Retries = integerOption(values, QStringLiteral("retries"), 0, 100, options.Retries);
    // Zero stands for "not given" in both and makes Statistics use today's part.
    options.Day = integerOption(values, QStringLiteral("day"), 1, 31, 0);
    options.Month = integerOption(values, QStringLiteral("month"), 1, 12, 0);
    options.Csv = values.value(QStringLiteral("csv"));
    options.Count = integerOption(values, QStringLiteral("count"), 0, 1000000000, 0);
    if (values.contains(QStringLiteral("interval"))) {
        bool ok = false;
        options.IntervalSeconds = values.value(QStringLiteral("interval")).toDouble(&ok);
        if (!ok || !std::isfinite(options.IntervalSeconds) || options.IntervalSeconds < 0.05 ||
            options.IntervalSeconds > 86400)
            usage(QStringLiteral("--interval takes seconds from 0.05 to 86400, not \"%1\"")
                      .arg(values.value(QStringLiteral("interval"))));
    }
    return options;
}

// The limits, defaults and exit codes in this text are typed in, not taken from the code, so a
// change to the option lists, an integerOption range or a baud or parity default has to be made
// here as well.
QString HelpText()
{
    return QStringLiteral(
        R"(Usage: flowctl --tool korvel|varnex|lunor CONNECTION [OPTIONS] COMMAND [ARGUMENTS]

Service work on one flowmeter without a window, with the operations of the Korvel, Varnex and
Lunor tools and their file formats.

Connection (one of):
  --demo                   the simulated meter of the tool's demo mode
  --port DEVICE            a serial port by its device, such as /dev/ttyUSB0
  --com N                  a serial port by its COM number, mapped as in the tools
  --tcp HOST:PORT          a Modbus TCP gateway
  --device NAME            a device saved in the tool's start dialog (Devices.ini)
Serial and TCP settings:
  --baud RATE              Korvel 9600..115200, Varnex, Lunor and TCP 4800..38400 (default 9600; TCP 19200)
  --parity P               even, odd, none (one stop bit) or none2 (two stop bits)
                           (default Varnex and Lunor even, Korvel none; TCP none)
  --slave N                Modbus slave address, 1..247 (default 1)
  --serial-number N        Lunor: the meter's serial number; selects Lunor's own serial protocol
  --timeout MS             answer time-out in milliseconds (default 1000, TCP 3000)
Passwords (never on the command line):
  --level L                open the access level user, service, factory or authorize first;
                           commands that change the meter open the level they need anyway
                           (set: the parameter's password folder, backup: user, clock: the
                           clock's, calibration load and firmware update: factory).
                           The password comes from FLOWCTL_PASSWORD, else the file of
                           --password-file FILE (its first line), else a prompt on the terminal
Output:
  --json                   one JSON object per command with "exitCode" (live: one object per
                           poll and line; the exit status tells how it ended)
  --retries N              send a request N more times before giving up on it (default 2: the
                           protocol's three tries); no answer costs (N + 1) time-outs
  --trace FILE             every frame and event of the link, a line each, as the tools'
                           communication log shows them (passwords masked)

Commands:
  identify                         firmware, serial number, software version, protocol
  keys                             the parameters of the meter's structure: key, name, kind,
                                   access, level, unit, limits and digits (reads nothing)
  get KEY...                       parameters by key, in the units the service window shows
                                   (--raw: the meter's integers); each value of a four-value
                                   parameter has its own key
  set KEY VALUE                    write one parameter, checked against its limits and digits first
                                   (and a four-value parameter's pairs against their order)
  backup save FILE                 the meter's user parameters to a backup file
  backup restore FILE              a backup file into the meter (the meter's values are saved
                                   to an automatic backup first, everything is read back)
  backup compare FILE              the differences between a backup file and the meter
  datalogger export FILE           Korvel: the datalogger as a CSV file
  statistics LEVEL --csv FILE      Lunor: month, day, hour or 5min statistics as a CSV file
                                   [--day D] [--month M] (default: the computer's today)
  clock get                        the meter's time and date
  clock set --now | TIME DATE      set the clock (TIME hh:mm:ss, DATE dd.mm.yyyy)
  calibration save FILE            the meter's calibration to a calibration data file
  calibration load FILE            a calibration data file into the meter (saved first)
  firmware update PACKAGE          Korvel: load a firmware package (.qzt) into the meter
  live [--interval S] [--count N]  one line of live values per poll until interrupted
  report FILE [--technician NAME] [--site TEXT]
                                   the service report for the customer as a PDF: identification,
                                   every parameter the open levels can read, the calibration
                                   points, this command's changes, lines to sign (exit 6 when a
                                   value could not be read; the report marks it)
  journal [--since DATE]           what was changed on the meter, from its service journal in the
                                   tool's per-user folder (every change of the windows and of
                                   flowctl goes there: parameters, restores, calibration, clock,
                                   modem settings, firmware, commands; passwords never)
  ports                            the system's serial ports and the COM numbers mapped to them
                                   (no connection needed)
  scan [--slaves A-B] [--all] [--floor MS]
                                   find the meters on the port or gateway: the given settings,
                                   the saved devices', slave 1 on every baud and parity, then
                                   every slave ID; each try waits the wire time of its request
                                   and answer plus MS (default 20, for USB adapters); stops at
                                   the first meter unless --all. It only reads.

Exit status:
  0 success
  1 the command failed for another reason (a file not written, a value not read back)
  2 usage error: unknown option, command or key, a value out of limits or with too many digits
  3 no answer: the port did not open or the meter did not answer
  4 password: none given where needed, or the meter refused it
  5 invalid file: unreadable, damaged, or made for another firmware
  6 partial: a restore or load stopped part way (the report says which values were written),
    or a datalogger export wrote its file with unread records marked ERROR
  A file the command would write is checked before the meter is asked: exit 1 at once.

Ctrl-C (or SIGTERM) stops a command within the exchange with the meter under way; it still
closes the access levels its password opened (a second Ctrl-C leaves them) and prints its
report. A command whose password may have opened a level closes it again however it ends,
and says so ("levelsLeftOpen" in JSON) where the meter did not answer.
)");
}

} // namespace FlowctlOptions
