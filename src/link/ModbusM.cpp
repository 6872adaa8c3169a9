#include "ModbusM.h"

#include "model/Errors.h"
#include "model/MeterFacts.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

TModbusM::TModbusM(TToolKind tool, QObject *parent)
    : QObject(parent), m_tool(tool), m_timeout(uint16_t(TMeterFacts::Of(tool).DefaultTimeoutMs))
{
    m_pollTimer.setParent(this);
    m_pollTimer.setObjectName(QStringLiteral("PollTimer"));
    m_pollTimer.setInterval(PollInterval);
    m_timeoutTimer.setSingleShot(true);
    m_timeoutTimer.setInterval(m_timeout);
    connect(&m_pollTimer, &QTimer::timeout, this, &TModbusM::pollPort);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &TModbusM::timeoutTick);
    // Bytes are looked at as they arrive, so a complete answer does not wait for the next poll.
    connect(&m_port, &QSerialPort::readyRead, this, &TModbusM::pollPort);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TModbusM::portError);
}

TModbusM::~TModbusM()
{
    // Whoever listens may be half destroyed already.
    blockSignals(true);
    ClosePort();
}

void TModbusM::SetComPort(uint8_t comPort)
{
    if (!IsPortOpen())
        m_comPort = comPort;
}

void TModbusM::SetComPortSpeed(TComPortBaudRate speed)
{
    m_settings.Speed = speed;
    applyPortSettings();
}

void TModbusM::SetComPortDataBits(TComPortDataBits bits)
{
    m_settings.DataBits = bits;
    applyPortSettings();
}

void TModbusM::SetComPortStopBits(TComPortStopBits bits)
{
    m_settings.StopBits = bits;
    applyPortSettings();
}

void TModbusM::SetComPortParity(TComPortParity parity)
{
    m_settings.Parity = parity;
    applyPortSettings();
}

void TModbusM::SetComPortHwHandshaking(TComPortHwHandshaking handshaking)
{
    m_settings.HwHandshaking = handshaking;
    applyPortSettings();
}

void TModbusM::SetComPortRtsControl(TComPortRtsControl control)
{
    m_settings.RtsControl = control;
    applyPortSettings();
}

void TModbusM::SetEnableDTROnOpen(bool enable)
{
    m_settings.EnableDTROnOpen = enable;
    applyPortSettings();
}

void TModbusM::SetTimeout(uint16_t timeout)
{
    if (timeout == m_timeout || timeout <= 10)
        return;
    m_timeout = timeout;
    m_timeoutTimer.setInterval(timeout);
}

void TModbusM::applyPortSettings()
{
    if (IsPortOpen())
        m_rtsSend = SerialPortSetup::Apply(m_port, m_settings);
}

bool TModbusM::OpenPort()
{
    if (IsPortOpen())
        return true;
    // No purge here: what the peer sent before the open is kept (each request purges anyway).
    if (!SerialPortSetup::Open(m_port, SerialPortSetup::ComPortDevice(m_tool, m_comPort)))
        return false;
    ++m_openCount;
    applyPortSettings();
    m_pollTimer.start();
    return true;
}

void TModbusM::ClosePort()
{
    closePort(mePortClosed);
}

void TModbusM::closePort(uint8_t endCode)
{
    if (!IsPortOpen())
        return;
    m_pollTimer.stop();
    m_port.close();
    m_rtsSend = TRtsSend::Untouched;
    if (m_busy) {
        m_timeoutTimer.stop();
        fail(endCode);
    }
}

void TModbusM::portError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError &&
        error != QSerialPort::ResourceError)
        return;
    if (!IsPortOpen() || m_lostPending)
        return;
    // A vanished device (unplugged converter, closed pty) keeps reporting read errors; the port is
    // closed from the event loop, not from inside QSerialPort's own notification.
    m_lostPending = true;
    const int openCount = m_openCount;
    QTimer::singleShot(0, this, [this, openCount] {
        m_lostPending = false;
        if (openCount == m_openCount)
            closePort(meCommunication);
    });
}

