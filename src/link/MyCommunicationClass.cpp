#include "MyCommunicationClass.h"

#include "model/TextDecoding.h"
#include "model/Errors.h"

#include <cmath>
#include <cstring>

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

bool TMyCommunication::ReadDataloggerBlock(int, TDataloggerBlock &, bool)
{
    NotImplemented();
}

bool TMyCommunication::ReadLunorOnlineValues(int, TLunorOnlineValues &)
{
    NotImplemented();
}

namespace {
std::function<bool()> &stopCheck()
{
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

bool TMyCommunication::ReadParameter(int address, int32_t &value)
{
    return ReadInteger(address, value);
}

bool TMyCommunication::WriteParameter(int address, int32_t value)
{
    return WriteInteger(address, value);
}

bool TMyCommunication::ReadTime(uint32_t &value)
{
    int firmware = 0;
    int32_t raw = 0;
    if (!ReadFirmwareVersion(firmware) || !ReadParameter(Facts.TimeAddress(firmware), raw))
        return false;
    value = uint32_t(raw);
    return true;
}

bool TMyCommunication::WriteTime(uint32_t value)
{
    int firmware = 0;
    return ReadFirmwareVersion(firmware) && WriteParameter(Facts.TimeAddress(firmware), int32_t(value));
}

bool TMyCommunication::ReadDate(uint32_t &value)
{
    int firmware = 0;
    int32_t raw = 0;
    if (!ReadFirmwareVersion(firmware) || !ReadParameter(Facts.DateAddress(firmware), raw))
        return false;
    value = uint32_t(raw);
    return true;
}

bool TMyCommunication::WriteDate(uint32_t value)
{
    int firmware = 0;
    return ReadFirmwareVersion(firmware) && WriteParameter(Facts.DateAddress(firmware), int32_t(value));
}

bool TMyCommunication::RestartDevice()
{
    return SendInteger(4043, 0x01010101);
}

bool TMyCommunication::ReadSensorUnitNumber(int32_t &value)
{
    return ReadInteger(4029, value);
}

bool TMyCommunication::WriteSensorUnitNumber(int32_t value)
{
    return WriteInteger(4029, value);
}

namespace {
// Whole value plus the fractional part of the thousandths register, as the meter splits its totals.
double wholeAndThousandths(uint32_t whole, uint32_t thousandths)
{
    double integral = 0;
    return double(whole) + std::modf(double(thousandths) / 1000.0, &integral);
}

float singleFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

bool TMyCommunication::ReadOnlineValues(TOnlineValues &values, bool floatValues)
{
    values = TOnlineValues();
    if (Tool == TToolKind::Korvel) {
        bool ok = true;
        int32_t raw = 0;
        auto read = [&](int address) {
            raw = 0;
            if (!ReadInteger(address, raw)) {
                ok = false;
                return false;
            }
            return true;
        };
        auto total = [&] { return floatValues ? double(singleFromBits(uint32_t(raw))) : uint32_t(raw) / 1000.0; };
        if (read(99))
            values.Flow = uint32_t(raw) / 1000.0;
        if (read(101) && raw == 1)
            values.Flow = -values.Flow;
        if (read(103))
            values.Total = total();
        if (read(105))
            values.TotalPlus = total();
        if (read(107))
            values.TotalMinus = total();
        if (read(109))
            values.AuxPlus = total();
        if (read(111))
            values.ErrorWord = raw;
        return ok;
    }

    QByteArray block;
    if (!ReadBlock(block, 43, 44, 99) || block.size() < 44)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    auto value = [b](int n) { return uint32_t(DecodeInt32(b + 4 * (n - 1))); };
    values.Flow = int32_t(value(1)) / 1000.0;
    values.Total = wholeAndThousandths(value(2), value(3));
    values.AuxPlus = wholeAndThousandths(value(4), value(5));
    values.TotalPlus = wholeAndThousandths(value(6), value(7));
    values.TotalMinus = wholeAndThousandths(value(8), value(9));
    values.Temperature = int32_t(value(10)) / 10.0;
    values.ErrorWord = int32_t(value(11));
    return true;
}

bool TMyCommunication::ReadExternalSensors(TExternalSensors &values)
{
    values = TExternalSensors();
    QByteArray block;
    if (!ReadBlock(block, 7, 8, 121) || block.size() < 8)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    values.Temperature = DecodeInt32(b) / 10.0;
    values.Pressure = uint32_t(DecodeInt32(b + 4)) / 1000.0;
    return true;
}

bool TMyCommunication::ReadAnalogValues(TAnalogValues &values)
{
    values = TAnalogValues();
    QByteArray block;
    if (!ReadBlock(block, 15, 16, 499) || block.size() < 16)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    values.A1 = DecodeInt32(b);
    values.A2 = DecodeInt32(b + 4);
    values.A3 = DecodeInt32(b + 8);
    values.A = DecodeInt32(b + 12);
    return true;
}

int32_t DecodeInt32(const uint8_t *r)
{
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
