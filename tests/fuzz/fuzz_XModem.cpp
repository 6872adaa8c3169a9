// XMODEM: what the sender makes of the receiver's bytes (ACK, NAK, CAN, EOT, noise) and the block
// it sends. Only an ACK first is taken as acknowledged, only EOT or CAN first ends the transfer,
// only a 'C' last starts it; a block carries its number, the complement, the data padded to 128
// bytes and the CRC of exactly those. Input: the block number, then the bytes received, which are
// also the block's data.

#include "FuzzInput.h"
#include "link/XModemBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace XModemBlock;
    if (size < 1)
        return 0;
    const uint8_t number = data[0];
    const QByteArrayView received(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const TReply reply = BlockReply(received);
    const int first = received.isEmpty() ? -1 : uint8_t(received.front());
    check((reply == TReply::None) == (first < 0));
    check((reply == TReply::Ack) == (first == ACK));
    check((reply == TReply::Cancelled) == (first == EOT || first == CAN));
    check(AsksToStart(received) == (!received.isEmpty() && uint8_t(received.back()) == CrcRequest));

    const QByteArray block = Build(number, received);
    check(block.size() == BlockSize && uint8_t(block[0]) == SOH && uint8_t(block[1]) == number &&
          uint8_t(block[2]) == uint8_t(~number));
    const QByteArrayView field = QByteArrayView(block).sliced(3, DataSize);
    const qsizetype carried = std::min<qsizetype>(received.size(), DataSize);
    check(field.first(carried) == received.first(carried));
    for (qsizetype i = carried; i < DataSize; ++i)
        check(uint8_t(field[i]) == Padding);
    const uint16_t crc = Crc16(field);
    check(uint8_t(block[BlockSize - 2]) == crc >> 8 && uint8_t(block[BlockSize - 1]) == (crc & 0xFF));
    check(BlockCount(received.size()) == (received.size() + DataSize - 1) / DataSize);
    return 0;
}
