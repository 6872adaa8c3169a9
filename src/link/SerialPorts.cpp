/*
 * Lists the system's serial ports and matches paths against them, so that a link and the device it
 * leads to count as the same port. Available joins the ports Qt reports with the links udev keeps,
 * and Find looks a path up in such a list; both compare resolved targets. MapComPort stores a path
 * under the INI key that SerialPortSetup::ComPortDevice reads outside Windows.
 */
#include "SerialPorts.h"

#include "model/IniFile.h"
#include "model/Places.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace {
// Where udev keeps a link per adapter, named by its maker, model and serial number.
const QString ById = QStringLiteral("/dev/serial/by-id");

QString canonical(const QString &path)
{
    // Qt returns an empty string for a path that does not exist; falling back to the path keeps
    // two different missing paths from comparing equal.
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}
} // namespace

QString TSystemPort::Text() const
{
    // Missing parts leave no stray punctuation: ttyUSB0 with only the serial number A1 gives
    // "ttyUSB0 (A1)".
    QStringList about;
    if (!Manufacturer.isEmpty())
        about << Manufacturer;
    if (!SerialNumber.isEmpty())
        about << SerialNumber;
    QString text = QFileInfo(Device).fileName();
    if (!Description.isEmpty())
        text += QStringLiteral(" - ") + Description;
    if (!about.isEmpty())
        text += QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", ")));
    return text;
}

namespace SerialPorts {

QList<TSystemPort> Available()
{
    const QDir byId(ById);
    // The links lead to device nodes, which Qt lists only with QDir::System. Without the folder
    // the list is empty and StablePath stays empty.
    const QStringList stable = byId.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<TSystemPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        TSystemPort port;
        port.Device = info.systemLocation();
        port.Description = info.description();
        port.Manufacturer = info.manufacturer();
        port.SerialNumber = info.serialNumber();
        for (const QString &name : stable) {
            const QString link = byId.filePath(name);
            if (canonical(link) == canonical(port.Device)) {
                port.StablePath = link;
                // Names come sorted, so of several links to one device the first is kept.
                break;
            }
        }
        ports << port;
    }
    // Plain text order: ttyUSB10 comes before ttyUSB2.
    std::sort(ports.begin(), ports.end(),
              [](const TSystemPort &a, const TSystemPort &b) { return a.Device < b.Device; });
    return ports;
}

const TSystemPort *Find(const QList<TSystemPort> &ports, const QString &path)
{
    const QString target = canonical(path);
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const TSystemPort &port) {
        return port.Device == path || port.StablePath == path || canonical(port.Device) == target;
    });
    // The pointer leads into the caller's list and is valid only while that list is unchanged.
    return found == ports.end() ? nullptr : &*found;
}

bool Present(const QString &path)
{
#ifdef Q_OS_WIN
    return !QSerialPortInfo(path).isNull();
#else
    return !path.isEmpty() && QFileInfo::exists(path);
#endif
}

bool MapComPort(TToolKind tool, int comPort, const QString &device)
{
    IniFile ini(Places::ToolIni(tool));
    return ini.WriteString(QStringLiteral("ComPorts"), QString::number(comPort), device.trimmed());
}

} // namespace SerialPorts
