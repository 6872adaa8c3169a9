// Modbus RTU answers over TCP as the link frames them out of the byte stream: requests sent in one
// to three copies, answers in any chunks, spare answers of the last request between, and those
// still due to a failed one. Framing never reads out of bounds, and an answer taken has the
// request's payload size, made of bytes that came on the line. Input: the request as for
// fuzz_ModbusRtu, the copies (bit 7: a failed request is given up, its answers still due), then
// chunks, each a length byte (bit 7: arrived outside a request) and its bytes.

#include "FuzzInput.h"
#include "FuzzModbusRequest.h"
#include "link/ModbusAnswerStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ModbusFrame;
    if (size < 5)
        return 0;
    const TRequest request = FuzzModbusRequest(data);
    const int copies = (data[4] & 0x7F) % 3 + 1;
    const bool abandon = data[4] & 0x80;
    const int expected = ExpectedLength(request.FunctionCode, request.Quantity, request.RegisterDim);

    TModbusAnswerStream stream;
    stream.Start(request, copies);
    // Every byte that came on the line, in order.
    QByteArray line;
    for (size_t at = 5; at < size;) {
        const bool idle = data[at] & 0x80;
        const size_t length = std::min<size_t>(data[at] & 0x7F, size - at - 1);
        const QByteArrayView chunk(reinterpret_cast<const char *>(data + at + 1), qsizetype(length));
        at += 1 + length;
        line += chunk;
        if (idle) {
            stream.ReceiveIdle(chunk);
            stream.Start(request, copies);
            continue;
        }
        const TModbusAnswerStream::TOutcome outcome = stream.Receive(chunk);
        if (outcome == TModbusAnswerStream::TOutcome::Answered) {
            check(stream.Payload().size() == (request.FunctionCode <= 4 ? expected - 5 : 2));
            check(line.contains(stream.Payload()));
        }
        if (outcome == TModbusAnswerStream::TOutcome::Failed && abandon) {
            // The link gives the request up; the next one is a transaction of its own.
            stream.Abandon();
            stream.NewTransaction();
        }
        if (outcome != TModbusAnswerStream::TOutcome::Waiting) {
            stream.Start(request, copies);
        }
    }
    return 0;
}
