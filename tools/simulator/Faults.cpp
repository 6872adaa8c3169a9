/*
 * Turns fault texts into rules, chooses the rule that meets a request, and works out what then
 * goes out in place of the plain answer. ParseFaultRule builds the rules; TFaultSet::Take finds
 * the first that fits and counts it down, while TRandomFaults::Draw picks one by chance.
 * PlanAnswer applies at most one fault to a finished answer and returns byte parts with their
 * delays, so sending and waiting are left to the caller. Frames that depend on the protocol come
 * from a TFaultFrames object; the Modbus ones are made here.
 */
#include "Faults.h"

#include "link/ModbusFrame.h"

#include <QRegularExpression>
#include <iterator>

namespace {
// One row for each name a rule may start with. The default argument is used when the text gives
// none, so it has no effect where an argument is required.
struct TKindName
{
    const char *Name;
    TFaultKind Kind;
    bool NeedsArgument;
    int DefaultArgument;
};

// Two names may share a kind, as crc and checksum do. The -1 of wrong-id stands for "no ID given",
// which FromOtherDevice turns into the answer's own address plus 1.
const TKindName kindNames[] = {
    {"silent", TFaultKind::Silent, false, 0},
    {"late", TFaultKind::Late, true, 0},
    {"slow", TFaultKind::Slow, true, 0},
    {"crc", TFaultKind::Crc, false, 0},
    {"checksum", TFaultKind::Crc, false, 0},
    {"noise-before", TFaultKind::NoiseBefore, false, 3},
    {"noise-after", TFaultKind::NoiseAfter, false, 3},
    {"truncate", TFaultKind::Truncate, false, 3},
    {"exception", TFaultKind::Exception, true, 0},
    {"drop", TFaultKind::Drop, false, 0},
    {"wrong-id", TFaultKind::OtherId, false, -1},
};

// How long a slave that asked for more time (exception 5) takes for the real answer by default.
constexpr int defaultBusyDelay = 100;

// An idle line reads as 0xFF; a disturbed one as anything. A fixed pattern keeps tests repeatable.
QByteArray noise(int count)
{
    // Repeated as often as needed: six bytes are FF 00 A5 5A FF 00. This is an array of characters
    // and not a string, so the zero is an ordinary byte and there is no terminator to count.
    static const char pattern[] = {'\xFF', '\x00', '\xA5', '\x5A'};
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(pattern[i % std::size(pattern)]);
    return bytes;
}

// Works on its own copy of the frame. Modbus sends the low CRC byte first: 0x1234 is appended as
// 34 12.
QByteArray withCrc(QByteArray frame)
{
    const uint16_t crc = ModbusFrame::Crc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}
} // namespace

// Address, function code with the top bit set, exception code and CRC: function 3 comes back as
// 0x83. A request too short to hold address and function gives an empty frame, which PlanAnswer
// does not send.
QByteArray TModbusFaultFrames::Exception(const QByteArray &request, int code) const
{
    if (request.size() < 2)
        return {};
    QByteArray frame;
    frame.append(request.at(0));
    frame.append(char(uint8_t(request.at(1)) | 0x80));
    frame.append(char(code));
    return withCrc(frame);
}

// Cuts off the old CRC, changes the address and computes a new CRC, so the frame is valid but from
// the wrong slave. The answer must be longer than its two CRC bytes. Without an ID, address 1
// becomes 2.
QByteArray TModbusFaultFrames::FromOtherDevice(const QByteArray &answer, int id) const
{
    QByteArray frame = answer.left(answer.size() - 2);
    frame[0] = char(id >= 0 ? id : uint8_t(answer.at(0)) + 1);
    return withCrc(frame);
}

// "late:200@10#3*2" delays by 200 ms, for register 10 and function 3, for two requests. The rule
// is written only when the whole text is valid.
QString ParseFaultRule(const QString &text, TFaultRule &rule)
{
    // Groups: 1 kind, 2 and 3 arguments, 4 address, 5 command, 6 count. The parts must come in
    // this order, so "crc*2@10" does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z-]+)(?::(\\d+))?(?::(\\d+))?(?:@(\\d+))?(?:#(\\d+))?(?:\\*(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("not a fault: \"%1\"").arg(text);
    const TKindName *kind = nullptr;
    for (const TKindName &k : kindNames)
        if (match.captured(1) == QLatin1String(k.Name))
            kind = &k;
    if (!kind)
        return QStringLiteral("unknown fault \"%1\"").arg(match.captured(1));
    if (kind->NeedsArgument && !match.hasCaptured(2))
        return QStringLiteral("the fault \"%1\" needs an argument").arg(kind->Name);
    // The second number is the delay before the real answer, which just the exception fault has.
    if (match.hasCaptured(3) && kind->Kind != TFaultKind::Exception)
        return QStringLiteral("only an exception takes a second argument");

    TFaultRule parsed;
    parsed.Kind = kind->Kind;
    parsed.Argument = match.hasCaptured(2) ? match.captured(2).toInt() : kind->DefaultArgument;
    // Set for every kind, but PlanAnswer reads it only for exception code 5.
    parsed.Delay = match.hasCaptured(3) ? match.captured(3).toInt() : defaultBusyDelay;
    if (parsed.Kind == TFaultKind::Exception && parsed.Argument > 255)
        return QStringLiteral("an exception code is one byte");
    if (match.hasCaptured(4)) {
        // Registers on Modbus, byte addresses (24 bits) on the Lunor line.
        parsed.Address = match.captured(4).toInt();
        if (parsed.Address > 0xFFFFFF)
            return QStringLiteral("no address %1").arg(match.captured(4));
    }
    // Without "#" the command keeps its preset value; Take reads a value below 0 as "any command",
    // and the same goes for the address.
    if (match.hasCaptured(5)) {
        parsed.Command = match.captured(5).toInt();
        if (parsed.Command > 255)
            return QStringLiteral("a function or command is one byte");
    }
    // A count of 0 must not get through: Take counts down only values above 0, so such a rule
    // would stay for good.
    if (match.hasCaptured(6)) {
        parsed.Remaining = match.captured(6).toInt();
        if (parsed.Remaining < 1)
            return QStringLiteral("a fault applies to one request at least");
    }
    rule = parsed;
    return {};
}

