/*
 * Gives the device links their common ground: default bodies that throw for operations a link may
 * lack, a stop check, the lookup of password addresses, and the conversions between values and
 * register bytes. The stop check is one for the whole process, while the password addresses belong
 * to each link. The conversion functions keep no state, and each encoder mirrors its decoder's
 * byte order.
 */
#include "MyCommunicationClass.h"

#include "model/Errors.h"
#include "model/TextDecoding.h"

TMyCommunication::TMyCommunication(uint8_t protocolKind, TToolKind tool, QObject *parent)
    : QObject(parent), ProtocolKind(protocolKind), Tool(tool), Facts(TMeterFacts::Of(tool))
{
}

TMyCommunication::~TMyCommunication() = default;

void TMyCommunication::NotImplemented()
{
    throw EToolError(QStringLiteral("Not implemented!"));
}

bool TMyCommunication::ReadBlock(QByteArray &, int, uint8_t, int)
{
    NotImplemented();
}

bool TMyCommunication::SendInteger(int, int32_t)
{
    NotImplemented();
}

bool TMyCommunication::ReadDataloggerBlock(int, QByteArray &)
{
    NotImplemented();
}

namespace {
std::function<bool()> &stopCheck()
{
    // Built on the first call, so a check can be set at any point of start-up.
    static std::function<bool()> check;
    return check;
}
} // namespace

void TMyCommunication::SetStopCheck(std::function<bool()> stopRequested)
{
    stopCheck() = std::move(stopRequested);
}

bool TMyCommunication::StopRequested()
{
    // Calling an empty std::function would throw, so with no check set the answer is false.
    return stopCheck() && stopCheck()();
}

bool TMyCommunication::Secret(int address, int count) const
{
    for (int i = 0; i < count; ++i)
        if (m_secrets.contains(address + i))
            return true;
    return false;
}

void TMyCommunication::CancelTransaction()
{
}

int32_t DecodeInt32(const uint8_t *r)
{
    // Bytes 56 78 12 34 (hex) give 0x12345678. The casts come before the shifts because a promoted
    // byte of 0x80 or more, shifted by 24, would not fit a signed int.
    return int32_t(uint32_t(r[2]) << 24 | uint32_t(r[3]) << 16 | uint32_t(r[0]) << 8 | uint32_t(r[1]));
}

void EncodeInt32(int32_t value, uint8_t *bytes)
{
    const auto v = uint32_t(value);
    bytes[0] = uint8_t(v >> 8);
    bytes[1] = uint8_t(v);
    bytes[2] = uint8_t(v >> 24);
    bytes[3] = uint8_t(v >> 16);
}

QString DecodeText(const QByteArray &registers)
{
    QByteArray text;
    // Bytes 42 41 00 43 (hex) read as "ABC". An odd last byte is ignored.
    for (qsizetype i = 0; i + 1 < registers.size(); i += 2) {
        const char low = registers[i + 1];
        if (low == 0)
            break;
        text += low;
        const char high = registers[i];
        if (high == 0)
            break;
        text += high;
    }
    // Meters keep texts in the code page of the language the tool is set to, as the structure files.
    return TextDecoding::FromAnsi(text);
}

QByteArray EncodeText(const QString &text, int byteLength)
{
    const QByteArray chars = TextDecoding::ToAnsi(text).left(byteLength);
    QByteArray wire(byteLength, '\0');
    for (qsizetype i = 0; i < chars.size(); ++i) {
        // Character 2k goes to the low byte of register k, which travels second.
        const qsizetype pos = (i % 2 == 0) ? i + 1 : i - 1;
        // With an odd byteLength the last character has no place: of "ABC" in 3 bytes, C would go
        // to position 3 and is dropped.
        if (pos < byteLength)
            wire[pos] = chars[i];
    }
    return wire;
}

void FillSerialConfiguration(const TLinkConfig &stored, TLinkConfig &config)
{
    const QString hostAddress = config.HostAddress;
    const int hostPort = config.HostPort;
    config = stored;
    config.HostAddress = hostAddress;
    config.HostPort = hostPort;
}
