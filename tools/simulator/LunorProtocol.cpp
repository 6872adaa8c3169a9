/*
 * Builds outgoing frames and recovers requests from bytes that may arrive in pieces. The reader
 * gathers bytes in a buffer, steps over what cannot be a request and returns the complete ones in
 * order, keeping an unfinished tail for the next call. Writes are checked with the same sum that
 * Encode appends.
 */
#include "LunorProtocol.h"

#include <QtEndian>

namespace LunorFrame {
uint32_t Sum(QByteArrayView data)
{
    uint32_t sum = 0;
    // The cast counts each byte as 0 to 255; where char is signed, 0xFF would otherwise subtract
    // 1.
    for (const char byte : data)
        sum += uint8_t(byte);
    return sum;
}

// The length has one byte, so data may hold at most 255 bytes. The checksum leaves out the header:
// data 00 00 1B 20 sums to 59 and makes a frame of 19 bytes.
QByteArray Encode(uint32_t serial, uint8_t command, uint8_t direction, uint32_t address, QByteArrayView data)
{
    QByteArray frame(HeaderBytes, '\0');
    qToBigEndian<uint32_t>(serial, frame.data());
    frame[4] = char(data.size());
    frame[5] = char(command);
    frame[6] = 0;
    frame[7] = char(direction);
    frame[8] = char(address >> 16);
    frame[9] = char(address >> 8);
    frame[10] = char(address);
    frame.append(data.data(), data.size());
    char sum[ChecksumBytes];
    qToBigEndian<uint32_t>(Sum(data), sum);
    frame.append(sum, ChecksumBytes);
    return frame;
}
} // namespace LunorFrame

namespace {
bool knownCommand(uint8_t command)
{
    using namespace LunorFrame;
    return command == ReadBlock || command == Integer || command == ClockField || command == Calibration ||
           command == Online || command == FirmwareVersion;
}

uint8_t byteAt(const QByteArray &bytes, int i)
{
    return uint8_t(bytes.at(i));
}
} // namespace

std::vector<TLunorRequest> TLunorFrameReader::Take(QByteArrayView bytes, Clock::time_point now)
{
    using namespace LunorFrame;
    // Compared before the time is updated; a gap of exactly 200 ms still continues the frame.
    if (now - m_lastByte > Pause)
        m_buffer.clear();
    m_lastByte = now;
    m_buffer.append(bytes.data(), bytes.size());

    std::vector<TLunorRequest> requests;
    while (m_buffer.size() >= HeaderBytes) {
        const uint8_t direction = byteAt(m_buffer, 7);
        if (byteAt(m_buffer, 6) != 0 || (direction != Read && direction != Write) ||
            !knownCommand(byteAt(m_buffer, 5))) {
            m_buffer.remove(0, 1);
            continue;
        }
        const int length = byteAt(m_buffer, 4);
        // A read's length byte is only a count: no data follows it.
        const int size = direction == Read ? HeaderBytes : HeaderBytes + length + ChecksumBytes;
        if (m_buffer.size() < size)
            break;
        TLunorRequest request;
        request.Serial = qFromBigEndian<uint32_t>(m_buffer.constData());
        request.Length = uint8_t(length);
        request.Command = byteAt(m_buffer, 5);
        request.Direction = direction;
        request.Address = uint32_t(byteAt(m_buffer, 8)) << 16 | uint32_t(byteAt(m_buffer, 9)) << 8 |
                          byteAt(m_buffer, 10);
        if (direction == Write) {
            request.Data = m_buffer.mid(HeaderBytes, length);
            if (qFromBigEndian<uint32_t>(m_buffer.constData() + HeaderBytes + length) != Sum(request.Data)) {
                // Only one byte goes, because a genuine request may begin inside the rejected one.
                m_buffer.remove(0, 1);
                continue;
            }
        }
        request.Bytes = m_buffer.left(size);
        m_buffer.remove(0, size);
        requests.push_back(request);
    }
    return requests;
}

QByteArray TLunorFaultFrames::Exception(const QByteArray &, int) const
{
    return {};
}

// Needs an answer of at least four bytes. The checksum stays valid because it does not cover the
// serial number.
QByteArray TLunorFaultFrames::FromOtherDevice(const QByteArray &answer, int id) const
{
    QByteArray frame = answer;
    const uint32_t own = qFromBigEndian<uint32_t>(answer.constData());
    qToBigEndian<uint32_t>(id >= 0 ? uint32_t(id) : own + 1, frame.data());
    return frame;
}