QString FaultSyntaxHelp()
{
    return QStringLiteral(
        "KIND[:ARG[:ARG2]][@ADDRESS][#COMMAND][*COUNT] with KIND silent, late:MS, slow:MS (the answer "
        "MS after the one before it went out, as a gateway that takes one request at a time), crc (alias "
        "checksum), noise-before[:N], noise-after[:N], truncate[:N] (N bytes cut off, default 3), "
        "exception:CODE[:MS] (code 5 sends the answer MS later, default 100; the Lunor line knows no "
        "exceptions and stays silent instead), drop (closes a TCP connection) or wrong-id[:ID] (the "
        "answer carries slave address or serial number ID, default the meter's own + 1); @ADDRESS "
        "limits it to requests on that register or byte address, #COMMAND to requests of that "
        "function or command (a rule with #9 also meets the frames a Lunor meter streams), *COUNT "
        "to that many requests.");
}

// The number drawn is at least 0 and below 100, so 0 percent does not hit and 100 percent does.
bool TChance::Hit(double percent)
{
    return std::uniform_real_distribution<double>(0, 100)(m_generator) < percent;
}

// Both bounds are included, hence the minus 1. The count must be at least 1, since 0 would wrap
// round to a huge upper bound.
size_t TChance::Pick(size_t count)
{
    return std::uniform_int_distribution<size_t>(0, count - 1)(m_generator);
}

// An empty list sets the share to 0, which keeps Draw from picking out of nothing. The emptiness
// has to be tested before the list is moved away. The number of faults drawn so far is kept.
void TRandomFaults::SetRate(double percent, std::vector<TFaultRule> kinds)
{
    m_percent = kinds.empty() ? 0 : percent;
    m_kinds = std::move(kinds);
}

// Hit decides whether a fault happens, Pick which one. The kinds are equally likely, and one
// listed twice counts double.
std::optional<TFaultRule> TRandomFaults::Draw(TChance &chance)
{
    if (m_percent <= 0 || !chance.Hit(m_percent))
        return std::nullopt;
    ++m_drawn;
    return m_kinds.at(chance.Pick(m_kinds.size()));
}

// "5" leaves the list empty, "5:crc,late:300" gives two rules. Both outputs change only on
// success.
QString ParseFaultRate(const QString &text, double &percent, std::vector<TFaultRule> &kinds)
{
    const QString share = text.section(QLatin1Char(':'), 0, 0).trimmed();
    // Cut at the first colon only, so the colon in "late:300" stays with its kind.
    const QString list = text.section(QLatin1Char(':'), 1);
    bool ok = false;
    const double parsed = share.toDouble(&ok);
    if (!ok || parsed < 0 || parsed > 100)
        return QStringLiteral("a fault rate is a share from 0 to 100: \"%1\"").arg(share);
    std::vector<TFaultRule> rules;
    if (text.contains(QLatin1Char(':'))) {
        // Empty items are kept and fail in ParseFaultRule, so "5:" and "5:crc," are errors.
        for (const QString &item : list.split(QLatin1Char(','))) {
            TFaultRule rule;
            if (const QString error = ParseFaultRule(item, rule); !error.isEmpty())
                return error;
            // Address, command and count are matched and counted by Take, which random faults do
            // not go through.
            if (rule.Address >= 0 || rule.Command >= 0 || rule.Remaining >= 0)
                return QStringLiteral("a random fault meets any request: \"%1\"").arg(item);
            rules.push_back(rule);
        }
    }
    percent = parsed;
    kinds = std::move(rules);
    return {};
}

