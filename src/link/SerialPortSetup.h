#pragma once

#include "model/ToolKind.h"

#include <QString>
#include <cstdint>

class QSerialPort;

// Line settings as the start dialog and the device list store them: ordinals, starting at 0.
enum TComPortBaudRate : uint8_t
{
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TComPortDataBits : uint8_t
{
    db5BITS,
    db6BITS,
    db7BITS,
    db8BITS
};
enum TComPortStopBits : uint8_t
{
    sb1BITS,
    sb1HALFBITS,
    sb2BITS
};
enum TComPortParity : uint8_t
{
    ptNONE,
    ptODD,
    ptEVEN,
    ptMARK,
    ptSPACE
};
enum TComPortHwHandshaking : uint8_t
{
    hhNONE,
    hhRTSCTS
};
enum TComPortRtsControl : uint8_t
{
    rcRTSEnable,
    rcRTSDISABLE,
    rcRTSToggle
};

struct TSerialSettings
{
    TComPortBaudRate Speed = br9600;
    TComPortDataBits DataBits = db8BITS;
    TComPortStopBits StopBits = sb1BITS;
    TComPortParity Parity = ptNONE;
    TComPortHwHandshaking HwHandshaking = hhNONE;
    TComPortRtsControl RtsControl = rcRTSEnable;
    bool EnableDTROnOpen = false;
};

// How RTS has to follow each write once the settings are applied.
enum class TRtsSend
{
    Untouched, // RTS stays as set (or the port has no RTS line, as a pty)
    Kernel,    // the driver's RS485 mode raises RTS while it sends
    Manual     // raise RTS before a write, drop it after the bytes have left
};

// The serial ports of the tools: COM port numbers, opening, line settings and RTS for RS485
// converters. A setting the port refuses (a pty refuses parity, data bits and every modem-line
// ioctl) is skipped, never a failed open.
namespace SerialPortSetup {

// The device of COM port n: on Windows "COMn"; elsewhere key n of section "ComPorts" in the tool's
// INI file in its data folder, else /dev/ttyS(n-1). Empty when there is none (n < 1, no entry).
// Port 0, which the start dialog never offers, is the device a program named with
// NamePortZero (a console program's device on its command line).
QString ComPortDevice(TToolKind tool, int comPort);
void NamePortZero(const QString &device);

// Baud rate of a speed ordinal; 0 for an ordinal outside the enumeration.
int32_t BaudRate(TComPortBaudRate speed);

// Opens the device for reading and writing with neutral settings. Input that the peer has already
// sent stays in the queue.
bool Open(QSerialPort &port, const QString &device);

// Why a port did not open, naming it, and what the user can do about it: a device that is not there,
// a port the user may not open (with the group that may), one in use by another program.
QString OpenFailureText(const QSerialPort &port);

// Applies every setting the open port accepts.
TRtsSend Apply(QSerialPort &port, const TSerialSettings &settings);

// Brackets each write for TRtsSend::Manual; EndSend waits until the bytes have left the port.
void BeginSend(QSerialPort &port, TRtsSend rts);
void EndSend(QSerialPort &port, TRtsSend rts);

// Waits until the written bytes have left the port, giving up when none leaves for stallMs; false
// when some are still queued.
bool Drain(QSerialPort &port, int stallMs);

} // namespace SerialPortSetup
