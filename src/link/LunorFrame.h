#pragma once

#include "MyCommunicationClass.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// The frames of the Lunor meters' own serial protocol as pure value code. Both directions share one
// layout, multi-byte fields big-endian: serial number (4), length (1), command (1), reserved 0 (1),
// direction (1), address (3), data (length bytes), then the 32-bit sum of the data bytes. A request
// without data has no sum; an answer always carries it.
namespace LunorFrame {

enum TCommand : uint8_t
{
    cmdReadBlock = 1,
    cmdInteger = 3,
    cmdClockField = 5,
    cmdCalibration = 7,
    cmdOnlineValues = 9,
    cmdFirmwareVersion = 11
};

enum TDirection : uint8_t
{
    dirRead = 1,
    dirWrite = 2
};

constexpr int HeaderBytes = 11;
constexpr int ChecksumBytes = 4;
// The address field carries 24 bits.
constexpr uint32_t AddressMask = 0xFFFFFF;

// The streamed online record: firmware 105 sends the short form, later firmware one more byte.
constexpr int ShortOnlineRecordBytes = 13;
constexpr int OnlineRecordBytes = 14;

struct TRequest
{
    uint32_t SerialNumber = 0;
    // The data length, or the number of bytes a block read wants.
    uint8_t Length = 0;
    uint8_t Command = 0;
    uint8_t Direction = dirRead;
    uint32_t Address = 0;
    QByteArray Data;
};

// The request frame: 11 bytes without data, 15 + data bytes with. The length byte goes out as
// given, the address as its low 24 bits.
QByteArray BuildRequest(const TRequest &request);

// The 32-bit sum of the bytes.
uint32_t Checksum(QByteArrayView data);

// An answer with n data bytes is n + 15 bytes long.
constexpr int AnswerLength(int dataLength)
{
    return HeaderBytes + dataLength + ChecksumBytes;
}

// What makes an answer invalid, in the order the fields are checked.
enum class TCheck
{
    Ok,
    Size, // not exactly AnswerLength(n) bytes
    SerialNumber,
    Length,
    Command,
    Reserved,
    Direction,
    Checksum
};

struct TAnswer
{
    QByteArray Data;
    uint32_t Address = 0;
};

// The fields before a frame's data; the HeaderBytes must be there.
struct THeader
{
    uint32_t SerialNumber = 0;
    uint8_t Length = 0;
    uint8_t Command = 0;
    uint8_t Reserved = 0;
    uint8_t Direction = 0;
    uint32_t Address = 0;
};
THeader HeaderAt(QByteArrayView frame);

// Checks an answer of n data bytes against the expected serial number, command and direction; on
// Ok fills answer, otherwise leaves it untouched.
TCheck CheckAnswer(QByteArrayView frame, uint32_t serialNumber, int dataLength, uint8_t command,
                   uint8_t direction, TAnswer &answer);

// Values travel big-endian on this protocol.
QByteArray BigEndian32(int32_t value);
// The big-endian 32-bit value at offset; the bytes must be there.
int32_t Int32At(QByteArrayView data, qsizetype offset);

// Decodes a streamed online record by its size: 13 bytes (firmware 105) or 14 bytes (later). False
// for any other size, the record untouched.
bool DecodeOnlineRecord(QByteArrayView data, TLunorOnlineValues &values);

} // namespace LunorFrame
