#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// XMODEM-CRC framing as pure value code: 133-byte blocks of SOH, block number, its complement,
// 128 data bytes and the CRC-16/XMODEM of the data, high byte first.
namespace XModemBlock {

inline constexpr int DataSize = 128;
inline constexpr int BlockSize = 3 + DataSize + 2;

inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t EOT = 0x04;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t CrcRequest = 'C';
// The fill of a short last block. XMODEM carries no length, so the receiver keeps the fill; 0x1A
// (the CP/M end-of-file mark) is what lrzsz and most senders use, so a boot loader that strips a
// trailing fill, or compares against a padded image, meets what it expects. Repeating stale data,
// or zeros, would look like part of the image.
inline constexpr uint8_t Padding = 0x1A;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t Crc16(QByteArrayView data);

// The block with this number (modulo 256) carrying data, at most DataSize bytes; a shorter data
// field is filled with Padding.
QByteArray Build(uint8_t number, QByteArrayView data);

// How many blocks a stream of size bytes takes.
int BlockCount(qint64 size);

// What the sender makes of the bytes that came after a block: only their first byte counts, so
// noise behind an ACK does no harm and noise before it is a refusal (the block goes again).
enum class TReply
{
    None,     // nothing came
    Ack,      // the block was taken
    Refused,  // NAK or noise: the block goes again
    Cancelled // EOT or CAN: the receiver ended the transfer
};
TReply BlockReply(QByteArrayView received);
// The receiver asks for the transfer: only the last byte counts, so leftovers before the 'C' do
// no harm.
bool AsksToStart(QByteArrayView received);

} // namespace XModemBlock
