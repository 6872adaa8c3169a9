// Lunor answers and online records: checking never reads out of bounds, an accepted answer holds
// exactly the expected data with their sum, and an online record decodes only at its two sizes.
// Input: the expected data length, command and direction, then the answer as it came off the line.

#include "link/LunorFrame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace LunorFrame;
    if (size < 3)
        return 0;
    const int length = data[0];
    const uint8_t command = data[1];
    const uint8_t direction = data[2];
    const QByteArrayView frame(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    // The serial number of the seeds.
    constexpr uint32_t serialNumber = 1234567;
    TAnswer answer;
    if (CheckAnswer(frame, serialNumber, length, command, direction, answer) == TCheck::Ok) {
        if (answer.Data.size() != length || answer.Address > AddressMask ||
            uint32_t(Int32At(frame, frame.size() - ChecksumBytes)) != Checksum(answer.Data))
            std::abort();
        TLunorOnlineValues values;
        const bool decoded = DecodeOnlineRecord(answer.Data, values);
        if (decoded != (length == ShortOnlineRecordBytes || length == OnlineRecordBytes))
            std::abort();
    }
    TLunorOnlineValues values;
    if (DecodeOnlineRecord(frame, values) !=
        (frame.size() == ShortOnlineRecordBytes || frame.size() == OnlineRecordBytes))
        std::abort();
    return 0;
}
