/*
 * Carries the meter operations over a serial port, blocking the caller until an answer comes or
 * the attempts run out. Most calls build a request and pass it to transact, which lets settle wait
 * out older answers that could be mistaken for the new one, sends the frame, and has receiveFrame
 * read until a frame of the expected shape arrives. Answers still owed are kept in m_due, and
 * m_lastActivity tells how long the line has been quiet. After failures ResyncPort reopens the
 * port, at the moments the operation chose. SelectTotalKind and ReadLunorOnlineValues work outside
 * transact: one sends, the other takes a record that comes.
 */
#include "MyCommPort.h"

#include "FrameText.h"

#include "SerialPortSetup.h"
#include "StatisticsPages.h"
#include "model/Errors.h"

#include <QDeadlineTimer>
#include <QScopedValueRollback>
#include <algorithm>

using namespace LunorFrame;

namespace {
// Clock field kinds run from 0 (clock present) to 6 (year - 2000).
constexpr int LastClockFieldKind = 6;
// Calibration pairs are addressed after the three points.
constexpr int CalibrationPairOffset = 3;

// Pairs are sent as index + CalibrationPairOffset, that is 4 to 6, so without this check point 4
// would address the pair of index 1.
bool isCalibrationIndex(int index)
{
    return index >= 1 && index <= 3;
}

// Marked noreturn so that a bool function may end in this call without a return value.
[[noreturn]] void notForComPort()
{
    throw EToolError(QStringLiteral("Not implemented for COM port!"));
}

[[noreturn]] void functionDisabled()
{
    throw EToolError(QStringLiteral("Function disabled!"));
}
} // namespace

TMyCommPort::TMyCommPort(TToolKind tool, QObject *parent) : TMyCommunication(pkLunorSerial, tool, parent)
{
    m_config.Timeout = Facts.DefaultTimeoutMs;
}

TMyCommPort::~TMyCommPort()
{
    Close();
}

// DeviceAddress and Timeout count from the next request on, but an open port keeps its device
// until it is opened again.
void TMyCommPort::Configure(const TLinkConfig &config)
{
    m_config = config;
}

void TMyCommPort::GetConfiguration(TLinkConfig &config) const
{
    FillSerialConfiguration(m_config, config);
}

int TMyCommPort::GetComPort() const
{
    return m_config.ComPort;
}

// Closing first makes a changed ComPort take effect. It also clears m_lost, so after a failed Open
// the requests do not try to open the port by themselves.
bool TMyCommPort::Open()
{
    closePort();
    return openPort();
}

QString TMyCommPort::OpenFailure() const
{
    return SerialPortSetup::OpenFailureText(m_port);
}

void TMyCommPort::Close()
{
    closePort();
    m_inOperation = false;
    // Only here are the owed answers forgotten along with the port. ResyncPort uses closePort,
    // which keeps them, because the meter may still send them to the reopened port.
    m_due.clear();
}

// Only a port that ResyncPort failed to reopen is opened again here; one that was closed by its
// owner, or not yet opened, stays closed.
bool TMyCommPort::ensureOpen()
{
    if (!m_port.isOpen() && m_lost && openPort())
        m_lost = false;
    return m_port.isOpen();
}

bool TMyCommPort::openPort()
{
    if (!SerialPortSetup::Open(m_port, SerialPortSetup::ComPortDevice(Tool, m_config.ComPort)))
        return false;
    TSerialSettings line;
    line.Speed = br9600;
    line.DataBits = db8BITS;
    line.Parity = ptNONE;
    line.StopBits = sb1BITS;
    line.RtsControl = rcRTSEnable;
    line.EnableDTROnOpen = true;
    // A pty refuses some of these; the port still carries the frames.
    SerialPortSetup::Apply(m_port, line);
    // Drops whatever came in before the line settings were applied.
    m_port.clear(QSerialPort::AllDirections);
    return true;
}

void TMyCommPort::closePort()
{
    m_lost = false;
    if (m_port.isOpen())
        m_port.close();
}

void TMyCommPort::setRts(bool on)
{
    // Ports without modem lines (a pty) refuse; the frame goes out all the same.
    m_port.setRequestToSend(on);
    m_port.clearError();
}

bool TMyCommPort::writeAll(const QByteArray &bytes)
{
    if (m_port.write(bytes) != bytes.size())
        return false;
    // The caller switches RTS right after this, so the bytes must have left first; the time
    // allowed grows with their number.
    return SerialPortSetup::Drain(m_port, WriteTotalConstant + WriteTotalPerByte * int(bytes.size()));
}

