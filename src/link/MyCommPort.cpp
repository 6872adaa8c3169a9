#include "MyCommPort.h"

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

bool isCalibrationIndex(int index)
{
    return index >= 1 && index <= 3;
}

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
    m_unanswered = 0;
}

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
    return SerialPortSetup::Drain(m_port, WriteTotalConstant + WriteTotalPerByte * int(bytes.size()));
}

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
    const bool written = writeAll(BuildRequest(request));
    setRts(true);
    return written;
}

bool TMyCommPort::receiveFrame(int dataLength, uint8_t command, uint8_t direction, TAnswer &answer)
{
    if (!m_port.isOpen())
        return false;
    QDeadlineTimer first(std::max(0, m_config.Timeout));
    while (m_port.bytesAvailable() < dataLength) {
        if (first.hasExpired() || !m_port.waitForReadyRead(int(first.remainingTime()))) {
            m_unansweredLast = m_port.bytesAvailable() == 0;
            m_port.clearError();
            return false;
        }
    }
    const int frameBytes = AnswerLength(dataLength);
    QDeadlineTimer total(ReadTotalConstant + ReadTotalPerByte * frameBytes);
    while (m_port.bytesAvailable() < frameBytes) {
        const int wait = int(std::min<qint64>(ReadInterval, total.remainingTime()));
        if (wait <= 0 || !m_port.waitForReadyRead(wait))
            break;
    }
    // A short answer is dropped with the rest of it; what follows a complete one stays queued.
    const QByteArray frame = m_port.read(frameBytes);
    m_port.clearError();
    return frame.size() == frameBytes && CheckAnswer(frame, uint32_t(m_config.DeviceAddress), dataLength,
                                                     command, direction, answer) == TCheck::Ok;
}

bool TMyCommPort::transact(int attempts, TResync resync, const TRequest &request, int answerLength,
                           TAnswer &answer)
{
    if (!ensureOpen())
        return false;
    settle();
    for (int i = 0; i < attempts; ++i) {
        m_unansweredLast = false;
        // A late answer to an earlier block read has the same form: only its address tells it apart.
        if (sendFrame(request) && receiveFrame(answerLength, request.Command, request.Direction, answer) &&
            (request.Command != cmdReadBlock || answer.Address == (request.Address & AddressMask)))
            return true;
        // Its answer may still come; an answer to any attempt of this request is as good as the one
        // asked for, but the next request must not take it.
        if (m_unansweredLast)
            ++m_unanswered;
        if (resync == TResync::AfterEachFailure)
            ResyncPort();
    }
    if (resync == TResync::AfterAllFailed)
        ResyncPort();
    return false;
}

void TMyCommPort::settle()
{
    const int quietMs = 2 * std::max(0, m_config.Timeout);
    QDeadlineTimer limit(SettleLimit * std::max(0, m_config.Timeout));
    while (m_unanswered > 0 && m_port.isOpen() && !limit.hasExpired()) {
        if (!m_port.waitForReadyRead(quietMs))
            break; // quiet for two time-outs: the rest are not coming
        // An answer is coming in: dropped once it is all in, so that its tail cannot run into the
        // next answer.
        while (!limit.hasExpired() && m_port.waitForReadyRead(ReadInterval)) {
        }
        m_port.clear(QSerialPort::Input);
        --m_unanswered;
    }
    m_port.clearError();
    m_unanswered = 0;
}

