#include "SerialPortSetup.h"

#include "model/IniFile.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QStandardPaths>
#include <QThread>
#include <iterator>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace SerialPortSetup {

namespace {
// How long EndSend waits for the frame to leave Qt's buffer before it lowers RTS anyway.
constexpr int DrainLimitMs = 5000;

// Switches the driver's RS485 mode with RTS raised while sending; false where the driver has none.
bool setKernelRs485(QSerialPort &port, bool on)
{
#ifdef Q_OS_LINUX
    serial_rs485 rs485{};
    if (::ioctl(port.handle(), TIOCGRS485, &rs485) < 0)
        return false;
    if (!on && !(rs485.flags & SER_RS485_ENABLED))
        return true;
    if (on) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~uint32_t(SER_RS485_RTS_AFTER_SEND);
    } else {
        rs485.flags &= ~uint32_t(SER_RS485_ENABLED);
    }
    return ::ioctl(port.handle(), TIOCSRS485, &rs485) == 0;
#else
    Q_UNUSED(port);
    Q_UNUSED(on);
    return false;
#endif
}

QSerialPort::DataBits dataBits(TComPortDataBits bits)
{
    switch (bits) {
    case db5BITS:
        return QSerialPort::Data5;
    case db6BITS:
        return QSerialPort::Data6;
    case db7BITS:
        return QSerialPort::Data7;
    case db8BITS:
        break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits stopBits(TComPortStopBits bits)
{
    switch (bits) {
    case sb1BITS:
        break;
    case sb1HALFBITS:
        return QSerialPort::OneAndHalfStop;
    case sb2BITS:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity parity(TComPortParity parity)
{
    switch (parity) {
    case ptNONE:
        break;
    case ptODD:
        return QSerialPort::OddParity;
    case ptEVEN:
        return QSerialPort::EvenParity;
    case ptMARK:
        return QSerialPort::MarkParity;
    case ptSPACE:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QString &portZeroDevice()
{
    static QString device;
    return device;
}
} // namespace

void NamePortZero(const QString &device)
{
    portZeroDevice() = device;
}

QString ComPortDevice(TToolKind tool, int comPort)
{
    if (comPort == 0 && !portZeroDevice().isEmpty())
        return portZeroDevice();
#ifdef Q_OS_WIN
    Q_UNUSED(tool);
    return comPort >= 1 ? QStringLiteral("COM%1").arg(comPort) : QString();
#else
    const IniFile ini(Places::ToolIni(tool));
    const QString mapped = ini.ReadString(QStringLiteral("ComPorts"), QString::number(comPort)).trimmed();
    if (!mapped.isEmpty())
        return mapped;
    return comPort >= 1 ? QStringLiteral("/dev/ttyS%1").arg(comPort - 1) : QString();
#endif
}

#ifdef Q_OS_UNIX
namespace {
// QSerialPort guards a port with a lock file that names its owner, and takes over one whose owner
// is gone. An owner killed between creating the file and writing its name leaves it empty, and Qt
// then refuses the port as in use until the file is 30 s old. An empty file nobody holds a lock on
// is such a leftover once it is older than the moment between creating and locking it.
constexpr int AbandonedLockAgeMs = 1000;

// The lock file Qt uses for the device: in the first lock folder that holds it or may take it.
QString lockFilePath(const QString &device)
{
    QString name = device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList folders = {QStringLiteral("/var/lock"),
                                 QStringLiteral("/etc/locks"),
                                 QStringLiteral("/var/spool/locks"),
                                 QStringLiteral("/var/spool/uucp"),
                                 QStringLiteral("/tmp"),
                                 QStringLiteral("/var/tmp"),
                                 QStringLiteral("/var/lock/lockdev"),
                                 QStringLiteral("/run/lock"),
                                 QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        const QString path = folder + QStringLiteral("/LCK..") + name;
        if (info.isReadable() && (QFileInfo::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

bool removeIfAbandoned(const QString &path)
{
    const QFileInfo lock(path);
    if (!lock.exists() || lock.size() != 0)
        return false;
    const qint64 age = lock.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age >= 0 && age < AbandonedLockAgeMs)
        QThread::msleep(AbandonedLockAgeMs - age);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A live owner holds a lock on the file from just after it created it.
    struct stat status = {};
    const bool abandoned =
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0 && status.st_size == 0;
    const bool removed = abandoned && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// Qt takes over a stale lock file only while it holds the file's ".rmlock" companion, which a
// killed program may leave empty too.
bool removeAbandonedLock(const QString &device)
{
    const QString path = lockFilePath(device);
    if (path.isEmpty())
        return false;
    const bool companion = removeIfAbandoned(path + QStringLiteral(".rmlock"));
    return removeIfAbandoned(path) || companion;
}
} // namespace
#endif

int32_t BaudRate(TComPortBaudRate speed)
{
    static constexpr int32_t rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                        19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return speed < std::size(rates) ? rates[speed] : 0;
}

bool Open(QSerialPort &port, const QString &device)
{
    // Qt applies the stored settings while it opens, and a port that refuses one of them would not
    // open at all; the wanted settings follow in Apply.
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    port.setPortName(device);
    if (device.isEmpty())
        return false;
    if (port.open(QIODevice::ReadWrite))
        return true;
#ifdef Q_OS_UNIX
    return port.error() == QSerialPort::PermissionError && removeAbandonedLock(device) &&
           port.open(QIODevice::ReadWrite);
#else
    return false;
#endif
}

QString OpenFailureText(const QSerialPort &port)
{
    if (port.portName().isEmpty())
        return QStringLiteral("No device is set for this COM port.");
    QString device = port.portName();
#ifdef Q_OS_UNIX
    // Qt keeps "ttyUSB0" of "/dev/ttyUSB0"; the user chose the path.
    if (!device.startsWith(QLatin1Char('/')))
        device.prepend(QStringLiteral("/dev/"));
#endif
    if (port.error() == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("%1: no such device. Is the adapter plugged in?").arg(device);
    if (port.error() != QSerialPort::PermissionError) {
#ifdef Q_OS_UNIX
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            const bool terminal = ::isatty(fd);
            ::close(fd);
            if (!terminal)
                return QStringLiteral("%1 is not a serial port.").arg(device);
        }
#endif
        return QStringLiteral("%1: %2").arg(device, port.errorString());
    }
#ifdef Q_OS_UNIX
    // Qt says the same for a device the user may not open and for one another program holds.
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty())
            user = QStringLiteral("$USER");
        // Serial devices belong to the group dialout on Debian and its derivatives.
        return QStringLiteral("You may not open %1. Add your user to the group \"dialout\" "
                              "(sudo adduser %2 dialout), then log out and in again.")
            .arg(device, user);
    }
#endif
    return QStringLiteral("%1 is in use by another program. Close that program, or choose another COM port.")
        .arg(device);
}

TRtsSend Apply(QSerialPort &port, const TSerialSettings &settings)
{
    if (!port.isOpen())
        return TRtsSend::Untouched;
    if (const int32_t rate = BaudRate(settings.Speed))
        port.setBaudRate(rate);
    port.setDataBits(dataBits(settings.DataBits));
    port.setParity(parity(settings.Parity));
    port.setStopBits(stopBits(settings.StopBits));
    const bool handshake = settings.HwHandshaking == hhRTSCTS;
    port.setFlowControl(handshake ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    port.setDataTerminalReady(settings.EnableDTROnOpen);

    TRtsSend rts = TRtsSend::Untouched;
    const bool toggle = settings.RtsControl == rcRTSToggle && !handshake;
    if (toggle && setKernelRs485(port, true)) {
        rts = TRtsSend::Kernel;
    } else {
        setKernelRs485(port, false);
        // With the RTS/CTS handshake the driver owns RTS.
        if (!handshake) {
            const bool raised = settings.RtsControl == rcRTSEnable;
            if (port.setRequestToSend(raised) && toggle)
                rts = TRtsSend::Manual;
        }
    }
    // Refused settings leave an error on the port that says nothing about the line.
    port.clearError();
    return rts;
}

void BeginSend(QSerialPort &port, TRtsSend rts)
{
    if (rts == TRtsSend::Manual)
        port.setRequestToSend(true);
}

void EndSend(QSerialPort &port, TRtsSend rts)
{
    if (rts != TRtsSend::Manual)
        return;
    Drain(port, DrainLimitMs);
    port.setRequestToSend(false);
}

bool Drain(QSerialPort &port, int stallMs)
{
    while (port.bytesToWrite() > 0 && port.waitForBytesWritten(stallMs)) {
    }
    const bool handedOver = port.bytesToWrite() == 0;
#ifdef Q_OS_UNIX
    // The bytes have left Qt's buffer; the last ones may still be in the UART.
    if (handedOver)
        ::tcdrain(port.handle());
#endif
    return handedOver;
}

} // namespace SerialPortSetup
