/*
 * Searches for a meter by trying lines and addresses one after another. Order turns the plan into
 * a list of candidates without repeats, and Run walks through it, setting the port's line when it
 * changes and handing each candidate to the Modbus or the Lunor try. A try that hears nothing
 * gives no find; otherwise the find says whether a meter, an exception or a garbled frame came
 * back. How long a try waits follows from the wire time of its frames, so slow lines get longer
 * windows. The port has to be open and its protocol set before the first try.
 */
#include "MeterScan.h"

#include "DeviceList.h"
#include "link/LunorFrame.h"
#include "link/ModbusFrame.h"
#include "link/MyCommunicationClass.h"
#include "link/ScanPort.h"
#include "model/MeterFacts.h"

#include <cmath>
#include <set>
#include <tuple>

namespace {
using MeterScan::TCandidate;

// Lunor's line: eight data bits, no parity, one stop bit.
constexpr int LunorParityIndex = 3;
// Modbus RTU marks the end of a frame by a silence of at least 3.5 characters.
constexpr double QuietCharacters = 3.5;

// Start bit, eight data bits, an optional parity bit and the stop bits: even parity with one stop
// bit makes 1 + 8 + 1 + 1 = 11. An index outside the list counts as 10, the length without parity
// and with one stop bit.
int bitsPerCharacter(int parityIndex)
{
    const QList<TParityChoice> &choices = DeviceList::ParityChoices();
    if (parityIndex < 0 || parityIndex >= choices.size())
        return 10;
    const TParityChoice &choice = choices.at(parityIndex);
    return 1 + 8 + (choice.Parity != ptNONE ? 1 : 0) + (choice.StopBits == sb2BITS ? 2 : 1);
}

TSerialSettings lineOf(const TCandidate &candidate)
{
    TSerialSettings line;
    line.Speed = TComPortBaudRate(candidate.BaudCode);
    const QList<TParityChoice> &choices = DeviceList::ParityChoices();
    // An index outside the list, such as -1, leaves parity and stop bits at the defaults of
    // TSerialSettings.
    if (candidate.ParityIndex >= 0 && candidate.ParityIndex < choices.size()) {
        line.Parity = TComPortParity(choices.at(candidate.ParityIndex).Parity);
        line.StopBits = TComPortStopBits(choices.at(candidate.ParityIndex).StopBits);
    }
    line.EnableDTROnOpen = true;
    return line;
}

// One read of two registers and what came back for it.
struct TRead
{
    QByteArray Bytes;
    std::optional<ModbusFrame::TModbusError> Check; // ParseAnswer's verdict; none when nothing came
    QByteArray Payload;
};

TRead readRegisters(TScanPort &port, const TCandidate &candidate, int address, int floorMs)
{
    const ModbusFrame::TRequest request{uint8_t(candidate.Address), 3, uint16_t(address), 2, 2, {}};
    QByteArray frame;
    ModbusFrame::BuildRequest(request, frame);
    const int expected = ModbusFrame::ExpectedLength(3, 2);
    // Ends the wait early: an exception frame is shorter than the expected answer, so waiting for
    // the full length would use up the whole window on each refusal. The length test comes first
    // so that bytes[1] exists.
    const auto whole = [expected](QByteArrayView bytes) {
        return bytes.size() >= expected ||
               (bytes.size() >= ModbusFrame::ExceptionLength && ModbusFrame::IsExceptionFunction(uint8_t(bytes[1])));
    };
    TRead read;
    read.Bytes = port.Exchange(frame, whole,
                               MeterScan::ReplyWindowMs(candidate, int(frame.size()), expected, floorMs));
    if (read.Bytes.isEmpty())
        return read;
    const qsizetype length = read.Bytes.size() >= 2 && ModbusFrame::IsExceptionFunction(uint8_t(read.Bytes[1]))
                                 ? ModbusFrame::ExceptionLength
                                 : expected;
    // Bytes beyond the frame are cut off before the check, so trailing noise does not spoil a good
    // answer. The minimum is needed because first() must not be asked for more bytes than came.
    read.Check = ModbusFrame::ParseAnswer(request, QByteArrayView(read.Bytes).first(std::min(length, read.Bytes.size())),
                                          read.Payload);
    return read;
}

// A try on a Modbus line: the firmware version, then the serial number of a meter that gave it.
std::optional<MeterScan::TFind> tryModbus(TScanPort &port, const MeterScan::TPlan &plan, const TCandidate &candidate)
{
    const TMeterFacts &facts = TMeterFacts::Of(plan.Tool);
    const TRead firmware = readRegisters(port, candidate, facts.FirmwareVersionAddress, plan.FloorMs);
    // No verdict means that nothing came back, which is the usual outcome for an unused slave ID
    // and is not a find.
    if (!firmware.Check)
        return std::nullopt;
    MeterScan::TFind find;
    find.Where = candidate;
    if (firmware.Check == ModbusFrame::TModbusError::None && firmware.Payload.size() >= 4) {
        find.Firmware = DecodeInt32(reinterpret_cast<const uint8_t *>(firmware.Payload.constData()));
        // Asked only of a meter that gave its firmware, so silent addresses cost one window and
        // not two. If this read fails, the find still counts as a meter and its serial number
        // stays 0.
        const TRead serial = readRegisters(port, candidate, facts.SerialNumberAddress, plan.FloorMs);
        if (serial.Check == ModbusFrame::TModbusError::None && serial.Payload.size() >= 4)
            find.SerialNumber = DecodeInt32(reinterpret_cast<const uint8_t *>(serial.Payload.constData()));
        return find;
    }
    // The exception bit alone is not enough, since noise can set it: an answer ParseAnswer judged
    // as Communication counts as Garbled. For a real exception the verdict's own number becomes
    // the code.
    const bool exception = firmware.Bytes.size() >= ModbusFrame::ExceptionLength &&
                           ModbusFrame::IsExceptionFunction(uint8_t(firmware.Bytes[1])) && firmware.Check != ModbusFrame::TModbusError::Communication;
    find.Kind = exception ? MeterScan::TKind::Exception : MeterScan::TKind::Garbled;
    find.ExceptionCode = exception ? int(*firmware.Check) : 0;
    return find;
}

// A try of the Lunor protocol: the version parameter, which every firmware keeps.
std::optional<MeterScan::TFind> tryLunor(TScanPort &port, const MeterScan::TPlan &plan, const TCandidate &candidate)
{
    using namespace LunorFrame;
    const int address = TMeterFacts::Of(plan.Tool).OldestSerialFirmwareAddress;
    TRequest request;
    request.SerialNumber = uint32_t(candidate.Address);
    request.Command = cmdInteger;
    request.Direction = dirRead;
    request.Address = uint32_t(address);
    const QByteArray frame = BuildRequest(request);
    const int expected = AnswerLength(4);
    const QByteArray bytes = port.Exchange(
        frame, [=](QByteArrayView got) { return got.size() >= expected; },
        MeterScan::ReplyWindowMs(candidate, int(frame.size()), expected, plan.FloorMs));
    if (bytes.isEmpty())
        return std::nullopt;
    MeterScan::TFind find;
    find.Where = candidate;
    TAnswer answer;
    // The length must match exactly, so an answer with extra bytes is Garbled here, whereas the
    // Modbus try cuts them off. The address is compared too, to make sure the answer belongs to
    // this request.
    if (bytes.size() == expected && CheckAnswer(bytes, request.SerialNumber, 4, cmdInteger, dirRead, answer) == TCheck::Ok &&
        answer.Address == uint32_t(address)) {
        find.Firmware = Int32At(answer.Data, 0);
        // The answer was checked against the serial number asked for, so that number can be taken
        // over without a second read.
        find.SerialNumber = candidate.Address;
    } else {
        find.Kind = MeterScan::TKind::Garbled;
    }
    return find;
}
} // namespace

