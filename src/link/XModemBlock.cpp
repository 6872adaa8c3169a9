/*
 * Turns image data into transfer blocks and sorts the receiver's answers, without a port or any
 * kept state. Build lays out one block and calls Crc16 on the padded data field; BlockReply and
 * AsksToStart judge bytes that the caller has already received.
 */
#include "XModemBlock.h"

namespace XModemBlock {

uint16_t Crc16(QByteArrayView data)
{
    uint16_t crc = 0;
    for (const char c : data) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

QByteArray Build(uint8_t number, QByteArrayView data)
{
    QByteArray block;
    block.reserve(BlockSize);
    block.append(char(SOH));
    block.append(char(number));
    block.append(char(uint8_t(~number)));
    // Anything beyond DataSize is cut off, so the caller must slice the stream itself.
    const QByteArrayView field = data.first(qMin<qsizetype>(data.size(), DataSize));
    block.append(field.data(), field.size());
    block.append(DataSize - field.size(), char(Padding));
    // Taken after padding, so the CRC covers the fill too, but not the three header bytes.
    const uint16_t crc = Crc16(QByteArrayView(block).sliced(3, DataSize));
    block.append(char(crc >> 8));
    block.append(char(crc & 0xFF));
    return block;
}

int BlockCount(qint64 size)
{
    // Rounds up: 129 bytes give (129 + 127) / 128 = 2 blocks.
    return size <= 0 ? 0 : int((size + DataSize - 1) / DataSize);
}

TReply BlockReply(QByteArrayView received)
{
    if (received.isEmpty())
        return TReply::None;
    switch (uint8_t(received.front())) {
    case ACK:
        return TReply::Ack;
    case EOT:
    case CAN:
        return TReply::Cancelled;
    default:
        return TReply::Refused;
    }
}

bool AsksToStart(QByteArrayView received)
{
    return !received.isEmpty() && uint8_t(received.back()) == CrcRequest;
}

} // namespace XModemBlock
