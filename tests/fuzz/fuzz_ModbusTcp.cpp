// Modbus RTU answers over a byte stream as the links match them to the frames sent: a request sent
// in one to three copies per attempt, answers in any chunks, transactions one after the other with
// answers of the earlier ones still due. Matching never reads out of bounds, an answer taken as the
// transaction's own has the request's payload size and is made of bytes that came on the line, and
// no more answers are matched than frames were sent. Input: the request as for fuzz_ModbusRtu, the
// copies (bit 7: answers still due are written off before each new transaction), then chunks, each
// a length byte (bit 7: the transaction ends after it and a new one sends the request again) and
// its bytes.

#include "FuzzInput.h"
#include "FuzzModbusRequest.h"
#include "link/AnswerLedger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ModbusFrame;
    if (size < 5)
        return 0;
    const TRequest request = FuzzModbusRequest(data);
    const int copies = (data[4] & 0x7F) % 3 + 1;
    const bool writeOff = data[4] & 0x80;
    const int expected = ExpectedLength(request.FunctionCode, request.Quantity, request.RegisterDim);

    TAnswerLedger ledger;
    ledger.Begin();
    ledger.Sent(request, copies);
    qsizetype sent = copies;
    qsizetype matched = 0;
    // Every byte that came on the line, in order.
    QByteArray line;
    for (size_t at = 5; at < size;) {
        const bool next = data[at] & 0x80;
        const size_t length = std::min<size_t>(data[at] & 0x7F, size - at - 1);
        const QByteArrayView chunk(reinterpret_cast<const char *>(data + at + 1), qsizetype(length));
        at += 1 + length;
        line += chunk;
        for (const TAnswerLedger::TAnswer &answer : ledger.Receive(chunk).Answers) {
            check(line.contains(answer.Frame));
            if (answer.Check != ModbusFrame::TModbusError::SlaveNeedsTime)
                ++matched;
            if (answer.Current && answer.Check == ModbusFrame::TModbusError::None) {
                check(answer.Payload.size() == (request.FunctionCode <= 4 ? expected - 5 : 2));
                check(line.contains(answer.Payload));
            }
        }
        check(matched <= sent);
        check(ledger.Due() <= sent - matched);
        if (next) {
            ledger.End();
            if (writeOff) {
                ledger.WriteOff();
                sent = matched = 0;
            }
            ledger.Begin();
            ledger.Sent(request, copies);
            sent += copies;
        }
    }
    return 0;
}
