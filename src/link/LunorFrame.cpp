/*
 * Builds and takes apart the Lunor meter's frames by fixed byte offsets. BuildRequest lays the
 * fields down in order; CheckAnswer compares an answer with what was asked before it hands out the
 * data, while HeaderAt reads the same fields without judging them. The reading helpers don't test
 * the size, so it has to be tested before they are called, as CheckAnswer and DecodeOnlineRecord
 * do on entry.
 */
#include "LunorFrame.h"

#include <QtEndian>

namespace LunorFrame {

namespace {
constexpr int SerialOffset = 0;
constexpr int LengthOffset = 4;
constexpr int CommandOffset = 5;
constexpr int ReservedOffset = 6;
constexpr int DirectionOffset = 7;
constexpr int AddressOffset = 8;

uint8_t byteAt(QByteArrayView data, qsizetype offset)
{
    return uint8_t(data[offset]);
}

uint32_t address24At(QByteArrayView data, qsizetype offset)
{
    return uint32_t(byteAt(data, offset)) << 16 | uint32_t(byteAt(data, offset + 1)) << 8 |
           byteAt(data, offset + 2);
}

// Unit byte of the online record: flow unit in bits 0..2, total unit in 3..5, temperature unit in 6..7.
void decodeUnits(uint8_t units, TLunorOnlineValues &values)
{
    // For example 0x8a, binary 10 001 010, gives flow unit 2, total unit 1 and temperature unit 2.
    values.FlowUnit = units & 0x07;
    values.TotalUnit = (units >> 3) & 0x07;
    values.TemperatureUnit = (units >> 6) & 0x03;
}

// The short record's totals count millionths.
constexpr uint8_t ShortRecordTotalDecimals = 6;
// Neither form of the record says where the point stands in flow and temperature, so it is fixed
// here: a flow of 1500 means 1.500, a temperature of 215 means 21.5.
constexpr uint8_t OnlineFlowDecimals = 3;
constexpr uint8_t OnlineTemperatureDecimals = 1;
} // namespace

QByteArray BuildRequest(const TRequest &request)
{
    QByteArray frame;
    // A request with data is as long as an answer with as much, so this is the exact size; without
    // data it is 4 bytes more than needed.
    frame.reserve(AnswerLength(int(request.Data.size())));
    frame += BigEndian32(int32_t(request.SerialNumber));
    frame += char(request.Length);
    frame += char(request.Command);
    frame += char(0);
    frame += char(request.Direction);
    const uint32_t address = request.Address & AddressMask;
    // Each char() keeps the low 8 bits of the shifted value: 0x012345 goes out as 01 23 45.
    frame += char(address >> 16);
    frame += char(address >> 8);
    frame += char(address);
    if (!request.Data.isEmpty()) {
        frame += request.Data;
        frame += BigEndian32(int32_t(Checksum(request.Data)));
    }
    return frame;
}

// Bytes count as 0 to 255: ff 01 gives 256, where signed chars would give 0. No data gives 0.
uint32_t Checksum(QByteArrayView data)
{
    uint32_t sum = 0;
    for (const char c : data)
        sum += uint8_t(c);
    return sum;
}

THeader HeaderAt(QByteArrayView frame)
{
    THeader header;
    header.SerialNumber = uint32_t(Int32At(frame, SerialOffset));
    header.Length = byteAt(frame, LengthOffset);
    header.Command = byteAt(frame, CommandOffset);
    header.Reserved = byteAt(frame, ReservedOffset);
    header.Direction = byteAt(frame, DirectionOffset);
    header.Address = address24At(frame, AddressOffset);
    return header;
}

TCheck CheckAnswer(QByteArrayView frame, uint32_t serialNumber, int dataLength, uint8_t command,
                   uint8_t direction, TAnswer &answer)
{
    // The size test makes the reads below valid, so it has to stay first.
    if (dataLength < 0 || dataLength > 0xFF || frame.size() != AnswerLength(dataLength))
        return TCheck::Size;
    if (uint32_t(Int32At(frame, SerialOffset)) != serialNumber)
        return TCheck::SerialNumber;
    if (byteAt(frame, LengthOffset) != dataLength)
        return TCheck::Length;
    if (byteAt(frame, CommandOffset) != command)
        return TCheck::Command;
    if (byteAt(frame, ReservedOffset) != 0)
        return TCheck::Reserved;
    if (byteAt(frame, DirectionOffset) != direction)
        return TCheck::Direction;
    const QByteArrayView data = frame.sliced(HeaderBytes, dataLength);
    if (uint32_t(Int32At(frame, HeaderBytes + dataLength)) != Checksum(data))
        return TCheck::Checksum;
    // A copy, since data just points into the caller's frame, which may be gone before the answer
    // is used.
    answer.Data = data.toByteArray();
    answer.Address = address24At(frame, AddressOffset);
    return TCheck::Ok;
}

QByteArray BigEndian32(int32_t value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(uint32_t(value), bytes.data());
    return bytes;
}

// The offset needs no alignment, which matters for the temperature at byte 9 of the longer online
// record.
int32_t Int32At(QByteArrayView data, qsizetype offset)
{
    return int32_t(qFromBigEndian<quint32>(data.data() + offset));
}

bool DecodeOnlineRecord(QByteArrayView data, TLunorOnlineValues &values)
{
    if (data.size() != ShortOnlineRecordBytes && data.size() != OnlineRecordBytes)
        return false;
    // Filled aside and assigned as a whole, so nothing from an earlier record stays behind in
    // values.
    TLunorOnlineValues decoded;
    decoded.Flow = Int32At(data, 0);
    decoded.Total = uint32_t(Int32At(data, 4));
    if (data.size() == ShortOnlineRecordBytes) {
        decoded.TotalDecimals = ShortRecordTotalDecimals;
        decoded.Temperature = Int32At(data, 8);
        decodeUnits(byteAt(data, 12), decoded);
    } else {
        // The longer form gives the total's decimals in byte 8, which moves temperature and units
        // one byte on.
        decoded.TotalDecimals = byteAt(data, 8);
        decoded.Temperature = Int32At(data, 9);
        decodeUnits(byteAt(data, 13), decoded);
    }
    decoded.FlowDecimals = OnlineFlowDecimals;
    decoded.TemperatureDecimals = OnlineTemperatureDecimals;
    values = decoded;
    return true;
}

} // namespace LunorFrame
