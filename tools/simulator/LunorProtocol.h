#pragma once

#include "Faults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <cstdint>
#include <vector>

// The frames of the Lunor meters' proprietary protocol, as the meter takes and sends them. Every
// frame starts with an 11-byte header (multi-byte fields big-endian):
//   serial number (4), length (1), command (1), reserved 0 (1), direction (1: read, 2: write),
//   address or selector (3)
// A read request ends there (its length byte is 0, or the byte count of a block read). A write
// request carries `length` data bytes and then their checksum, the 32-bit sum of the data bytes,
// so it is length + 15 bytes. An answer always carries data and checksum: n + 15 bytes.
namespace LunorFrame {
constexpr int HeaderBytes = 11;
constexpr int ChecksumBytes = 4;

enum TCommand : uint8_t
{
    ReadBlock = 1,
    Integer = 3,
    ClockField = 5,
    Calibration = 7,
    Online = 9,
    FirmwareVersion = 11,
};

enum TDirection : uint8_t
{
    Read = 1,
    Write = 2,
};

uint32_t Sum(QByteArrayView data);
// A frame with data and checksum: every answer, and a write request.
QByteArray Encode(uint32_t serial, uint8_t command, uint8_t direction, uint32_t address, QByteArrayView data);
} // namespace LunorFrame

struct TLunorRequest
{
    uint32_t Serial = 0;
    uint8_t Length = 0;
    uint8_t Command = 0;
    uint8_t Direction = 0;
    uint32_t Address = 0;
    QByteArray Data;  // empty for a read
    QByteArray Bytes; // the whole frame as it came
};

// Cuts requests out of the bytes that arrive on the line. Bytes that cannot start a frame (reserved
// byte not 0, an unknown direction or command) and writes whose checksum is wrong are skipped one
// byte at a time, so a request behind noise is still found; such frames get no answer, as on the
// real bus. An incomplete frame is forgotten when the line has been quiet for a pause.
class TLunorFrameReader
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Pause{200};

    std::vector<TLunorRequest> Take(QByteArrayView bytes, Clock::time_point now);

private:
    QByteArray m_buffer;
    Clock::time_point m_lastByte;
};

// The Lunor line knows no exceptions (silence instead); another meter's answer carries its serial
// number.
class TLunorFaultFrames : public TFaultFrames
{
public:
    QByteArray Exception(const QByteArray &request, int code) const override;
    QByteArray FromOtherDevice(const QByteArray &answer, int id) const override;
};