// Length follows the data and is 0 for the reads; ReadBlock replaces it with the number of bytes
// it wants.
LunorFrame::TRequest TMyCommPort::request(uint8_t command, uint8_t direction, int address,
                                          const QByteArray &data) const
{
    TRequest r;
    r.SerialNumber = uint32_t(m_config.DeviceAddress);
    r.Length = uint8_t(data.size());
    r.Command = command;
    r.Direction = direction;
    r.Address = uint32_t(address);
    r.Data = data;
    return r;
}

bool TMyCommPort::sendFrame(const TRequest &request)
{
    if (!ensureOpen())
        return false;
    // The RS485 converters of these meters send while RTS is off.
    setRts(false);
    const QByteArray frame = BuildRequest(request);
    const bool written = writeAll(frame);
    // Switched back after a failed write too, so the converter is not left in its sending state.
    setRts(true);
    m_lastActivity.start();
    Report([&] {
        return FrameText::LunorRequest(frame, request.Command == cmdInteger && Secret(int(request.Address)));
    });
    return written;
}

// Takes one frame from the port. Until a whole header is there, the limit is first; then the
// length in the header sets a total limit, and a pause longer than ReadInterval also ends the
// frame. Nothing means that no byte came, Garbage that bytes came but make no valid frame from
// this meter.
TMyCommPort::TIncoming TMyCommPort::takeFrame(QDeadlineTimer first, QByteArray &frame)
{
    while (m_port.bytesAvailable() < HeaderBytes) {
        if (first.hasExpired() || !m_port.waitForReadyRead(int(first.remainingTime()))) {
            // Bytes short of a header stay in the queue; settle clears the input when it meets
            // Garbage.
            const bool none = m_port.bytesAvailable() == 0;
            m_port.clearError();
            return none ? TIncoming::Nothing : TIncoming::Garbage;
        }
    }
    m_lastActivity.start();
    // Peeked, not read, so that the read below takes the frame with its header.
    const THeader header = HeaderAt(m_port.peek(HeaderBytes));
    const int frameBytes = AnswerLength(header.Length);
    QDeadlineTimer total(ReadTotalConstant + ReadTotalPerByte * frameBytes);
    while (m_port.bytesAvailable() < frameBytes) {
        const int wait = int(std::min<qint64>(ReadInterval, total.remainingTime()));
        if (wait <= 0 || !m_port.waitForReadyRead(wait))
            break;
    }
    // A short frame is dropped with the rest of it; what follows a complete one stays queued.
    frame = m_port.read(frameBytes);
    m_port.clearError();
    m_lastActivity.start();
    TAnswer checked;
    // The frame is checked against its own header, which shows only that it is intact and from
    // this meter. Whether it is the answer wanted is for receiveFrame to decide.
    const bool whole =
        frame.size() == frameBytes && CheckAnswer(frame, uint32_t(m_config.DeviceAddress), header.Length,
                                                  header.Command, header.Direction, checked) == TCheck::Ok;
    Report([&] {
        if (!whole && (frame.size() != frameBytes || header.SerialNumber != uint32_t(m_config.DeviceAddress)))
            return FrameText::Noise(frame);
        return FrameText::LunorAnswer(frame, header.Command == cmdInteger && Secret(int(header.Address)));
    });
    return whole ? TIncoming::Frame : TIncoming::Garbage;
}

bool TMyCommPort::receiveFrame(const TShape &shape, TAnswer &answer)
{
    if (!m_port.isOpen())
        return false;
    // One deadline serves the whole loop, so dropped frames do not prolong the wait for the next
    // one to begin. A negative Timeout counts as 0.
    QDeadlineTimer first(std::max(0, m_config.Timeout));
    for (;;) {
        QByteArray frame;
        switch (takeFrame(first, frame)) {
        case TIncoming::Frame:
            break;
        case TIncoming::Nothing:
            Report([this] {
                return FrameText::Event(QStringLiteral("no answer within %1 ms").arg(m_config.Timeout));
            });
            return false;
        case TIncoming::Garbage:
            return false;
        }
        const THeader header = HeaderAt(frame);
        const TShape got{header.Command, header.Direction, header.Address, header.Length};
        // Done before the comparison, because a frame that is not wanted here may still pay off an
        // entry of m_due.
        answered(got);
        // Without an address in the shape any address fits, which ReadLunorOnlineValues needs.
        // CheckAnswer runs a second time to fill answer, as takeFrame keeps only the verdict of
        // its own check.
        if (got.Command == shape.Command && got.Direction == shape.Direction && got.Length == shape.Length &&
            (!shape.Address || got.Address == shape.Address))
            return CheckAnswer(frame, uint32_t(m_config.DeviceAddress), shape.Length, shape.Command,
                               shape.Direction, answer) == TCheck::Ok;
        // A late answer to another request, or a frame the meter streams: the answer may still come.
        Report([] { return FrameText::Event(QStringLiteral("not the answer waited for: dropped")); });
    }
}

