// Modbus RTU answers as the serial master takes them: judging the queue complete and checking it
// never reads out of bounds, and an accepted answer is the request's own, whole, with its CRC, and
// its payload is exactly the data it carries. Input: the function (bits 0-2 pick one of the eight
// the master sends, bit 7 four-byte registers), the quantity (two bytes, high first), the slave
// address, then the answer as it came off the line.

#include "FuzzInput.h"
#include "FuzzModbusRequest.h"
#include "link/ModbusFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ModbusFrame;
    if (size < 4)
        return 0;
    const TRequest request = FuzzModbusRequest(data);
    const QByteArrayView answer(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    const bool complete = IsCompleteAnswer(request, answer);
    QByteArray payload("stale");
    const TModbusError code = ParseAnswer(request, answer, payload);
    check(int(code) >= 0 && int(code) <= 9);
    if (code != TModbusError::None) {
        check(payload.isEmpty());
        return 0;
    }
    check(complete);
    check(CrcMatches(answer) && uint8_t(answer[0]) == request.SlaveId &&
          uint8_t(answer[1]) == request.FunctionCode);
    check(answer.size() == ExpectedLength(request.FunctionCode, request.Quantity, request.RegisterDim));
    if (request.FunctionCode <= 4)
        check(payload == answer.sliced(3, answer.size() - 5) && uint8_t(answer[2]) == payload.size());
    else
        check(payload == answer.sliced(4, 2));
    return 0;
}