std::vector<TFaultRule> DefaultRandomFaults(bool lunor)
{
    // Late answers come after a usual link time-out, so that they arrive while the link already
    // waits for the answer to its next attempt.
    QStringList names = {"silent", "late:500", "crc", "noise-before", "noise-after", "truncate", "wrong-id"};
    // Exceptions and TCP connections belong to Modbus, so a Lunor meter gets the first seven only.
    if (!lunor)
        names << QStringLiteral("exception:5") << QStringLiteral("exception:4") << QStringLiteral("drop");
    std::vector<TFaultRule> rules;
    for (const QString &name : names) {
        TFaultRule rule;
        // The result is not looked at, so a name added above must be one ParseFaultRule accepts;
        // otherwise a rule with preset values joins the list.
        ParseFaultRule(name, rule);
        rules.push_back(rule);
    }
    return rules;
}

QString FaultRateSyntaxHelp()
{
    return QStringLiteral(
        "PERCENT[:KIND,KIND,...]: that share of the answers (fractions allowed) meets one of the "
        "faults, picked at random; a KIND is a fault as for --fault without @, # or *. By default "
        "silent, late:500, crc, noise-before, noise-after, truncate, wrong-id and, on Modbus, "
        "exception:5, exception:4 and drop. Rules given with --fault come first.");
}

// Rules are tried in the order they are stored and the first that fits is used, so an earlier
// general rule hides a later specific one.
std::optional<TFaultRule> TFaultSet::Take(int address, int count, int command, bool streamed)
{
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // The rule's address must lie within the range asked for: a request for 2 registers from
        // 10 meets @10 and @11 but not @12.
        if (it->Address >= 0 && (it->Address < address || it->Address >= address + count))
            continue;
        // A request meets rules without a command and those with its own. A streamed frame needs
        // the exact command, so "crc#9" damages a streamed frame of command 9 while plain "crc"
        // leaves it alone.
        if (it->Command != command && (streamed || it->Command >= 0))
            continue;
        // Copied first, because erase below destroys the rule. With *2 the count goes from 2 to 1,
        // then to 0, and the rule is removed; a negative count has no limit.
        const TFaultRule rule = *it;
        if (it->Remaining > 0 && --it->Remaining == 0)
            m_rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

// An empty answer gives an empty plan whatever the fault, so even drop has no effect on a request
// that gets no answer.
TAnswerPlan PlanAnswer(const QByteArray &request, const QByteArray &answer,
                       const std::optional<TFaultRule> &fault, const std::optional<TLineFormat> &wire,
                       const TFaultFrames &frames)
{
    TAnswerPlan plan;
    if (answer.isEmpty())
        return plan;
    // Adds one part to the plan. Empty bytes add none, which is how a fully truncated answer turns
    // into silence.
    auto send = [&](const QByteArray &bytes, int extraMilliseconds) {
        if (bytes.isEmpty())
            return;
        // The time on the line follows from the bytes really sent, so noise makes it longer and
        // truncation shorter. Without a line format it is 0.
        const int64_t onWire =
            wire ? TransactionMicroseconds(*wire, int(request.size()), int(bytes.size())) : 0;
        // Delays are in microseconds: "late:500" without a line format gives 500000. Widening
        // before the multiplication keeps a long delay from overflowing int.
        plan.Parts.push_back({onWire + int64_t(extraMilliseconds) * 1000, bytes});
    };
    if (!fault) {
        send(answer, 0);
        return plan;
    }
    switch (fault->Kind) {
    case TFaultKind::Silent:
        break;
    case TFaultKind::Drop:
        plan.DropConnection = true;
        break;
    case TFaultKind::Late:
        send(answer, fault->Argument);
        break;
    // The same delay as late; the flag tells the sender to count it from the answer before, so
    // that slow answers queue up.
    case TFaultKind::Slow:
        send(answer, fault->Argument);
        plan.Queued = true;
        break;
    case TFaultKind::Crc: {
        QByteArray damaged = answer;
        // Inverting the last byte, part of the checksum, is sure to change it and leaves the data
        // and the length intact.
        damaged[damaged.size() - 1] = char(damaged.back() ^ 0xFF);
        send(damaged, 0);
        break;
    }
    case TFaultKind::NoiseBefore:
        send(noise(fault->Argument) + answer, 0);
        break;
    case TFaultKind::NoiseAfter:
        send(answer + noise(fault->Argument), 0);
        break;
    case TFaultKind::Truncate:
        // Cutting off more than there is gives length 0: 20 bytes off an 8-byte answer leave
        // nothing to send.
        send(answer.left(qMax(0, int(answer.size()) - fault->Argument)), 0);
        break;
    case TFaultKind::Exception:
        send(frames.Exception(request, fault->Argument), 0);
        // Code 5 tells the master that the slave needs more time, so the real answer follows as a
        // second part. Its delay does not include that of the exception frame: both are counted
        // from the same start.
        if (fault->Argument == 5)
            send(answer, fault->Delay);
        break;
    case TFaultKind::OtherId:
        send(frames.FromOtherDevice(answer, fault->Argument), 0);
        break;
    }
    return plan;
}