bool TMyCommPort::transact(int attempts, TResync resync, const TRequest &request, int answerLength,
                           TAnswer &answer)
{
    if (!ensureOpen())
        return false;
    // The length is the answer's, not the request's: ReadInteger sends a length of 0 and waits for
    // 4 bytes.
    const TShape shape{request.Command, request.Direction, request.Address & AddressMask, answerLength};
    // Once is enough: the attempts repeat the same request, so a late answer to the first serves
    // the second just as well.
    settle(request, shape);
    for (int i = 0; i < attempts && !StopRequested(); ++i) {
        if (sendFrame(request)) {
            // Noted only when the frame was written completely; otherwise no answer is counted as
            // due.
            sent(request, shape);
            if (receiveFrame(shape, answer))
                return true;
        }
        // Runs after the last attempt too, so the next operation starts on a freshly opened port.
        if (resync == TResync::AfterEachFailure)
            ResyncPort();
    }
    if (resync == TResync::AfterAllFailed)
        ResyncPort();
    return false;
}

// Waits until no answer due could be taken for this request's. It ends early when the line has
// been quiet for quietLimit, when the same span has passed since the call, when the port is closed
// or on a stop request. Without confusable answers it returns at once.
void TMyCommPort::settle(const TRequest &request, const TShape &shape)
{
    const qint64 quietLimit = qint64(QuietTimeouts) * std::max(0, m_config.Timeout);
    // A line that never falls quiet cannot hold the request: the shape of the answer keeps it apart
    // from all but those of the same request.
    const QDeadlineTimer limit(quietLimit);
    if (confusable(request, shape))
        Report([] {
            return FrameText::Event(
                QStringLiteral("answers still due to an earlier request of this kind: waiting for them"));
        });
    while (confusable(request, shape) && m_port.isOpen() && !limit.hasExpired() && !StopRequested()) {
        // Counted from the last traffic, which may lie before this call, so a line that has long
        // been quiet costs no wait.
        const qint64 quietLeft = quietLimit - m_lastActivity.elapsed();
        if (!m_lastActivity.isValid() || quietLeft <= 0) {
            // After such a silence nothing owed is expected any more, so every entry goes, not
            // just the confusable ones.
            m_due.clear();
            return;
        }
        QByteArray frame;
        switch (takeFrame(QDeadlineTimer(std::min(quietLeft, limit.remainingTime())), frame)) {
        case TIncoming::Frame: {
            const THeader header = HeaderAt(frame);
            answered({header.Command, header.Direction, header.Address, header.Length});
            break;
        }
        case TIncoming::Garbage:
            // Cleared so that a leftover fragment is not read as the head of the next frame.
            m_port.clear(QSerialPort::Input);
            break;
        case TIncoming::Nothing:
            break;
        }
    }
}

// An older answer of the same shape does harm if its request carried other data, or if a write was
// counted since. Read an address (WritesBefore 0), write it (m_writes 1), read it again: the first
// read's late answer would bring the old value, and 1 > 0 makes it confusable. Repeating the read
// with no write between is harmless.
bool TMyCommPort::confusable(const TRequest &request, const TShape &shape) const
{
    return std::any_of(m_due.begin(), m_due.end(), [&](const TDue &due) {
        return due.Shape == shape && (due.Data != request.Data || m_writes > due.WritesBefore);
    });
}

void TMyCommPort::sent(const TRequest &request, const TShape &shape)
{
    // A write counts once, however often it goes out.
    const TDue sending{shape, request.Data, 0};
    // Only the latest write is compared: writing 1, then 2, then 1 again to one address counts
    // three.
    if (request.Direction == dirWrite &&
        !(m_lastWrite && m_lastWrite->Shape == shape && m_lastWrite->Data == request.Data)) {
        ++m_writes;
        m_lastWrite = sending;
    }
    // For a write the count already includes the write itself, so its own repetitions are not
    // confusable with it.
    m_due.push_back({shape, request.Data, m_writes});
}

