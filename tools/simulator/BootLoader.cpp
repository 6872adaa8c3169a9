/*
 * Reads the texts that describe boot loader faults and plays the receiving side of an XMODEM
 * transfer with those faults built in. Receive collects bytes until a whole block is there and
 * hands it to answerBlock, which decides the reply and moves the state, the image and the count of
 * blocks on. Until the first whole block arrives, Tick asks for the transfer and watches the start
 * window, and NextTick tells the caller when to call it. Requested faults are looked up by block
 * position, and random ones are drawn after them. Nothing is sent from here: replies are return
 * values.
 */
#include "BootLoader.h"

#include "link/XModemBlock.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <iterator>

namespace B = XModemBlock;

// Fills a local fault and copies it to the caller's at the end, so an error leaves the caller's
// value untouched. "nak:3:2" gives Block 3 and Count 2, while "nak:3" gives Count 1.
QString ParseBootFault(const QString &text, TBootFault &fault)
{
    // Lets through up to two numbers after any lower-case word. How many numbers a kind may carry
    // is decided in the branches below.
    static const QRegularExpression pattern(QStringLiteral("^([a-z-]+)(?::(\\d+))?(?::(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("not a boot loader fault: \"%1\"").arg(text);
    const QString kind = match.captured(1);
    const bool first = match.hasCaptured(2), second = match.hasCaptured(3);
    TBootFault parsed;
    if (kind == QLatin1String("nak") && first) {
        parsed.Kind = TBootFaultKind::Nak;
        parsed.Count = second ? match.captured(3).toInt() : 1;
    } else if (kind == QLatin1String("can") && first && !second) {
        parsed.Kind = TBootFaultKind::Cancel;
    } else if (kind == QLatin1String("silent") && first && !second) {
        parsed.Kind = TBootFaultKind::Silent;
    } else if (kind == QLatin1String("no-c") && !first) {
        parsed.Kind = TBootFaultKind::NoStart;
    } else if (kind == QLatin1String("late-c") && first && !second) {
        parsed.Kind = TBootFaultKind::LateStart;
        parsed.DelayMs = match.captured(2).toInt();
    } else {
        return QStringLiteral("not a boot loader fault: \"%1\"").arg(text);
    }
    // The number of late-c is a delay, so 0 is allowed there. For the other kinds it is a block; a
    // number too large for int converts to 0 and is refused here as well.
    if (first && parsed.Kind != TBootFaultKind::LateStart) {
        parsed.Block = match.captured(2).toInt();
        if (parsed.Block < 1)
            return QStringLiteral("blocks are counted from 1");
    }
    fault = parsed;
    return {};
}

QString BootFaultSyntaxHelp()
{
    return QStringLiteral(
        "The boot loader (after the restart command of a Korvel meter): nak:BLOCK[:TIMES] refuses a "
        "block, can:BLOCK cancels at a block, silent:BLOCK answers nothing from a block on, no-c never "
        "asks for the transfer, late-c:MS asks only after MS ms.");
}

// "5" selects nak and bad-ack, "5:lost" selects lost alone. The rate is written on success only.
QString ParseBootFaultRate(const QString &text, TBootFaultRate &rate)
{
    // Just the kinds that may happen at random. A name such as "silent" is therefore refused here,
    // although ParseBootFault takes it.
    static const struct
    {
        const char *Name;
        TBootFaultKind Kind;
    } kinds[] = {{"nak", TBootFaultKind::Nak}, {"bad-ack", TBootFaultKind::BadAck}, {"lost", TBootFaultKind::Lost}};
    bool ok = false;
    const double percent = text.section(QLatin1Char(':'), 0, 0).trimmed().toDouble(&ok);
    if (!ok || percent < 0 || percent > 100)
        return QStringLiteral("a boot loader fault rate is a share from 0 to 100: \"%1\"").arg(text);
    TBootFaultRate parsed;
    parsed.Percent = percent;
    if (!text.contains(QLatin1Char(':')))
        parsed.Kinds = {TBootFaultKind::Nak, TBootFaultKind::BadAck};
    // Empty items are skipped, so "10:nak,,lost" has two kinds. A repeated name is kept twice and
    // weighs double in the draw.
    for (const QString &name : text.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto known = std::find_if(std::begin(kinds), std::end(kinds),
                                         [&name](const auto &kind) { return name.trimmed() == QLatin1String(kind.Name); });
        if (known == std::end(kinds))
            return QStringLiteral("not a random boot loader fault: \"%1\"").arg(name);
        parsed.Kinds.push_back(known->Kind);
    }
    // Reached by "10:" or "10:,", where a colon switches the defaults off but no kind follows.
    if (parsed.Kinds.empty())
        return QStringLiteral("no boot loader fault in \"%1\"").arg(text);
    rate = parsed;
    return {};
}

QString BootFaultRateSyntaxHelp()
{
    return QStringLiteral(
        "PERCENT[:KIND,KIND,...]: that share of the boot loader's blocks meets one of the kinds, picked "
        "at random: nak (refused as damaged), bad-ack (kept, but the ACK arrives garbled, so the "
        "sender sends it again) or lost (no answer, nothing kept); by default nak and bad-ack.");
}

// The chance is borrowed, not owned: it has to outlive the loader. With a null pointer no random
// faults occur.
TBootLoader::TBootLoader(std::vector<TBootFault> faults, std::chrono::milliseconds startWindow,
                         Clock::time_point now, TBootFaultRate rate, TChance *chance)
    : m_faults(std::move(faults)), m_rate(std::move(rate)), m_chance(chance), m_nextRequest(now + FirstRequest), m_giveUp(now + startWindow)
{
    if (faultFor(TBootFaultKind::NoStart, 0))
        m_asks = false;
    // The start window is counted again from the delayed request, or a long delay would end the
    // loader before it had asked. With a window of 3000 ms and a delay of 10000 ms it gives up
    // after 13000 ms.
    if (const TBootFault *late = faultFor(TBootFaultKind::LateStart, 0)) {
        m_nextRequest = now + std::chrono::milliseconds(late->DelayMs);
        m_giveUp = std::max(m_giveUp, m_nextRequest + startWindow);
    }
}

// The first matching rule wins. The pointer leads into m_faults and is null when no rule fits.
const TBootFault *TBootLoader::faultFor(TBootFaultKind kind, int block) const
{
    for (const TBootFault &fault : m_faults) {
        // These two kinds concern the start and not a block, so the block passed in is ignored.
        const bool anyBlock = kind == TBootFaultKind::NoStart || kind == TBootFaultKind::LateStart;
        if (fault.Kind == kind && (anyBlock || fault.Block == block))
            return &fault;
    }
    return nullptr;
}

// The draw comes last in the condition, so without a chance or kinds no random number is used up.
std::optional<TBootFaultKind> TBootLoader::randomFault()
{
    if (!m_chance || m_rate.Kinds.empty() || !m_chance->Hit(m_rate.Percent))
        return std::nullopt;
    return m_rate.Kinds.at(m_chance->Pick(m_rate.Kinds.size()));
}

// Empty once a block has come or the loader has ended, as Tick then has nothing to do. A loader
// that does not ask still has to wake up to give up.
std::optional<TBootLoader::Clock::time_point> TBootLoader::NextTick() const
{
    if (m_state != TState::Waiting)
        return std::nullopt;
    return m_asks ? std::min(m_nextRequest, m_giveUp) : m_giveUp;
}

QByteArray TBootLoader::Tick(Clock::time_point now)
{
    if (m_state != TState::Waiting)
        return {};
    // Tested before the request, so when both are due the loader ends without another 'C'.
    if (now >= m_giveUp) {
        m_state = TState::Finished;
        return {};
    }
    if (!m_asks || now < m_nextRequest)
        return {};
    // Counted from now and not from the time that was due, so a late poll does not cause a burst
    // of requests.
    m_nextRequest = now + RequestInterval;
    return QByteArray(1, char(B::CrcRequest));
}

QByteArray TBootLoader::Receive(QByteArrayView bytes)
{
    if (m_state == TState::Finished || m_state == TState::Silent)
        return {};
    // A block may arrive in several pieces; what is left over stays here for the next call.
    m_buffer.append(bytes.data(), bytes.size());
    QByteArray answer;
    while (!m_buffer.isEmpty() && m_state != TState::Finished && m_state != TState::Silent) {
        const uint8_t first = uint8_t(m_buffer.front());
        if (first == B::SOH) {
            if (m_buffer.size() < B::BlockSize)
                break;
            // Ends the asking and the start window, even if the block is then refused as damaged.
            m_state = TState::Receiving;
            answer += answerBlock(QByteArrayView(m_buffer).first(B::BlockSize));
            // The view given to answerBlock points into this buffer, so the block can be removed
            // only after the answer is made.
            m_buffer.remove(0, B::BlockSize);
        } else if (first == B::EOT && m_state == TState::Receiving) {
            m_buffer.clear();
            m_complete = true;
            m_state = TState::Finished;
            answer += char(B::ACK);
        } else {
            m_buffer.remove(0, 1); // noise between blocks
        }
    }
    return answer;
}

// Block layout: SOH, number, inverted number, 128 data bytes from offset 3, then the CRC with its
// high byte first. The checks run before the faults, so a fault meets only an intact block that is
// next in order.
QByteArray TBootLoader::answerBlock(QByteArrayView block)
{
    const uint8_t number = uint8_t(block[1]);
    const QByteArrayView data = block.sliced(3, B::DataSize);
    const uint16_t crc = uint16_t(uint8_t(block[131]) << 8 | uint8_t(block[132]));
    const bool valid = uint8_t(block[2]) == uint8_t(~number) && B::Crc16(data) == crc;
    // Block numbers are one byte and wrap: after 255 blocks the next number is 0. The repeat check
    // below needs m_taken above 0, or a first block numbered 0 would pass as a repeat.
    const uint8_t expected = uint8_t(m_taken + 1);
    if (!valid)
        return QByteArray(1, char(B::NAK));
    // The sender missed our ACK and sent the block again.
    if (m_taken > 0 && number == uint8_t(expected - 1))
        return QByteArray(1, char(B::ACK));
    if (number != expected)
        return QByteArray(1, char(B::NAK));

    // Unlike the number on the line this does not wrap: the 257th block carries number 1 but is
    // matched by a rule for block 257.
    const int index = m_taken + 1;
    if (faultFor(TBootFaultKind::Silent, index)) {
        m_state = TState::Silent;
        return {};
    }
    if (faultFor(TBootFaultKind::Cancel, index)) {
        m_state = TState::Finished;
        return QByteArray(1, char(B::CAN));
    }
    // With "nak:3:2" block 3 is refused at its first two attempts and goes on to the random draw
    // at the third.
    if (const TBootFault *nak = faultFor(TBootFaultKind::Nak, index); nak && m_refused < nak->Count) {
        ++m_refused;
        return QByteArray(1, char(B::NAK));
    }
    // Drawn anew at each attempt that gets this far, so a block sent again can meet another random
    // fault.
    const std::optional<TBootFaultKind> random = randomFault();
    if (random == TBootFaultKind::Nak)
        return QByteArray(1, char(B::NAK));
    if (random == TBootFaultKind::Lost)
        return {};
    // From here on the block is kept. A garbled ACK makes the sender repeat it, and the repeat
    // check above then acknowledges it without adding the data twice.
    m_refused = 0;
    m_image.append(data.data(), data.size());
    ++m_taken;
    // Line noise in place of the ACK: neither ACK, NAK, CAN nor EOT.
    return QByteArray(1, random == TBootFaultKind::BadAck ? '\xA5' : char(B::ACK));
}

// QSaveFile writes to a temporary file and puts it in place at commit. If a step fails, commit is
// not reached or fails, and a file already at the path stays as it was.
bool StoreImage(const QString &path, const QByteArray &image)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(image) == image.size() && file.commit();
}
