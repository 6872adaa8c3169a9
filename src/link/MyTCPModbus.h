#pragma once

#include "AnswerLedger.h"
#include "ModbusFrame.h"
#include "ModbusLink.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QList>
#include <QTimer>
#include <functional>

class QEventLoop;
class QTcpSocket;

// Modbus RTU frames over a plain TCP connection to a GPRS modem or serial gateway in front of the
// meter. Event driven on the GUI thread: an operation pumps the event loop while it waits. After
// repeated failures the link resends each frame and reconnects on its own. Every copy of a frame
// may draw an answer, late: answers are matched to frames by their order (TAnswerLedger), and a
// request whose answer could be taken for one still due to an earlier request waits for those
// first, until the line has been quiet for QuietTimeouts time-outs.
class TMyTCPModbus : public TModbusLink
{
    Q_OBJECT
public:
    // How long a gateway may take to accept the connection.
    static constexpr int ConnectWaitMs = 5000;

    enum TConnectionState : uint8_t
    {
        csConnecting = 0,
        csConnected = 1,
        csDisconnected = 2
    };
    enum TRequestState : uint8_t
    {
        rsIdle = 0,
        rsFailed = 1,
        rsAnswered = 2,
        rsWaiting = 3
    };

    explicit TMyTCPModbus(TToolKind tool, QObject *parent = nullptr);
    ~TMyTCPModbus() override;

    // Only the slave address, the host, the port and the time-out count here.
    void Configure(const TLinkConfig &config) override;
    void GetConfiguration(TLinkConfig &config) const override;
    int GetComPort() const override;
    bool Open() override;
    QString OpenFailure() const override;
    void Close() override;
    // Ends the attempt that is waiting.
    void CancelTransaction() override;

    uint8_t ConnectionState() const { return m_connectionState; }
    uint8_t RequestState() const { return m_requestState; }
    // Failed attempts of the current and the previous transaction.
    int RetryCount() const { return m_retryCount; }
    int SocketErrorCount() const { return m_socketErrorCount; }

protected:
    bool Transact(uint8_t function, uint16_t address, uint16_t quantity, const QByteArray &writeData,
                  QByteArray &answerData) override;

private:
    bool attempt();
    // Waits until no answer due to an earlier request could pass for the next one's.
    void settle();
    void Reconnect();
    void RecreateSocket();
    void createSocket();

    void socketConnected();
    void socketDisconnected();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void answerTimerTick();
    void endRequest(TRequestState state);

    // Pumps the event loop until done() holds or the deadline passes; the handlers wake it.
    void waitUntil(const std::function<bool()> &done, QDeadlineTimer deadline);
    void wake();

    QTcpSocket *m_socket = nullptr;
    QTimer m_answerTimer;
    QString m_hostAddress;
    int m_hostPort = 0;
    uint8_t m_slaveAddress = 1;
    int m_timeout = 0;
    uint8_t m_connectionState = csConnecting;
    uint8_t m_requestState = rsIdle;
    int m_retryCount = 0;
    int m_socketErrorCount = 0;
    bool m_reconnecting = false;
    bool m_transacting = false;

    ModbusFrame::TRequest m_request;
    QByteArray m_requestFrame;
    TAnswerLedger m_ledger;
    QByteArray m_payload;

    QList<QEventLoop *> m_waits;
};
