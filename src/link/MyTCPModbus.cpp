#include "MyTCPModbus.h"

#include "FrameText.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>

namespace {
constexpr int ReconnectPauseMs = 1000;
// Each failed attempt in a row lengthens the next one's time-out by this much.
constexpr int RetryExtraMs = 200;
// How often a wait for late answers looks whether the line has fallen quiet.
constexpr int SettleStepMs = 50;
} // namespace

TMyTCPModbus::TMyTCPModbus(TToolKind tool, QObject *parent) : TModbusLink(pkModbusTcp, tool, parent)
{
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &TMyTCPModbus::answerTimerTick);
    createSocket();
}

TMyTCPModbus::~TMyTCPModbus()
{
    // No waiting here: pumping events inside a destructor would run handlers of a dying object.
    m_socket->disconnect(this);
    m_socket->disconnectFromHost();
}

void TMyTCPModbus::createSocket()
{
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TMyTCPModbus::socketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TMyTCPModbus::socketDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TMyTCPModbus::socketReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TMyTCPModbus::socketError);
    connect(m_socket, &QTcpSocket::stateChanged, this, &TMyTCPModbus::wake);
}

void TMyTCPModbus::Configure(const TLinkConfig &config)
{
    m_hostAddress = config.HostAddress;
    m_hostPort = config.HostPort;
    m_slaveAddress = uint8_t(config.DeviceAddress);
    m_timeout = config.Timeout;
    m_answerTimer.setInterval(m_timeout);
}

void TMyTCPModbus::GetConfiguration(TLinkConfig &config) const
{
    config.DeviceAddress = m_slaveAddress;
    config.HostAddress = m_hostAddress;
    config.HostPort = m_hostPort;
    config.Timeout = m_timeout;
}

int TMyTCPModbus::GetComPort() const
{
    return 0;
}

bool TMyTCPModbus::Open()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return m_connectionState == csConnected;
    m_connectionState = csConnecting;
    m_socket->connectToHost(m_hostAddress, quint16(m_hostPort));
    waitUntil([this] { return m_connectionState != csConnecting; }, QDeadlineTimer(ConnectWaitMs));
    // A connect still under way after the wait is given up, so that it cannot complete behind the caller's
    // back.
    if (m_connectionState != csConnected)
        m_socket->abort();
    return m_connectionState == csConnected;
}

QString TMyTCPModbus::OpenFailure() const
{
    const QString where = QStringLiteral("%1:%2").arg(m_hostAddress).arg(m_hostPort);
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1: connection refused. Is the gateway's address and port right?").arg(where);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("%1: no such host").arg(where);
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnknownSocketError:
        if (m_connectionState == csConnecting || m_socket->state() == QAbstractSocket::UnconnectedState)
            return QStringLiteral("%1: no connection within %2 s").arg(where).arg(ConnectWaitMs / 1000);
        break;
    default:
        break;
    }
    return QStringLiteral("%1: %2").arg(where, m_socket->errorString());
}

void TMyTCPModbus::Close()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    // A reconnect running inside the wait may replace the socket; this closes the one it started with.
    const QPointer<QTcpSocket> socket = m_socket;
    m_connectionState = csConnecting;
    socket->disconnectFromHost();
    waitUntil([&socket] { return !socket || socket->state() == QAbstractSocket::UnconnectedState; },
              QDeadlineTimer(ConnectWaitMs));
    if (socket && socket == m_socket) {
        socket->abort();
        m_connectionState = csDisconnected;
    }
}

void TMyTCPModbus::CancelTransaction()
{
    if (m_requestState == rsWaiting)
        endRequest(rsFailed);
}

bool TMyTCPModbus::Transact(uint8_t function, uint16_t address, uint16_t quantity,
                            const QByteArray &writeData, QByteArray &answerData)
{
    // A timer handler that runs inside the wait must not overwrite the request under way.
    if (m_transacting)
        return false;
    m_transacting = true;
    m_request = ModbusFrame::TRequest{m_slaveAddress, function, address, quantity, 2, writeData};
    settle();
    m_ledger.Begin();
    bool ok = false;
    while (!StopRequested()) {
        if (attempt()) {
            m_retryCount = 0;
            ok = true;
            break;
        }
        ++m_retryCount;
        if (m_retryCount < RequestAttempts())
            continue;
        // The last attempt's failure gives up; one more failure on the next transaction reconnects.
        if (m_retryCount > RequestAttempts()) {
            Reconnect();
            m_retryCount = 0;
        }
        break;
    }
    m_ledger.End();
    if (ok)
        answerData = m_payload;
    m_requestState = rsIdle;
    m_transacting = false;
    return ok;
}

void TMyTCPModbus::settle()
{
    // A line that never falls quiet cannot hold the request: the matching keeps its answer apart.
    const qint64 quietLimit = qint64(QuietTimeouts) * m_timeout;
    const QDeadlineTimer limit(quietLimit);
    if (m_ledger.Confusable(m_request))
        ReportSettling(m_ledger);
    while (!m_ledger.Settled(m_request, quietLimit) && !limit.hasExpired() && !StopRequested())
        waitUntil([this] { return !m_ledger.Confusable(m_request); },
                  QDeadlineTimer(std::min<qint64>(SettleStepMs, limit.remainingTime())));
}

