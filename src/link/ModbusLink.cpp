/*
 * Turns meter operations into Modbus register requests, reading with function 3 and writing with
 * function 16, and sends them one by one through the transport's Transact. Integers, clock fields
 * and calibration values go through ReadInteger and WriteInteger, which rest on readRegisters and
 * writeRegisters; ReadBlock calls Transact itself. Statistics need a fixed order, since a page
 * must be selected by a write before its window is read. An operation of several requests stops at
 * the first that fails, and what was written before stays written.
 */
#include "ModbusLink.h"

#include "FrameText.h"
#include "StatisticsPages.h"

#include <algorithm>

namespace {
constexpr uint8_t ReadHoldingRegisters = 3;
constexpr uint8_t WriteMultipleRegisters = 16;

// The page window hands out whole registers: 196 bytes for the 195 of days 17..31.
constexpr int registersFor(int bytes)
{
    return (bytes + 1) / 2;
}

const uint8_t *bytesOf(const QByteArray &data)
{
    // The pointer is good only while data lives and is not modified.
    return reinterpret_cast<const uint8_t *>(data.constData());
}

// Clock kinds 2..6.
int clockFieldAddress(const TMeterFacts &facts, int kind)
{
    // Kind 2 is element 0 and kind 6 element 4; the callers let only these kinds through.
    return facts.ClockFieldAddresses.at(size_t(kind - 2));
}
} // namespace

bool TModbusLink::secretWrite(const ModbusFrame::TRequest &request) const
{
    switch (request.FunctionCode) {
    case 5:
    case 6:
        return Secret(request.Offset);
    case 15:
    case 16:
        // A block write covers quantity registers, so the whole range is asked about and not just
        // its first address.
        return Secret(request.Offset, request.Quantity);
    }
    return false;
}

void TModbusLink::ReportRequest(const ModbusFrame::TRequest &request, const QByteArray &frame) const
{
    Report([&] { return FrameText::ModbusRequest(frame, secretWrite(request)); });
}

void TModbusLink::ReportReceived(const TAnswerLedger::TReceived &received) const
{
    for (const TAnswerLedger::TAnswer &answer : received.Answers)
        Report([&] {
            // Each answer is explained by the request it belongs to, which for a late one is not
            // the request now running.
            TFrameLine line =
                FrameText::ModbusAnswer(answer.Frame, &answer.Request, secretWrite(answer.Request));
            if (!answer.Current)
                line.Meaning = QStringLiteral("late answer to an earlier request, dropped: ") + line.Meaning;
            return line;
        });
    if (!received.Dropped.isEmpty())
        Report([&] { return FrameText::Noise(received.Dropped); });
}

void TModbusLink::ReportSettling(const TAnswerLedger &ledger) const
{
    Report([&] {
        return FrameText::Event(
            QStringLiteral(
                "%1 still due to earlier requests, which this one's could be taken for: waiting for them")
                .arg(ledger.Due() == 1 ? QStringLiteral("1 answer")
                                       : QStringLiteral("%1 answers").arg(ledger.Due())));
    });
}

// On true, data holds at least two bytes per register, 4 for a quantity of 2, which is why
// ReadInteger can decode without a size check. On false it may hold a short answer and must not be
// used.
bool TModbusLink::readRegisters(int address, int quantity, QByteArray &data)
{
    if (!Transact(ReadHoldingRegisters, uint16_t(address), uint16_t(quantity), {}, data))
        return false;
    // A slave that sends fewer bytes than asked for must not leave the caller decoding garbage.
    return data.size() >= 2 * quantity;
}

// The quantity is half the byte count, so data must have an even size: WriteInteger passes 4
// bytes, and WriteText asks for an even length. The echo is not handed on, as only the success of
// Transact matters here.
bool TModbusLink::writeRegisters(int address, const QByteArray &data)
{
    QByteArray echo;
    return Transact(WriteMultipleRegisters, uint16_t(address), uint16_t(data.size() / 2), data, echo);
}

bool TModbusLink::ReadInteger(int address, int32_t &value)
{
    QByteArray data;
    if (!readRegisters(address, 2, data))
        return false;
    value = DecodeInt32(bytesOf(data));
    return true;
}

bool TModbusLink::WriteInteger(int address, int32_t value)
{
    QByteArray data(4, '\0');
    EncodeInt32(value, reinterpret_cast<uint8_t *>(data.data()));
    return writeRegisters(address, data);
}

// An odd byteLength is rounded down to whole registers, as in WriteText: 21 reads 10 registers, 20
// bytes.
bool TModbusLink::ReadText(int address, QString &text, int byteLength)
{
    QByteArray data;
    if (!readRegisters(address, byteLength / 2, data))
        return false;
    text = DecodeText(data);
    return true;
}

bool TModbusLink::WriteText(int address, const QString &text, int byteLength)
{
    return writeRegisters(address, EncodeText(text, byteLength / 2 * 2));
}