// Each frame sent has its own entry, and one answer removes one, the oldest of its shape. A frame
// that nobody asked for matches none and changes nothing.
void TMyCommPort::answered(const TShape &shape)
{
    const auto due =
        std::find_if(m_due.begin(), m_due.end(), [&](const TDue &d) { return d.Shape == shape; });
    if (due != m_due.end())
        m_due.erase(due);
}

bool TMyCommPort::ResyncPort()
{
    Report([] {
        return FrameText::Event(
            QStringLiteral("resync: the port opened again, %1 bytes 0xFF sent").arg(ResyncBytes));
    });
    closePort();
    if (!openPort()) {
        // Set after closePort, which clears it; without it ensureOpen would not try the port again
        // at the next request.
        m_lost = true;
        return false;
    }
    setRts(false);
    const bool written = writeAll(QByteArray(ResyncBytes, char(0xFF)));
    m_port.clearError();
    // The 0xFF bytes have drained, so only stale input is left to drop.
    m_port.clear(QSerialPort::Input);
    setRts(true);
    return written;
}

bool TMyCommPort::ReadInteger(int address, int32_t &value)
{
    // While the flag is set PurgeReceive leaves the input alone. The rollback restores the earlier
    // value instead of false, so the flag survives when ReadFirmwareVersion calls this function.
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    if (!transact(RequestAttempts(), TResync::AfterEachFailure, request(cmdInteger, dirRead, address), 4,
                  answer))
        return false;
    value = Int32At(answer.Data, 0);
    return true;
}

bool TMyCommPort::WriteInteger(int address, int32_t value)
{
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    // Success means that an answer of the right shape came; the value in it is not compared with
    // the one written.
    return transact(writeAttempts(), TResync::AfterEachFailure,
                    request(cmdInteger, dirWrite, address, BigEndian32(value)), 4, answer);
}

// Sends once and does not wait: true says only that the frame was written. settle comes first all
// the same, and the frame is noted as one that may still be answered.
bool TMyCommPort::SendInteger(int address, int32_t value)
{
    // The Korvel tool has no unanswered write on this link.
    if (Tool == TToolKind::Korvel)
        NotImplemented();
    const QScopedValueRollback busy(m_inOperation, true);
    const TRequest r = request(cmdInteger, dirWrite, address, BigEndian32(value));
    const TShape shape{r.Command, r.Direction, r.Address, 4};
    settle(r, shape);
    if (!sendFrame(r))
        return false;
    // Its answer, if one comes, is nobody's.
    sent(r, shape);
    return true;
}

bool TMyCommPort::ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address)
{
    const QScopedValueRollback busy(m_inOperation, true);
    TRequest r = request(cmdReadBlock, dirRead, address);
    r.Length = byteCount;
    TAnswer answer;
    if (!transact(RequestAttempts(), TResync::AfterEachFailure, r, byteCount, answer))
        return false;
    // lastIndex is inclusive: 3 keeps four bytes, a negative one none.
    buffer = answer.Data.left(std::max(0, lastIndex + 1));
    return true;
}

bool TMyCommPort::ReadFirmwareVersion(int &version)
{
    if (!ensureOpen())
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    // A meter that does not answer this command is tried through a register below, so no resync is
    // spent here.
    if (transact(RequestAttempts(), TResync::Never, request(cmdFirmwareVersion, dirRead, 0), 4, answer)) {
        version = Int32At(answer.Data, 0);
        return true;
    }
    int32_t value = 0;
    if (!ReadInteger(Facts.OldestSerialFirmwareAddress, value)) {
        ResyncPort();
        return false;
    }
    // The register identifies just this one firmware; any other value leaves the version unknown
    // and the call fails.
    if (value != Facts.OldestSerialFirmware)
        return false;
    version = value;
    return true;
}

bool TMyCommPort::ReadClockField(int kind, int &value)
{
    if (kind < 0 || kind > LastClockFieldKind)
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    if (!transact(RequestAttempts(), TResync::Never, request(cmdClockField, dirRead, kind), 1, answer))
        return false;
    // Through uint8_t, so that a byte above 127 does not turn negative.
    value = uint8_t(answer.Data[0]);
    return true;
}

// The value travels as one byte. The year, kind 6, must therefore be passed as 24: 2024 would go
// out as 232.
bool TMyCommPort::WriteClockField(int kind, int value)
{
    if (kind < 0 || kind > LastClockFieldKind)
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    return transact(RequestAttempts(), TResync::AfterEachFailure,
                    request(cmdClockField, dirWrite, kind, QByteArray(1, char(value))), 1, answer);
}

