/*
 * Carries out the text commands that change or query the running simulator. Run splits a line at
 * blanks and tries the commands common to both kinds of meter, then passes the rest to
 * lunorCommand or modbusCommand, depending on which meter the target has. Those two return no
 * value for a line they do not recognise, and Run turns that into one general error. Arguments are
 * parsed into local variables first, so a command with a parse error does not change the target.
 */
#include "Commands.h"

#include "LunorMeter.h"
#include "MeterModel.h"
#include "ValuesFile.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace {

// An empty result means "not my command" and differs from an error text. A wrong number of words
// or an unknown address also ends there, so the user reads "not a command".
std::optional<QString> lunorCommand(TLunorMeter &lunor, const QStringList &words)
{
    const QString verb = words.value(0).toLower();
    // Looked up before the verb is known; value(1) yields an empty text when there is no second
    // word. The result matters just for set and get.
    const std::optional<int> address = lunor.AddressOf(words.value(1));
    if (verb == QLatin1String("set") && words.size() == 3 && address) {
        int64_t value = 0;
        if (!ParseValuesInteger(words[2], value))
            return QStringLiteral("error not an integer: ") + words[2];
        // The conversion keeps the low 32 bits: -1 is stored as 0xFFFFFFFF, and get shows it as -1
        // again through its signed conversion.
        lunor.SetParameter(*address, uint32_t(value));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("get") && words.size() == 2 && address)
        return QStringLiteral("ok %1").arg(int32_t(lunor.Parameter(*address)));
    // Without any writes to list, the text would end in a blank after "ok"; trimmed removes it.
    if (verb == QLatin1String("calibration") && words.size() == 1)
        return QStringLiteral("ok %1").arg(lunor.CalibrationWrites()).trimmed();
    if (verb == QLatin1String("stream") && words.size() == 1)
        return QStringLiteral("ok %1").arg(lunor.StreamKind());
    return std::nullopt;
}

// Takes the split words for verbs and numbers, and the whole line for a path or value that may
// contain blanks.
std::optional<QString> modbusCommand(TCommandTarget &target, TMeterModel &model, const QStringList &words,
                                     const QString &line)
{
    const QString verb = words.value(0).toLower();
    bool ok = false;
    const int address = words.value(1).toInt(&ok);
    // A value covers two registers, so the last register cannot be a start address: with 100
    // registers the highest valid address is 98. Only set and get look at this flag.
    const bool validAddress = ok && address >= 0 && address < model.Mapping()->nb_registers - 1;
    if (verb == QLatin1String("boot") && words.size() == 2) {
        TBootFault fault;
        const QString error = ParseBootFault(words[1], fault);
        if (!error.isEmpty())
            return QStringLiteral("error ") + error;
        // Reached with a complete fault only, since the parser's error returns before it.
        target.AddBootFault(fault);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("boot-fault-rate") && words.size() == 2) {
        TBootFaultRate rate;
        if (const QString error = ParseBootFaultRate(words[1], rate); !error.isEmpty())
            return QStringLiteral("error ") + error;
        target.SetBootFaultRate(rate);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("image") && words.size() >= 2) {
        const QByteArray image = target.LastImage();
        // The target hands out an image only when it was received completely, so an aborted
        // transfer alone also ends here.
        if (image.isEmpty())
            return QStringLiteral("error no image received");
        // Everything after the verb, so a path with blanks stays whole: "image my files/a.bin"
        // stores to "my files/a.bin".
        const QString path = line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
        if (!StoreImage(path, image))
            return QStringLiteral("error cannot write ") + path;
        return QStringLiteral("ok %1").arg(image.size());
    }
    if (verb == QLatin1String("mode") && words.size() == 1)
        return target.BootLoaderRuns() ? QStringLiteral("ok boot") : QStringLiteral("ok modbus");
    // At least three words and not exactly three, because a text value may contain blanks: "set 10
    // a b" stores "a b".
    if (verb == QLatin1String("set") && words.size() >= 3 && validAddress) {
        // The value is the rest of the line, blanks included.
        const QString value = line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty);
        model.SetEntry(address, value);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("get") && words.size() == 2 && validAddress) {
        // Called before the value is read, so that whatever it updates in the model already shows
        // in the reply.
        model.BeforeRequest();
        return QStringLiteral("ok %1").arg(int32_t(model.Value(address)));
    }
    if (verb == QLatin1String("drop") && words.size() == 1) {
        target.DropTcpConnections();
        return QStringLiteral("ok");
    }
    return std::nullopt;
}

} // namespace

