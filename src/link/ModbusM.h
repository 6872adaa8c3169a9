#pragma once

#include "ModbusFrame.h"
#include "SerialComponent.h"
#include "model/ToolKind.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

// Modbus RTU master on one serial port: one request at a time, answered on the event loop. Every
// request started by SendRequest ends in exactly one ResponseReady or Error, except that the
// slave's "needs more time" answer (exception 5) reports Error and keeps waiting for the real one.
class TModbusM : public TSerialComponent
{
    Q_OBJECT
public:
    static constexpr int PollInterval = 300; // ms

    // The default time-out is the tool's.
    explicit TModbusM(TToolKind tool, QObject *parent = nullptr);
    ~TModbusM() override;

    // SlaveId, FunctionCode, Offset, Quantity, RegisterDim and WriteData of the next request.
    ModbusFrame::TRequest Request;

    // Starts one transaction with Request. Throws ECommunicationPortError when the port takes no
    // byte of the frame; the request has ended by then. Closing the port ends a running request with
    // error 11. A port that was lost (the device vanished) is opened again first, so that the next
    // request after the cable is back works; one that the owner closed stays closed (error 11).
    void SendRequest();

    bool Busy() const { return m_busy; }
    ModbusFrame::TModbusError LastError() const { return m_lastError; }
    const QByteArray &ResponseData() const { return m_responseData; }

Q_SIGNALS:
    void ResponseReady();
    void Error(const QString &message);
    // The request's frame is about to go out; its answer may come while it is being written.
    void Sending(const QByteArray &frame);

protected:
    void PortOpened() override;
    void PortClosed() override;

private:
    // Closes the port; a running request ends with endCode.
    void closePort(ModbusFrame::TModbusError endCode);
    void portError(QSerialPort::SerialPortError error);
    void pollPort();
    void handleReply(const QByteArray &answer);
    void timeoutTick();
    // Sets LastError and reports it; fail also ends the running request.
    void report(ModbusFrame::TModbusError code);
    void fail(ModbusFrame::TModbusError code);

    QTimer m_pollTimer;
    QTimer m_timeoutTimer;
    bool m_busy = false;
    bool m_lostPending = false;
    bool m_lost = false;
    int m_openCount = 0;
    ModbusFrame::TModbusError m_closeCode = ModbusFrame::TModbusError::PortClosed;
    ModbusFrame::TModbusError m_lastError = ModbusFrame::TModbusError::None;
    // The request in flight: later changes to Request do not touch it.
    ModbusFrame::TRequest m_active;
    QByteArray m_responseData;
};
