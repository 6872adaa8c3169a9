#pragma once

#include "SerialPortSetup.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>
#include <functional>

// The line a meter scan tries its requests on: a serial port whose speed and parity change from try
// to try, or the connection to a gateway, whose serial side keeps its own. One exchange is one
// request and what comes back within its reply window; the windows stay alive while it waits. Every
// frame goes to the frame observer.
class TScanPort
{
public:
    enum class TProtocol
    {
        Modbus,
        Lunor
    };

    virtual ~TScanPort() = default;
    virtual bool Open() = 0;
    // Why the port did not open, or what became of it: the device and the reason.
    virtual QString Failure() const = 0;
    // The port went away during the scan (an adapter pulled, the gateway gone).
    virtual bool Lost() const = 0;
    // The line of the next exchanges; a gateway ignores it.
    virtual void SetLine(const TSerialSettings &line) = 0;
    // Drops what has come, sends the frame and collects what comes until whole(bytes) or windowMs
    // have passed; returns what came.
    virtual QByteArray Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &whole,
                                int windowMs) = 0;
    void SetProtocol(TProtocol protocol) { m_protocol = protocol; }

protected:
    // Exchange on a port that is a device: send() puts the frame on it.
    QByteArray ExchangeOn(QIODevice &device, const std::function<bool()> &send, const QByteArray &frame,
                          const std::function<bool(QByteArrayView)> &whole, int windowMs) const;

private:
    void reportSent(const QByteArray &frame) const;
    void reportReceived(const QByteArray &bytes) const;

    TProtocol m_protocol = TProtocol::Modbus;
};

class TSerialScanPort : public TScanPort
{
public:
    explicit TSerialScanPort(QString device) : m_device(std::move(device)) {}
    bool Open() override;
    QString Failure() const override;
    bool Lost() const override;
    void SetLine(const TSerialSettings &line) override;
    QByteArray Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &whole,
                        int windowMs) override;

private:
    QString m_device;
    QSerialPort m_port;
    TRtsSend m_rts = TRtsSend::Untouched;
};

class TTcpScanPort : public TScanPort
{
public:
    TTcpScanPort(QString host, int port) : m_host(std::move(host)), m_portNumber(port) {}
    bool Open() override;
    QString Failure() const override;
    bool Lost() const override;
    void SetLine(const TSerialSettings &) override {}
    QByteArray Exchange(const QByteArray &frame, const std::function<bool(QByteArrayView)> &whole,
                        int windowMs) override;

private:
    QString m_host;
    int m_portNumber = 0;
    QTcpSocket m_socket;
};
