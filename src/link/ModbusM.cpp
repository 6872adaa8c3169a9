#include "ModbusM.h"

#include "model/Errors.h"

using ModbusFrame::TModbusError;

TModbusM::TModbusM(TToolKind tool, QObject *parent)
    : TSerialComponent(tool, QStringLiteral("Comunication port error"), parent)
{
    m_pollTimer.setParent(this);
    m_pollTimer.setObjectName(QStringLiteral("PollTimer"));
    m_pollTimer.setInterval(PollInterval);
    m_timeoutTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &TModbusM::pollPort);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &TModbusM::timeoutTick);
    // Bytes are looked at as they arrive, so a complete answer does not wait for the next poll.
    connect(&Port(), &QSerialPort::readyRead, this, &TModbusM::pollPort);
    connect(&Port(), &QSerialPort::errorOccurred, this, &TModbusM::portError);
}

TModbusM::~TModbusM()
{
    // Whoever listens may be half destroyed already.
    blockSignals(true);
    ClosePort();
}

void TModbusM::PortOpened()
{
    ++m_openCount;
    m_lost = false;
    m_pollTimer.start();
}

void TModbusM::PortClosed()
{
    m_pollTimer.stop();
    m_lost = false;
    if (m_busy) {
        m_timeoutTimer.stop();
        fail(m_closeCode);
    }
}

void TModbusM::closePort(TModbusError endCode)
{
    m_closeCode = endCode;
    ClosePort();
    m_closeCode = TModbusError::PortClosed;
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
        if (openCount == m_openCount) {
            closePort(TModbusError::Communication);
            m_lost = true;
        }
    });
}

void TModbusM::report(TModbusError code)
{
    m_lastError = code;
    Q_EMIT Error(ModbusFrame::ErrorText(code));
}

void TModbusM::fail(TModbusError code)
{
    m_busy = false;
    report(code);
}

void TModbusM::SendRequest()
{
    if (!IsPortOpen() && !(m_lost && OpenPort()))
        return report(TModbusError::PortClosed);
    if (m_busy)
        return report(TModbusError::MasterBusy);
    PurgePort(true, true);
    m_busy = true;
    m_lastError = TModbusError::None;
    m_active = Request;
    QByteArray frame;
    if (const TModbusError code = ModbusFrame::BuildRequest(m_active, frame); code != TModbusError::None)
        return fail(code);

    Q_EMIT Sending(frame);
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
        return fail(TModbusError::Communication);
    m_timeoutTimer.start(Timeout());
}

void TModbusM::pollPort()
{
    if (!m_busy || !IsPortOpen())
        return;
    const qint64 waiting = Port().bytesAvailable();
    // A queue longer than one read takes could not be the answer anyway.
    const bool complete =
        waiting <= QueueSize && ModbusFrame::IsCompleteAnswer(m_active, Port().peek(waiting));
    if (complete)
        handleReply(ReadPort(QueueSize));
}

void TModbusM::handleReply(const QByteArray &answer)
{
    m_timeoutTimer.stop();
    QByteArray payload;
    const TModbusError code = ModbusFrame::ParseAnswer(m_active, answer, payload);
    if (code == TModbusError::None) {
        m_responseData = payload;
        m_busy = false;
        Q_EMIT ResponseReady();
    } else if (code == TModbusError::SlaveNeedsTime) {
        // The real answer follows; it is collected on its own.
        m_timeoutTimer.start(Timeout());
        report(TModbusError::SlaveNeedsTime);
    } else {
        fail(code);
    }
}

void TModbusM::timeoutTick()
{
    if (!m_busy)
        return;
    PurgePort(true, true);
    fail(TModbusError::Timeout);
}