bool TMyCommPort::ResyncPort()
{
    closePort();
    if (!openPort()) {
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
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    if (!transact(Attempts, TResync::AfterEachFailure, request(cmdInteger, dirRead, address), 4, answer))
        return false;
    value = Int32At(answer.Data, 0);
    return true;
}

bool TMyCommPort::WriteInteger(int address, int32_t value)
{
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    return transact(WriteAttempts, TResync::AfterEachFailure,
                    request(cmdInteger, dirWrite, address, BigEndian32(value)), 4, answer);
}

bool TMyCommPort::SendInteger(int address, int32_t value)
{
    // The Korvel tool has no unanswered write on this link.
    if (Tool == TToolKind::Korvel)
        NotImplemented();
    const QScopedValueRollback busy(m_inOperation, true);
    return sendFrame(request(cmdInteger, dirWrite, address, BigEndian32(value)));
}

bool TMyCommPort::ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address)
{
    const QScopedValueRollback busy(m_inOperation, true);
    TRequest r = request(cmdReadBlock, dirRead, address);
    r.Length = byteCount;
    TAnswer answer;
    if (!transact(Attempts, TResync::AfterEachFailure, r, byteCount, answer))
        return false;
    buffer = answer.Data.left(std::max(0, lastIndex + 1));
    return true;
}

bool TMyCommPort::ReadFirmwareVersion(int &version)
{
    if (!ensureOpen())
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    if (transact(Attempts, TResync::Never, request(cmdFirmwareVersion, dirRead, 0), 4, answer)) {
        m_firmware = version = Int32At(answer.Data, 0);
        return true;
    }
    int32_t value = 0;
    if (!ReadInteger(Facts.OldestSerialFirmwareAddress, value)) {
        ResyncPort();
        return false;
    }
    if (value != Facts.OldestSerialFirmware)
        return false;
    m_firmware = version = value;
    return true;
}

bool TMyCommPort::ReadClockField(int kind, int &value)
{
    if (kind < 0 || kind > LastClockFieldKind)
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    if (!transact(Attempts, TResync::Never, request(cmdClockField, dirRead, kind), 1, answer))
        return false;
    value = uint8_t(answer.Data[0]);
    return true;
}

bool TMyCommPort::WriteClockField(int kind, int value)
{
    if (kind < 0 || kind > LastClockFieldKind)
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    return transact(Attempts, TResync::AfterEachFailure,
                    request(cmdClockField, dirWrite, kind, QByteArray(1, char(value))), 1, answer);
}

bool TMyCommPort::WriteCalibrationPoint(int index, int32_t value)
{
    if (!isCalibrationIndex(index))
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    return transact(WriteAttempts, TResync::AfterAllFailed,
                    request(cmdCalibration, dirWrite, index, BigEndian32(value)), 4, answer);
}

bool TMyCommPort::WriteCalibrationPair(int index, int32_t value, int32_t measuredValue)
{
    if (!isCalibrationIndex(index))
        return false;
    const QScopedValueRollback busy(m_inOperation, true);
    TAnswer answer;
    return transact(WriteAttempts, TResync::AfterAllFailed,
                    request(cmdCalibration, dirWrite, index + CalibrationPairOffset,
                            BigEndian32(value) + BigEndian32(measuredValue)),
                    8, answer);
}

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
    if (!ReadBlock(flag, 0, 1, 0) || flag.isEmpty())
        return false;
    present = flag[0] == 1;
    return true;
}

bool TMyCommPort::readPage(int page, int byteCount, QByteArray &buffer, int lastIndex)
{
    QByteArray bytes;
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

bool TMyCommPort::SelectTotalKind(int totalKind)
{
    const QScopedValueRollback busy(m_inOperation, true);
    return sendFrame(request(cmdOnlineValues, dirRead, totalKind));
}

void TMyCommPort::PurgeReceive()
{
    if (!m_inOperation && m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

bool TMyCommPort::ReadLunorOnlineValues(int firmwareVersion, int &totalKind, TLunorOnlineValues &values)
{
    const QScopedValueRollback busy(m_inOperation, true);
    const int recordBytes =
        firmwareVersion == Facts.OldestSerialFirmware ? ShortOnlineRecordBytes : OnlineRecordBytes;
    TAnswer answer;
    if (!receiveFrame(recordBytes, cmdOnlineValues, dirRead, answer) ||
        !DecodeOnlineRecord(answer.Data, values))
        return false;
    totalKind = int(answer.Address);
    return true;
}

bool TMyCommPort::ReadLunorOnlineValues(int totalKind, TLunorOnlineValues &values)
{
    return ReadLunorOnlineValues(m_firmware, totalKind, values);
}