namespace MeterScan {

// With nothing known, two bauds, three parities and slaves 1 to 247, this gives 6 tries for slave
// 1 and then 6 × 246 = 1476 for the others, 1482 in all.
QList<TCandidate> Order(const TPlan &plan)
{
    QList<TCandidate> order;
    std::set<std::tuple<int, int, int32_t>> tried;
    const auto add = [&](const TCandidate &candidate) {
        // insert reports false for a combination already listed, so the first place it was added
        // at is the one it keeps.
        if (tried.insert({candidate.BaudCode, candidate.ParityIndex, candidate.Address}).second)
            order << candidate;
    };
    for (const TCandidate &known : plan.Known)
        add(known);
    if (plan.Lunor) {
        // The sweep asks for one serial number on each baud, that of the first known candidate;
        // further known entries are tried only with their own settings.
        const int32_t serial = plan.Known.isEmpty() ? 0 : plan.Known.first().Address;
        for (const int baud : plan.BaudCodes)
            add({baud, LunorParityIndex, serial});
        return order;
    }
    // An empty list becomes a single -1, so the loops below still run once and sweep the slave IDs
    // behind a gateway.
    const QList<int> bauds = plan.BaudCodes.isEmpty() ? QList<int>{-1} : plan.BaudCodes;
    const QList<int> parities = plan.ParityIndexes.isEmpty() ? QList<int>{-1} : plan.ParityIndexes;
    if (plan.FirstSlave <= 1 && plan.LastSlave >= 1)
        for (const int baud : bauds)
            for (const int parity : parities)
                add({baud, parity, 1});
    for (const int baud : bauds)
        for (const int parity : parities)
            for (int slave = plan.FirstSlave; slave <= plan.LastSlave; ++slave)
                add({baud, parity, slave});
    return order;
}

double WireMs(const TCandidate &candidate, int bytes)
{
    // Behind a gateway the baud is unknown, and the 0 makes both wire and quiet time vanish from
    // the reply window.
    if (candidate.BaudCode < 0)
        return 0;
    const int32_t baud = SerialPortSetup::BaudRate(TComPortBaudRate(candidate.BaudCode));
    return baud > 0 ? 1000.0 * bytes * bitsPerCharacter(candidate.ParityIndex) / baud : 0;
}

// A request of 8 bytes and an answer of 9 at 19200 baud with 11 bits per character take 9.74 ms,
// the quiet time 2.01 ms; rounded up that is 12, and a floor of 20 makes 32 ms.
int ReplyWindowMs(const TCandidate &candidate, int requestBytes, int answerBytes, int floorMs)
{
    const double wire = WireMs(candidate, requestBytes) + WireMs(candidate, answerBytes);
    const double quiet = QuietCharacters * WireMs(candidate, 1);
    return int(std::ceil(wire + quiet)) + floorMs;
}

TResult Run(TScanPort &port, const TPlan &plan, const std::function<void(const TProgress &, const QList<TFind> &)> &progress,
            const std::function<bool()> &cancelled)
{
    TResult result;
    if (!port.Open()) {
        result.Error = port.Failure();
        return result;
    }
    port.SetProtocol(plan.Lunor ? TScanPort::TProtocol::Lunor : TScanPort::TProtocol::Modbus);
    const QList<TCandidate> order = Order(plan);
    // A line where something speaks in garbled frames is named once, not for every slave ID.
    std::set<std::pair<int, int>> garbledLines;
    // The line last set on the port; empty at first, so the first serial candidate sets it.
    std::optional<std::pair<int, int>> line;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (cancelled && cancelled()) {
            result.Cancelled = true;
            break;
        }
        const TCandidate &candidate = order.at(i);
        if (progress)
            progress({int(i), int(order.size()), candidate}, result.Found);
        const std::pair<int, int> candidateLine{candidate.BaudCode, candidate.ParityIndex};
        // The sweep keeps to one line for all its slaves, so the port is set up again only when
        // baud or parity changes. A gateway candidate leaves the port alone.
        if (candidate.BaudCode >= 0 && line != candidateLine) {
            port.SetLine(lineOf(candidate));
            line = candidateLine;
        }
        ++result.Tries;
        const std::optional<TFind> find =
            plan.Lunor ? tryLunor(port, plan, candidate) : tryModbus(port, plan, candidate);
        // Looked at before the find, so whatever a try returned while the port went away is
        // dropped; earlier finds stay in the result.
        if (port.Lost()) {
            result.Error = port.Failure();
            break;
        }
        if (!find)
            continue;
        // Only garbled finds are thinned out this way; exceptions are kept for each slave ID, as
        // each points to a device.
        if (find->Kind == TKind::Garbled && !garbledLines.insert(candidateLine).second)
            continue;
        result.Found << *find;
        // Exceptions and garbled frames do not end the scan, since the meter sought may still
        // answer at a later candidate.
        if (find->Kind == TKind::Meter && !plan.FindAll)
            break;
    }
    // A closing report with the tries really made: after a cancel or an early find Done stays
    // below Total, unless the last candidate was reached. The candidate in it is a default one,
    // not a try.
    if (progress)
        progress({result.Tries, int(order.size()), {}}, result.Found);
    return result;
}

QString LineText(const TCandidate &candidate)
{
    if (candidate.BaudCode < 0)
        return QStringLiteral("the gateway's line");
    QString text = QStringLiteral("%1 baud").arg(SerialPortSetup::BaudRate(TComPortBaudRate(candidate.BaudCode)));
    const QList<TParityChoice> &choices = DeviceList::ParityChoices();
    if (candidate.ParityIndex >= 0 && candidate.ParityIndex < choices.size())
        text += QStringLiteral(", ") + choices.at(candidate.ParityIndex).Text;
    return text;
}

} // namespace MeterScan
