#pragma once

#include "model/ToolKind.h"

#include <QList>
#include <QString>

// A serial port the system has: a USB adapter, a port on the board.
struct TSystemPort
{
    QString Device;     // /dev/ttyUSB0
    QString StablePath; // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0; empty without one
    QString Description;
    QString Manufacturer;
    QString SerialNumber;

    // The path to keep: the stable one, which still leads to the adapter after it moved to another
    // USB socket, or the device.
    QString Path() const { return StablePath.isEmpty() ? Device : StablePath; }
    // "ttyUSB0 - FT232R USB UART (FTDI, A12345)", as the port lists show it.
    QString Text() const;
};

namespace SerialPorts {

// The system's serial ports, in the order of their device names. QSerialPortInfo lists no pty.
QList<TSystemPort> Available();
// The port of the list a path leads to (a stable path, a link, the device itself); nullptr if none.
const TSystemPort *Find(const QList<TSystemPort> &ports, const QString &path);
// Whether a device of that path is there now; a pty or a typed path counts when the file exists.
bool Present(const QString &path);
// Maps COM port n of the tool to the device: key n of section "ComPorts" in the tool's INI file,
// which the links resolve. False when the file could not be written.
bool MapComPort(TToolKind tool, int comPort, const QString &device);

} // namespace SerialPorts
