/*
 * Carries one scan request over a serial port or a gateway connection and gathers the bytes that
 * come back. Each Exchange supplies only its way of putting the frame on the line. ExchangeOn does
 * the rest: it clears old input, sends, waits in a nested event loop and tells the frame observer
 * what went out and came in. The protocol setting changes only how frames are worded for that
 * observer.
 */
#include "ScanPort.h"

#include "FrameText.h"
#include "MyTCPModbus.h"
#include "SerialPorts.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
// A request of a few bytes leaves the port long before this.
constexpr int DrainMs = 1000;
} // namespace

QByteArray TScanPort::ExchangeOn(QIODevice &device, const std::function<bool()> &send, const QByteArray &frame,
                                 const std::function<bool(QByteArrayView)> &whole, int windowMs) const
{
    device.readAll();
    // A failed send returns empty just as silence does, but at once and with nothing reported.
    if (!send())
        return {};
    reportSent(frame);
    QByteArray received;
    QEventLoop loop;
    QTimer window;
    window.setSingleShot(true);
    QObject::connect(&window, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context the connection ends when this function returns, so the captured
    // locals cannot be used later. An answer may come in pieces: 3 bytes, then 5, are judged as 3,
    // then as 8.
    QObject::connect(&device, &QIODevice::readyRead, &loop, [&] {
        received += device.readAll();
        if (whole(received))
            loop.quit();
    });
    // Started after send(), so a serial port's drain does not use up the reply window.
    window.start(windowMs);
    loop.exec();
    // Takes what the lambda was not called for, such as bytes that came before readyRead was
    // connected.
    received += device.readAll();
    if (!received.isEmpty())
        reportReceived(received);
    else if (TFrameObserver *observer = TFrameObserver::Current())
        observer->Frame(FrameText::Event(QStringLiteral("no answer within %1 ms").arg(windowMs)));
    return received;
}

void TScanPort::reportSent(const QByteArray &frame) const
{
    if (TFrameObserver *observer = TFrameObserver::Current())
        observer->Frame(m_protocol == TProtocol::Modbus ? FrameText::ModbusRequest(frame, false)
                                                        : FrameText::LunorRequest(frame, false));
}

void TScanPort::reportReceived(const QByteArray &bytes) const
{
    if (TFrameObserver *observer = TFrameObserver::Current())
        observer->Frame(m_protocol == TProtocol::Modbus ? FrameText::ModbusAnswer(bytes, nullptr, false)
                                                        : FrameText::LunorAnswer(bytes, false));
}

bool TSerialScanPort::Open()
{
    return SerialPortSetup::Open(m_port, m_device);
}

QString TSerialScanPort::Failure() const
{
    if (m_port.error() == QSerialPort::DeviceNotFoundError || !SerialPorts::Present(m_device))
        return QStringLiteral("%1: no such device").arg(m_device);
    return SerialPortSetup::OpenFailureText(m_port);
}

bool TSerialScanPort::Lost() const
{
    // A port whose adapter was pulled can still count as open, so the error and the device's
    // presence are checked too.
    return !m_port.isOpen() || m_port.error() == QSerialPort::ResourceError ||
           !SerialPorts::Present(m_device);
}

void TSerialScanPort::SetLine(const TSerialSettings &line)
{
    m_rts = SerialPortSetup::Apply(m_port, line);
}

QByteArray TSerialScanPort::Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &whole,
                                     int windowMs)
{
    const auto send = [&] {
        SerialPortSetup::BeginSend(m_port, m_rts);
        // write() only queues the bytes; without the drain, EndSend could run while they are still
        // leaving. The result is kept so that EndSend also follows a failure.
        const bool written = m_port.write(frame) == frame.size() && SerialPortSetup::Drain(m_port, DrainMs);
        SerialPortSetup::EndSend(m_port, m_rts);
        return written;
    };
    return ExchangeOn(m_port, send, frame, whole, windowMs);
}

bool TTcpScanPort::Open()
{
    m_socket.connectToHost(m_host, quint16(m_portNumber));
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    limit.start(TMyTCPModbus::ConnectWaitMs);
    loop.exec();
    // Three signals can end the loop, so the state decides. Aborting keeps a slow connect from
    // completing after failure was returned.
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_socket.abort();
        return false;
    }
    // Small frames go out at once instead of being held back to be merged.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

QString TTcpScanPort::Failure() const
{
    const QString where = QStringLiteral("%1:%2").arg(m_host).arg(m_portNumber);
    switch (m_socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1: connection refused").arg(where);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("%1: no such host").arg(where);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("%1: the gateway closed the connection").arg(where);
    default:
        return QStringLiteral("%1: %2").arg(where, m_socket.errorString());
    }
}

bool TTcpScanPort::Lost() const
{
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

QByteArray TTcpScanPort::Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &whole,
                                  int windowMs)
{
    return ExchangeOn(
        m_socket, [&] { return m_socket.write(frame) == frame.size(); }, frame, whole, windowMs);
}