namespace SimulatorCommands {

// Verbs are compared in lower case, arguments are passed on as typed. A blank line gives an empty
// verb, matches nothing and is answered with the general error.
QString Run(TCommandTarget &target, const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0).toLower();
    // Null for a Modbus meter. Model() is dereferenced only in that case, because the target has
    // one of the two.
    TLunorMeter *lunor = target.Lunor();
    // Exactly two words, so a rule must be written without blanks inside.
    if (verb == QLatin1String("fault") && words.size() == 2) {
        TFaultRule rule;
        const QString error = ParseFaultRule(words[1], rule);
        if (!error.isEmpty())
            return QStringLiteral("error ") + error;
        target.AddFault(rule);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("clear") && words.size() == 1) {
        target.ClearFaults();
        return QStringLiteral("ok");
    }
    // The T between date and time keeps the argument one word; with a blank instead, the line
    // would have three words and not match.
    if (verb == QLatin1String("clock") && words.size() == 2) {
        const QDateTime clock = QDateTime::fromString(words[1], Qt::ISODate);
        if (!clock.isValid())
            return QStringLiteral("error not a date and time: ") + words[1];
        if (lunor)
            lunor->SetClock(clock);
        else
            target.Model()->SetClock(clock);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("page") && words.size() == 2) {
        bool ok = false;
        const int page = words[1].toInt(&ok);
        // The flag is needed besides the range, because toInt returns 0 for a text that is no
        // number, and 0 is a valid page.
        if (!ok || page < 0 || page > 0xFFFF)
            return QStringLiteral("error no page ") + words[1];
        const QByteArray bytes = lunor ? lunor->Page(page) : target.Model()->Page(page);
        return QStringLiteral("ok ") + QString::fromLatin1(bytes.toHex());
    }
    if (verb == QLatin1String("fault-rate") && words.size() == 2) {
        double percent = 0;
        std::vector<TFaultRule> kinds;
        // A line with just a percentage leaves the list of kinds empty, and it goes to the target
        // like that.
        if (const QString error = ParseFaultRate(words[1], percent, kinds); !error.isEmpty())
            return QStringLiteral("error ") + error;
        target.SetFaultRate(percent, std::move(kinds));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("faults") && words.size() == 1)
        return QStringLiteral("ok %1").arg(target.FaultsDrawn());
    if (verb == QLatin1String("requests") && words.size() == 1)
        return QStringLiteral("ok %1").arg(target.Requests());
    if (verb == QLatin1String("pending") && words.size() == 1)
        return QStringLiteral("ok %1").arg(target.PendingAnswers());
    // The reply is returned after Quit, so Quit must leave the caller able to finish this line.
    if (verb == QLatin1String("quit") && words.size() == 1) {
        target.Quit();
        return QStringLiteral("ok");
    }
    // The meter's own commands come last, so a verb handled above cannot be given another meaning
    // for one kind of meter.
    const std::optional<QString> reply =
        lunor ? lunorCommand(*lunor, words) : modbusCommand(target, *target.Model(), words, line);
    return reply ? *reply : QStringLiteral("error not a command: ") + line;
}

// Nothing ties this text to the code: a verb added to or changed in Run, lunorCommand or
// modbusCommand has to be entered here by hand.
QString Help()
{
    return QStringLiteral(
        "Commands on the standard input, one per line (each answered with \"ok\", \"ok VALUE\" or\n"
        "\"error TEXT\"; the end of the input ends the simulator unless --no-commands):\n"
        "  fault RULE          add a fault rule (see --fault)\n"
        "  clear               remove every fault, random ones too\n"
        "  fault-rate RATE     let a share of the answers meet random faults (see --fault-rate)\n"
        "  boot-fault-rate RATE  the same for the boot loader's blocks (see --boot-fault-rate)\n"
        "  faults              how many random faults answers have met so far\n"
        "  set ADDRESS VALUE   an integer or a text, as in the values file; on a Lunor meter ADDRESS\n"
        "                      is a byte address or a key of the address map, VALUE an integer\n"
        "  get ADDRESS         the 32-bit value at a register or Lunor parameter (signed)\n"
        "  clock DATETIME      set the meter clock (yyyy-MM-ddTHH:mm:ss)\n"
        "  page N              the 252 bytes of statistics page N as the meter holds them now (hex)\n"
        "  requests            how many requests for this meter it has taken so far\n"
        "  pending             how many answers are due but not yet sent (a slow gateway's backlog)\n"
        "  drop                close every TCP connection\n"
        "  boot RULE           add a boot loader fault (see --boot-fault)\n"
        "  image PATH          store the last image the boot loader received; answers its size\n"
        "  mode                \"modbus\" or \"boot\" (the serial line's boot loader runs)\n"
        "  calibration         Lunor: the calibration writes so far, the last of each index, as\n"
        "                      INDEX=VALUE (points 1..3) or INDEX=VALUE,MEASURED (pairs 4..6)\n"
        "  stream              Lunor: the total kind the meter streams online frames for (0: none)\n"
        "  quit                end the simulator");
}

} // namespace SimulatorCommands