void TModbusM::PurgePort(bool rx, bool tx)
{
    if (!IsPortOpen())
        return;
    if (rx)
        m_port.clear(QSerialPort::Input);
    if (tx)
        m_port.clear(QSerialPort::Output);
}

int TModbusM::OutputSpace() const
{
    if (!IsPortOpen())
        return -1;
    return QueueSize - int(m_port.bytesToWrite());
}

int TModbusM::InputWaiting() const
{
    return IsPortOpen() ? int(m_port.bytesAvailable()) : -1;
}

int TModbusM::WritePort(QByteArrayView bytes)
{
    if (!IsPortOpen())
        return 0;
    SerialPortSetup::BeginSend(m_port, m_rtsSend);
    const auto rtsDown = qScopeGuard([this] { SerialPortSetup::EndSend(m_port, m_rtsSend); });
    qsizetype written = 0;
    QDeadlineTimer stall(WriteStallLimit);
    while (written < bytes.size()) {
        const int space = OutputSpace();
        if (space > 0) {
            const qint64 count =
                m_port.write(bytes.data() + written, qMin<qsizetype>(space, bytes.size() - written));
            if (count <= 0)
                throw ECommunicationPortError(QStringLiteral("Comunication port error"));
            written += count;
            stall.setRemainingTime(WriteStallLimit);
        } else if (space < 0 || stall.hasExpired() ||
                   !m_port.waitForBytesWritten(int(stall.remainingTime()))) {
            break;
        }
    }
    // Hand the frame to the driver now rather than on the next pass of the event loop.
    m_port.flush();
    return written == bytes.size() ? int(written) : -int(written);
}

void TModbusM::report(uint8_t code)
{
    m_lastError = code;
    Q_EMIT Error(ModbusFrame::ErrorText(code));
}

void TModbusM::fail(uint8_t code)
{
    m_busy = false;
    report(code);
}

void TModbusM::SendRequest()
{
    if (!IsPortOpen())
        return report(mePortClosed);
    if (m_busy)
        return report(meMasterBusy);
    PurgePort(true, true);
    m_busy = true;
    m_lastError = meNone;
    m_active = Request;
    QByteArray frame;
    if (const int code = ModbusFrame::BuildRequest(m_active, frame))
        return fail(uint8_t(code));

    int written = 0;
    try {
        written = WritePort(frame);
    } catch (const ECommunicationPortError &) {
        m_busy = false;
        throw;
    }
    // Waiting for the write may already have taken the answer or lost the port.
    if (!m_busy || m_timeoutTimer.isActive())
        return;
    if (written != frame.size())
        return fail(meCommunication);
    m_timeoutTimer.start();
}

void TModbusM::pollPort()
{
    if (!m_busy || !IsPortOpen())
        return;
    // Only a queue of exactly the answer's length is taken: noise, a truncated answer or two
    // answers in a row never pass for one, and the request ends by time-out.
    const qint64 waiting = m_port.bytesAvailable();
    bool complete = waiting == ModbusFrame::ExpectedLength(m_active.FunctionCode, m_active.Quantity,
                                                           m_active.RegisterDim);
    if (!complete && waiting == ModbusFrame::ExceptionLength) {
        const QByteArray head = m_port.peek(ModbusFrame::ExceptionLength);
        complete = ModbusFrame::IsExceptionFunction(uint8_t(head[1])) && ModbusFrame::CrcMatches(head);
    }
    if (complete)
        handleReply(m_port.read(QueueSize));
}

void TModbusM::handleReply(const QByteArray &answer)
{
    m_timeoutTimer.stop();
    QByteArray payload;
    const int code = ModbusFrame::ParseAnswer(m_active, answer, payload);
    if (code == meNone) {
        m_responseData = payload;
        m_busy = false;
        Q_EMIT ResponseReady();
    } else if (code == meSlaveNeedsTime) {
        // The real answer follows; it is collected on its own.
        m_timeoutTimer.start();
        report(meSlaveNeedsTime);
    } else {
        fail(uint8_t(code));
    }
}

void TModbusM::timeoutTick()
{
    if (!m_busy)
        return;
    PurgePort(true, true);
    fail(meTimeout);
}