// lastIndex is the last index wanted, so 9 keeps 10 bytes and -1 none. Unlike readRegisters this
// does not insist on the full count: the buffer may come out shorter than lastIndex + 1, and
// callers must look at its size.
bool TModbusLink::ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address)
{
    QByteArray data;
    if (!Transact(ReadHoldingRegisters, uint16_t(address), uint16_t(byteCount / 2), {}, data))
        return false;
    buffer = data.left(std::max(0, lastIndex + 1));
    return true;
}

bool TModbusLink::ReadFirmwareVersion(int &version)
{
    int32_t value = 0;
    if (!ReadInteger(Facts.FirmwareVersionAddress, value))
        return false;
    version = value;
    return true;
}

bool TModbusLink::ReadClockField(int kind, int &value)
{
    // Stays 0 for kind 1, which therefore succeeds with the value 0 and without a request.
    int32_t raw = 0;
    switch (kind) {
    case 0:
        if (!ReadInteger(Facts.ClockPresentAddress, raw))
            return false;
        break;
    case 1:
        // The meters keep no seconds register.
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        if (!ReadInteger(clockFieldAddress(Facts, kind), raw))
            return false;
        break;
    default:
        return false;
    }
    value = raw;
    return true;
}

bool TModbusLink::WriteClockField(int kind, int value)
{
    switch (kind) {
    case 0:
        // Kind 0 has one address fact for writing and another, ClockPresentAddress, for reading.
        return WriteInteger(Facts.ClockFieldZeroWriteAddress, value);
    case 1:
        // Reported as done without a request, so a caller that writes the kinds in turn does not
        // fail here.
        return true;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return WriteInteger(clockFieldAddress(Facts, kind), value);
    default:
        return false;
    }
}

bool TModbusLink::WriteCalibrationPoint(int index, int32_t value)
{
    const int address = Facts.CalibrationPointAddress(index);
    // A negative address means that the index has no register; the && then keeps any request from
    // going out.
    return address >= 0 && WriteInteger(address, value);
}

bool TModbusLink::WriteCalibrationPair(int index, int32_t value, int32_t measuredValue)
{
    const int address = Facts.CalibrationPointAddress(index);
    // Two separate writes: if the second fails, the first has already reached the meter and is not
    // undone.
    return address >= 0 && WriteInteger(address, value) &&
           WriteInteger(Facts.MeasuredPointAddress(index), measuredValue);
}

bool TModbusLink::ReadCalibrationPoint(int index, int32_t &value)
{
    const int address = Facts.CalibrationPointAddress(index);
    return address >= 0 && ReadInteger(address, value);
}

bool TModbusLink::ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue)
{
    const int address = Facts.CalibrationPointAddress(index);
    return address >= 0 && ReadInteger(address, value) &&
           ReadInteger(Facts.MeasuredPointAddress(index), measuredValue);
}

bool TModbusLink::ReadMemoryModulePresent(bool &present)
{
    int32_t value = 0;
    if (!ReadInteger(Facts.MemoryModuleAddress, value))
        return false;
    // Any other value than 1 counts as absent, and present is left alone when the read fails.
    present = value == 1;
    return true;
}

bool TModbusLink::readStatisticsPage(int page, std::initializer_list<int> pieces, QByteArray &buffer,
                                     int lastIndex)
{
    // The page number travels as a 16-bit quantity.
    if (!WriteInteger(Facts.StatisticsPageSelector, uint16_t(page)))
        return false;
    // Pieces are read back to back and joined: {64, 62} reads 64 registers at the window's start
    // and 62 from 64 registers further on. The buffer is filled only once they have all come, so a
    // failed piece leaves it as it was.
    QByteArray pageBytes;
    int address = Facts.StatisticsPageWindow;
    for (const int quantity : pieces) {
        QByteArray data;
        if (!readRegisters(address, quantity, data))
            return false;
        pageBytes += data;
        address += quantity;
    }
    StatisticsPages::Deliver(pageBytes, lastIndex, buffer);
    return true;
}

bool TModbusLink::ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour)
{
    // The page takes 126 registers, one more than a single Modbus read may ask for, hence two
    // pieces.
    return readStatisticsPage(StatisticsPages::FiveMinutePage(month, day, hour), {64, 62}, buffer, lastIndex);
}

bool TModbusLink::ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day)
{
    return readStatisticsPage(StatisticsPages::HourPage(month, day),
                              {registersFor(StatisticsPages::HourBytes)}, buffer, lastIndex);
}

bool TModbusLink::ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day)
{
    return readStatisticsPage(StatisticsPages::DayPage(month, day),
                              {registersFor(StatisticsPages::DayBytes(day))}, buffer, lastIndex);
}

bool TModbusLink::ReadMonthRecord(QByteArray &buffer, int lastIndex, int month)
{
    return readStatisticsPage(StatisticsPages::MonthPage(month), {registersFor(StatisticsPages::MonthBytes)},
                              buffer, lastIndex);
}
