/*
 * Keeps one serial port together with its wanted line settings and moves bytes through it. Each
 * line setter stores its value and calls applyPortSettings, which does nothing while the port is
 * closed; OpenPort applies the whole set, so settings can be made in either state. Applying also
 * yields the RTS mode in m_rtsSend, with which WritePort brackets its bytes. Input taken through
 * ReadPort, purged input included, is announced by InputTaken.
 */
#include "SerialComponent.h"

#include "model/Errors.h"
#include "model/MeterFacts.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

TSerialComponent::TSerialComponent(TToolKind tool, QString writeErrorText, QObject *parent)
    : QObject(parent), m_tool(tool), m_writeErrorText(std::move(writeErrorText)),
      m_timeout(uint16_t(TMeterFacts::Of(tool).DefaultTimeoutMs))
{
}

TSerialComponent::~TSerialComponent() = default;

void TSerialComponent::SetComPort(uint8_t comPort)
{
    // Ignored while open, so that m_comPort keeps naming the device in use.
    if (!IsPortOpen())
        m_comPort = comPort;
}

void TSerialComponent::SetComPortSpeed(TComPortBaudRate speed)
{
    m_settings.Speed = speed;
    applyPortSettings();
}

void TSerialComponent::SetComPortDataBits(TComPortDataBits bits)
{
    m_settings.DataBits = bits;
    applyPortSettings();
}

void TSerialComponent::SetComPortStopBits(TComPortStopBits bits)
{
    m_settings.StopBits = bits;
    applyPortSettings();
}

void TSerialComponent::SetComPortParity(TComPortParity parity)
{
    m_settings.Parity = parity;
    applyPortSettings();
}

void TSerialComponent::SetComPortHwHandshaking(TComPortHwHandshaking handshaking)
{
    m_settings.HwHandshaking = handshaking;
    applyPortSettings();
}

void TSerialComponent::SetComPortRtsControl(TComPortRtsControl control)
{
    m_settings.RtsControl = control;
    applyPortSettings();
}

void TSerialComponent::SetEnableDTROnOpen(bool enable)
{
    m_settings.EnableDTROnOpen = enable;
    applyPortSettings();
}

void TSerialComponent::SetTimeout(uint16_t timeout)
{
    if (timeout > 10)
        m_timeout = timeout;
}

void TSerialComponent::applyPortSettings()
{
    // The whole set is applied, not just the changed field, because the RTS mode depends on two of
    // them: rcRTSToggle yields Kernel or Manual only while the RTS/CTS handshake is off.
    if (IsPortOpen())
        m_rtsSend = SerialPortSetup::Apply(m_port, m_settings);
}

QString TSerialComponent::OpenFailure() const
{
    return SerialPortSetup::OpenFailureText(m_port);
}

bool TSerialComponent::OpenPort()
{
    if (IsPortOpen())
        return true;
    // No purge here: what the peer sent before the open is kept (an XModem receiver's first 'C').
    if (!SerialPortSetup::Open(m_port, SerialPortSetup::ComPortDevice(m_tool, m_comPort)))
        return false;
    // Open leaves the port at neutral settings, 9600 baud and 8N1, so the stored ones must go in
    // before PortOpened lets a subclass use the line.
    applyPortSettings();
    PortOpened();
    return true;
}

void TSerialComponent::ClosePort()
{
    if (!IsPortOpen())
        return;
    m_port.close();
    m_rtsSend = TRtsSend::Untouched;
    PortClosed();
}

void TSerialComponent::PurgePort(bool rx, bool tx)
{
    if (!IsPortOpen())
        return;
    if (rx) {
        TakeInput();
        m_port.clear(QSerialPort::Input);
    }
    if (tx)
        m_port.clear(QSerialPort::Output);
}

QByteArray TSerialComponent::TakeInput()
{
    return ReadPort(IsPortOpen() ? m_port.bytesAvailable() : 0);
}

QByteArray TSerialComponent::ReadPort(qint64 count)
{
    // No signal goes out for an empty read, so receivers of InputTaken get at least one byte.
    if (count <= 0 || !IsPortOpen())
        return {};
    const QByteArray bytes = m_port.read(count);
    if (!bytes.isEmpty())
        Q_EMIT InputTaken(bytes);
    return bytes;
}

int TSerialComponent::OutputSpace() const
{
    if (!IsPortOpen())
        return -1;
    // The limit is kept here, as QSerialPort's own write buffer grows on demand: with 1000 bytes
    // pending, 28 more fit.
    return QueueSize - int(m_port.bytesToWrite());
}

int TSerialComponent::InputWaiting() const
{
    return IsPortOpen() ? int(m_port.bytesAvailable()) : -1;
}

int TSerialComponent::WritePort(QByteArrayView bytes)
{
    if (!IsPortOpen())
        return 0;
    SerialPortSetup::BeginSend(m_port, m_rtsSend);
    // The guard also runs when the write below throws, so RTS raised for Manual mode does not stay
    // up.
    const auto rtsDown = qScopeGuard([this] { SerialPortSetup::EndSend(m_port, m_rtsSend); });
    qsizetype written = 0;
    QDeadlineTimer stall(WriteStallLimit);
    while (written < bytes.size()) {
        // Zero means a full queue, to be waited on until bytes leave; -1 means the port has closed
        // meanwhile and ends the loop.
        const int space = OutputSpace();
        if (space > 0) {
            const qint64 count =
                m_port.write(bytes.data() + written, qMin<qsizetype>(space, bytes.size() - written));
            if (count <= 0)
                throw ECommunicationPortError(m_writeErrorText);
            written += count;
            // Each accepted piece restarts the deadline, so the limit bounds a stall and not the
            // whole write.
            stall.setRemainingTime(WriteStallLimit);
        } else if (space < 0 || stall.hasExpired() ||
                   !m_port.waitForBytesWritten(int(stall.remainingTime()))) {
            break;
        }
    }
    // Hand the bytes to the driver now rather than on the next pass of the event loop.
    m_port.flush();
    // Of 200 bytes with 150 accepted before a stall, the result is -150.
    return written == bytes.size() ? int(written) : -int(written);
}
