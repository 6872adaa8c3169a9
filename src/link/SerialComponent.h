#pragma once

#include "SerialPortSetup.h"
#include "model/ToolKind.h"

#include <QByteArrayView>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The port handling that the Modbus master and the XModem sender share: the COM port number, the
// line settings (applied at once while the port is open), opening without losing what the peer
// already sent, purging, and writes bounded by the output queue.
class TSerialComponent : public QObject
{
    Q_OBJECT
public:
    static constexpr int QueueSize = 1028;
    static constexpr int WriteStallLimit = 5000; // ms

    // The default time-out is the tool's. A write the port takes no byte of raises
    // ECommunicationPortError with writeErrorText.
    TSerialComponent(TToolKind tool, QString writeErrorText, QObject *parent = nullptr);
    ~TSerialComponent() override;

    // Taken only while the port is closed.
    uint8_t ComPort() const { return m_comPort; }
    void SetComPort(uint8_t comPort);
    // Each line setting is applied at once when the port is open.
    TComPortBaudRate ComPortSpeed() const { return m_settings.Speed; }
    void SetComPortSpeed(TComPortBaudRate speed);
    TComPortDataBits ComPortDataBits() const { return m_settings.DataBits; }
    void SetComPortDataBits(TComPortDataBits bits);
    TComPortStopBits ComPortStopBits() const { return m_settings.StopBits; }
    void SetComPortStopBits(TComPortStopBits bits);
    TComPortParity ComPortParity() const { return m_settings.Parity; }
    void SetComPortParity(TComPortParity parity);
    TComPortHwHandshaking ComPortHwHandshaking() const { return m_settings.HwHandshaking; }
    void SetComPortHwHandshaking(TComPortHwHandshaking handshaking);
    TComPortRtsControl ComPortRtsControl() const { return m_settings.RtsControl; }
    void SetComPortRtsControl(TComPortRtsControl control);
    bool EnableDTROnOpen() const { return m_settings.EnableDTROnOpen; }
    void SetEnableDTROnOpen(bool enable);
    // Answer time-out in ms; values of 10 or less are ignored.
    uint16_t Timeout() const { return m_timeout; }
    void SetTimeout(uint16_t timeout);

    // True when already open. Input the peer sent before the open stays in the queue.
    bool OpenPort();
    // See SerialPortSetup::OpenFailureText.
    QString OpenFailure() const;
    void ClosePort();
    bool IsPortOpen() const { return m_port.isOpen(); }
    // What has arrived in the input is taken (and reported) before it is dropped.
    void PurgePort(bool rx, bool tx);
    // Reads what has arrived.
    QByteArray TakeInput();
    // Room left in the output queue; -1 when closed.
    int OutputSpace() const;
    // Bytes received and not yet taken; -1 when closed.
    int InputWaiting() const;
    // Writes all bytes; returns their count, minus the count written when the output stalled for
    // WriteStallLimit ms or the port failed, 0 when the port is closed.
    int WritePort(QByteArrayView bytes);

Q_SIGNALS:
    // Every byte taken off the port, read or purged, in the order it came.
    void InputTaken(const QByteArray &bytes);

protected:
    // Reads up to count bytes and reports them.
    QByteArray ReadPort(qint64 count);
    QSerialPort &Port() { return m_port; }
    const QSerialPort &Port() const { return m_port; }
    // Told after the port has opened with its settings, and after it has closed.
    virtual void PortOpened() {}
    virtual void PortClosed() {}

private:
    void applyPortSettings();

    const TToolKind m_tool;
    const QString m_writeErrorText;
    QSerialPort m_port;
    TSerialSettings m_settings;
    TRtsSend m_rtsSend = TRtsSend::Untouched;
    uint8_t m_comPort = 0;
    uint16_t m_timeout;
};