bool TMyCommPort::WriteCalibrationPoint(int index, int32_t value)
{
    if (!isCalibrationIndex(index))
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    // The attempts follow each other on the same open port, with a single resync once they have
    // all failed.
    return transact(writeAttempts(), TResync::AfterAllFailed,
                    request(cmdCalibration, dirWrite, index, BigEndian32(value)), 4, answer);
}

bool TMyCommPort::WriteCalibrationPair(int index, int32_t value, int32_t measuredValue)
{
    if (!isCalibrationIndex(index))
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    // Both values share one frame, so they arrive together or not at all: index 2 goes to address
    // 5 with 8 bytes, the value first.
    return transact(writeAttempts(), TResync::AfterAllFailed,
                    request(cmdCalibration, dirWrite, index + CalibrationPairOffset,
                            BigEndian32(value) + BigEndian32(measuredValue)),
                    8, answer);
}

// This and the three functions after it throw EToolError instead of returning false, so callers
// must be ready for an exception.
bool TMyCommPort::ReadCalibrationPoint(int, int32_t &)
{
    functionDisabled();
}

bool TMyCommPort::ReadCalibrationPair(int, int32_t &, int32_t &)
{
    functionDisabled();
}

bool TMyCommPort::ReadText(int, QString &, int)
{
    notForComPort();
}

bool TMyCommPort::WriteText(int, const QString &, int)
{
    notForComPort();
}

bool TMyCommPort::ReadMemoryModulePresent(bool &present)
{
    QByteArray flag;
    // One byte read as a block at address 0; the isEmpty test guards flag[0] below.
    if (!ReadBlock(flag, 0, 1, 0) || flag.isEmpty())
        return false;
    present = flag[0] == 1;
    return true;
}

bool TMyCommPort::readPage(int page, int byteCount, QByteArray &buffer, int lastIndex)
{
    QByteArray bytes;
    // The page is reached by its byte address, without a selecting write. The count goes out in
    // one byte, so a page may have at most 255 bytes.
    if (!ReadBlock(bytes, byteCount - 1, uint8_t(byteCount), StatisticsPages::ByteAddress(page)))
        return false;
    StatisticsPages::Deliver(bytes, lastIndex, buffer);
    return true;
}

bool TMyCommPort::ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour)
{
    return readPage(StatisticsPages::FiveMinutePage(month, day, hour), StatisticsPages::FiveMinuteBytes,
                    buffer, lastIndex);
}

bool TMyCommPort::ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day)
{
    return readPage(StatisticsPages::HourPage(month, day), StatisticsPages::HourBytes, buffer, lastIndex);
}

bool TMyCommPort::ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day)
{
    return readPage(StatisticsPages::DayPage(month, day), StatisticsPages::DayBytes(day), buffer, lastIndex);
}

bool TMyCommPort::ReadMonthRecord(QByteArray &buffer, int lastIndex, int month)
{
    return readPage(StatisticsPages::MonthPage(month), StatisticsPages::MonthBytes, buffer, lastIndex);
}

// Neither settles nor notes the frame in m_due; true means only that it was written. The records
// are picked up by ReadLunorOnlineValues.
bool TMyCommPort::SelectTotalKind(int totalKind)
{
    const QScopedValueRollback busy(m_inOperation, true);
    return sendFrame(request(cmdOnlineValues, dirRead, totalKind));
}

void TMyCommPort::PurgeReceive()
{
    // Clearing during an operation would throw away the answer it is waiting for.
    if (!m_inOperation && m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

bool TMyCommPort::ReadLunorOnlineValues(int firmwareVersion, int &totalKind, TLunorOnlineValues &values)
{
    const QScopedValueRollback busy(m_inOperation, true);
    // The length is part of the expected shape, so with the wrong firmwareVersion the records are
    // dropped as strays and the call fails.
    const int recordBytes =
        firmwareVersion == Facts.OldestSerialFirmware ? ShortOnlineRecordBytes : OnlineRecordBytes;
    TAnswer answer;
    if (!receiveFrame({cmdOnlineValues, dirRead, std::nullopt, recordBytes}, answer) ||
        !DecodeOnlineRecord(answer.Data, values))
        return false;
    // The answer's address field carries the kind of total, which is why the shape above leaves
    // the address open.
    totalKind = int(answer.Address);
    return true;
}