bool TMyTCPModbus::attempt()
{
    if (ModbusFrame::BuildRequest(m_request, m_requestFrame) != ModbusFrame::TModbusError::None)
        return false;
    // Late answers to an earlier request that are already here are read (and dropped) now, before they
    // could be taken for this request's answer.
    m_socket->waitForReadyRead(0);
    // Gateways drop idle connections: connect again now rather than after failed transactions.
    if (m_socket->state() == QAbstractSocket::UnconnectedState && !m_reconnecting)
        Open();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // After failures the frame goes out two or three times back to back, for lines that lose frames.
    const int copies = std::min(m_retryCount, 2) + 1;
    if (copies > 1)
        Report(
            [copies] { return FrameText::Event(QStringLiteral("the frame goes out %1 times").arg(copies)); });
    for (int i = 0; i < copies; ++i) {
        if (m_socket->write(m_requestFrame) != m_requestFrame.size())
            return false;
        ReportRequest(m_request, m_requestFrame);
    }
    m_ledger.Sent(m_request, copies);
    m_answerTimer.start(m_retryCount * RetryExtraMs + m_timeout);
    m_requestState = rsWaiting;
    waitUntil([this] { return m_requestState != rsWaiting; }, QDeadlineTimer(QDeadlineTimer::Forever));
    return m_requestState == rsAnswered;
}

void TMyTCPModbus::endRequest(TRequestState state)
{
    m_answerTimer.stop();
    m_requestState = state;
    wake();
}

void TMyTCPModbus::socketConnected()
{
    m_connectionState = csConnected;
    Report([this] {
        return FrameText::Event(QStringLiteral("connected to %1:%2").arg(m_hostAddress).arg(m_hostPort));
    });
    // What came of an answer on the old connection does not go on here; the answers still due may,
    // from a gateway that forwards what its serial line brings to whoever is connected.
    m_ledger.DropPartial();
    m_socketErrorCount = 0;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    wake();
}

void TMyTCPModbus::socketDisconnected()
{
    m_connectionState = csDisconnected;
    Report([] { return FrameText::Event(QStringLiteral("connection closed")); });
    // Nothing more can arrive on this connection.
    if (m_requestState == rsWaiting)
        endRequest(rsFailed);
    wake();
}

void TMyTCPModbus::socketReadyRead()
{
    m_socketErrorCount = 0;
    const TAnswerLedger::TReceived received = m_ledger.Receive(m_socket->readAll());
    ReportReceived(received);
    if (m_requestState != rsWaiting)
        return;
    // Late answers to earlier requests are dropped.
    bool bad = false;
    for (const TAnswerLedger::TAnswer &answer : received.Answers) {
        if (!answer.Current)
            continue;
        if (answer.Check == ModbusFrame::TModbusError::None) {
            m_payload = answer.Payload;
            return endRequest(rsAnswered);
        }
        bad = true;
    }
    // A bad answer fails the attempt once no other copy's answer is due (the slave that needs more time
    // still owes the real one); bytes that framed nothing fail it at once, as what follows them cannot
    // be framed either.
    if ((bad && m_ledger.DueCurrent() == 0) || !received.Dropped.isEmpty())
        endRequest(rsFailed);
}

void TMyTCPModbus::socketError(QAbstractSocket::SocketError error)
{
    // The zero-time drain before each send reports "nothing there" as a time-out; that is no fault.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    // Socket errors are counted and never shown in a box: the transaction reports the failure.
    Report(
        [this] { return FrameText::Event(QStringLiteral("socket error: %1").arg(m_socket->errorString())); });
    if (m_requestState == rsWaiting)
        endRequest(rsFailed);
    if (m_connectionState == csConnecting)
        m_connectionState = csDisconnected;
    ++m_socketErrorCount;
    // The socket cannot be reconnected from inside its own error signal, so the repair waits for the
    // event loop.
    if (m_socketErrorCount > 9) {
        m_socketErrorCount = 0;
        QTimer::singleShot(0, this, &TMyTCPModbus::RecreateSocket);
    } else if (m_socketErrorCount % 3 == 0) {
        QTimer::singleShot(0, this, &TMyTCPModbus::Reconnect);
    }
    wake();
}

void TMyTCPModbus::answerTimerTick()
{
    if (m_requestState != rsWaiting)
        return;
    Report([this] {
        return FrameText::Event(QStringLiteral("no answer within %1 ms").arg(m_answerTimer.interval()));
    });
    endRequest(rsFailed);
}

void TMyTCPModbus::Reconnect()
{
    if (m_reconnecting)
        return;
    m_reconnecting = true;
    Report([] { return FrameText::Event(QStringLiteral("connecting again")); });
    Close();
    // Gives the gateway time to drop the old session; the window stays alive meanwhile.
    waitUntil([] { return false; }, QDeadlineTimer(ReconnectPauseMs));
    Open();
    m_reconnecting = false;
}

void TMyTCPModbus::RecreateSocket()
{
    if (m_requestState == rsWaiting)
        endRequest(rsFailed);
    Close();
    m_socket->disconnect(this);
    // Deleted later: this may run inside a wait that the old socket's signal started.
    m_socket->deleteLater();
    m_retryCount = 0;
    m_requestFrame.clear();
    m_ledger.DropPartial();
    createSocket();
    Open();
}

void TMyTCPModbus::waitUntil(const std::function<bool()> &done, QDeadlineTimer deadline)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_waits.append(&loop);
    while (!done() && !deadline.hasExpired()) {
        if (!deadline.isForever())
            limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    m_waits.removeOne(&loop);
}

void TMyTCPModbus::wake()
{
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}
