/*
 * Lists serial ports with the COM numbers that lead to them, and searches a line or gateway for
 * meters. Ports compares the system's list with the mappings in the tool's ini file from both
 * sides, so a mapping without a listed port shows up too. Scan turns the options into a TPlan and
 * a matching TScanPort, adds the saved devices as candidates and leaves the search to
 * MeterScan::Run. Each find then becomes a JSON object and a text line, and the exit status is
 * settled last, from the result as a whole.
 */
#include "PortCommands.h"

#include "ConsoleProgress.h"
#include "FlowctlOptions.h"
#include "Interrupt.h"
#include "link/MyCommunicationClass.h"
#include "link/ScanPort.h"
#include "link/SerialPortSetup.h"
#include "link/SerialPorts.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "operations/DeviceList.h"
#include "operations/MeterScan.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// The tool's COM port mappings: number and the device it leads to.
QList<std::pair<int, QString>> comMappings(TToolKind tool)
{
    const IniFile ini(Places::ToolIni(tool));
    QList<std::pair<int, QString>> mappings;
    // Entries whose name is not a number or whose device is blank are dropped, so callers can use
    // both fields of a pair unchecked.
    for (const QString &key : ini.Keys(QStringLiteral("ComPorts"))) {
        bool ok = false;
        const int number = key.toInt(&ok);
        const QString device = ini.ReadString(QStringLiteral("ComPorts"), key).trimmed();
        if (ok && !device.isEmpty())
            mappings.append({number, device});
    }
    return mappings;
}

// An index outside the list, such as the -1 of a TCP candidate, gives an empty text instead of
// reading past the end.
QString parityName(int index)
{
    const QList<TParityChoice> &choices = DeviceList::ParityChoices();
    return index >= 0 && index < choices.size() ? choices.at(index).Text : QString();
}

QJsonObject findObject(const MeterScan::TFind &find, bool lunor)
{
    // Indexed by the numeric value of TKind, so the order of the names has to follow that
    // enumeration.
    static const char *const kinds[] = {"meter", "exception", "garbled"};
    QJsonObject object{{QStringLiteral("kind"), QLatin1String(kinds[int(find.Kind)])}};
    // TCP candidates carry -1 as their baud code, having no serial line to describe; baud and
    // parity are then left out of the object.
    if (find.Where.BaudCode >= 0) {
        object.insert(QStringLiteral("baud"), SerialPortSetup::BaudRate(TComPortBaudRate(find.Where.BaudCode)));
        object.insert(QStringLiteral("parity"), parityName(find.Where.ParityIndex));
    }
    // A garbled find ends here with its line settings alone, so the object claims no address for
    // whoever was speaking.
    if (find.Kind == MeterScan::TKind::Garbled)
        return object;
    // For Lunor the address is the serial number itself. Otherwise it is the slave number, and a
    // meter's serial number is added below as a field of its own.
    object.insert(lunor ? QStringLiteral("serialNumber") : QStringLiteral("slave"), int(find.Where.Address));
    if (find.Kind == MeterScan::TKind::Exception) {
        object.insert(QStringLiteral("exception"), find.ExceptionCode);
        return object;
    }
    object.insert(QStringLiteral("firmware"), find.Firmware);
    if (!lunor)
        object.insert(QStringLiteral("serialNumber"), int(find.SerialNumber));
    return object;
}

QString findLine(const MeterScan::TFind &find, bool lunor)
{
    const QString line = MeterScan::LineText(find.Where);
    // Padded to seven digits, so 1234 is shown as 0001234, while the JSON object keeps the plain
    // number.
    const QString at = lunor ? QStringLiteral("serial number %1").arg(find.Where.Address, 7, 10, QLatin1Char('0'))
                             : QStringLiteral("slave %1").arg(find.Where.Address);
    switch (find.Kind) {
    case MeterScan::TKind::Meter:
        return QStringLiteral("Found: %1, %2: firmware %3%4")
            .arg(at, line, FirmwareVersionText(find.Firmware).trimmed(),
                 lunor ? QString() : QStringLiteral(", serial number %1").arg(find.SerialNumber));
    case MeterScan::TKind::Exception:
        return QStringLiteral("Something answers at %1, %2, refusing the read (exception %3)")
            .arg(at, line)
            .arg(find.ExceptionCode);
    case MeterScan::TKind::Garbled:
        break;
    }
    return QStringLiteral("Something speaks at %1 in frames that are no answer: swapped A/B wires, another "
                          "parity, or a second master on the bus?")
        .arg(line);
}

// The saved devices of the same protocol, tried before the sweep.
QList<MeterScan::TCandidate> savedDevices(const TFlowctlOptions &options)
{
    QList<MeterScan::TCandidate> known;
    for (const QString &name : DeviceList::Names(options.Tool)) {
        const std::optional<TConnectionSettings> saved = DeviceList::Settings(options.Tool, name);
        if (!saved || saved->Protocol != options.Connection.Protocol)
            continue;
        // Just the address of a saved TCP device is taken over, not its host, so it is tried on
        // the gateway named in the options.
        if (saved->Protocol == pkModbusTcp)
            known << MeterScan::TCandidate{-1, -1, saved->Address};
        else
            known << MeterScan::TCandidate{saved->BaudCode, DeviceList::ParityIndex(*saved), saved->Address};
    }
    return known;
}

} // namespace

namespace PortCommands {

TReport Ports(const TFlowctlOptions &options)
{
    const QList<TSystemPort> ports = SerialPorts::Available();
    const QList<std::pair<int, QString>> mappings = comMappings(options.Tool);
    TReport report;
    QJsonArray list;
    for (const TSystemPort &port : ports) {
        QJsonArray numbers;
        QStringList com;
        for (const auto &[number, device] : mappings) {
            // Find gets a list holding only this port, which makes it a yes-or-no question.
            // Several COM numbers may lead to the same port, and each one that does is listed.
            if (SerialPorts::Find({port}, device)) {
                numbers << number;
                com << QStringLiteral("COM %1").arg(number);
            }
        }
        list << QJsonObject{{QStringLiteral("device"), port.Device},
                            {QStringLiteral("stablePath"), port.StablePath},
                            {QStringLiteral("description"), port.Description},
                            {QStringLiteral("manufacturer"), port.Manufacturer},
                            {QStringLiteral("serialNumber"), port.SerialNumber},
                            {QStringLiteral("comPorts"), numbers}};
        report.Lines << port.Text() + (port.StablePath.isEmpty() ? QString() : QStringLiteral("\n    ") + port.StablePath) +
                            (com.isEmpty() ? QString() : QStringLiteral("\n    %1").arg(com.join(QStringLiteral(", "))));
    }
    // A mapping that leads to no port the system lists: a pty, a typed path, an adapter pulled.
    QJsonArray others;
    for (const auto &[number, device] : mappings) {
        // Searches the whole list this time, so a mapping already shown under its port is not
        // repeated.
        if (SerialPorts::Find(ports, device))
            continue;
        const bool present = SerialPorts::Present(device);
        others << QJsonObject{{QStringLiteral("comPort"), number},
                              {QStringLiteral("device"), device},
                              {QStringLiteral("connected"), present}};
        report.Lines << QStringLiteral("COM %1: %2%3").arg(number).arg(device, present ? QString()
                                                                                        : QStringLiteral(" (not connected)"));
    }
    // Tested after both loops, so a single mapping without a listed port is enough to keep this
    // line away.
    if (report.Lines.isEmpty())
        report.Lines << QStringLiteral("No serial ports.");
    report.Json.insert(QStringLiteral("ports"), list);
    report.Json.insert(QStringLiteral("mapped"), others);
    return report;
}

TReport Scan(const TFlowctlOptions &options)
{
    const TConnectionSettings &connection = options.Connection;
    std::unique_ptr<TScanPort> port;
    MeterScan::TPlan plan;
    plan.Tool = options.Tool;
    plan.FirstSlave = options.FirstSlave;
    plan.LastSlave = options.LastSlave;
    plan.FindAll = options.FindAll;
    plan.FloorMs = options.FloorMs;
    plan.Lunor = connection.Protocol == pkLunorSerial;
    switch (connection.Protocol) {
    case pkModbusTcp:
        port = std::make_unique<TTcpScanPort>(connection.HostAddress, connection.HostPort);
        // The address is a candidate only if the user gave settings; otherwise the known list
        // starts with the saved devices.
        if (options.SettingsGiven)
            plan.Known << MeterScan::TCandidate{-1, -1, connection.Address};
        break;
    case pkLunorSerial:
    case pkModbusRtu: {
        // A device named directly wins; the COM number is resolved for the tool only when there is
        // none.
        const QString device = options.PortDevice.isEmpty()
                                   ? SerialPortSetup::ComPortDevice(options.Tool, connection.ComPort)
                                   : options.PortDevice;
        port = std::make_unique<TSerialScanPort>(device);
        for (const TBaudChoice &choice : DeviceList::ModbusBaudRates(options.Tool))
            plan.BaudCodes << choice.Code;
        if (plan.Lunor) {
            // Lunor gets one fixed pair of line settings with the connection's address, and the
            // early break leaves ParityIndexes empty.
            plan.Known << MeterScan::TCandidate{6, 3, connection.Address};
            break;
        }
        for (int i = 0; i < DeviceList::ParityChoices().size(); ++i)
            plan.ParityIndexes << i;
        if (options.SettingsGiven)
            plan.Known << MeterScan::TCandidate{connection.BaudCode, DeviceList::ParityIndex(connection),
                                                connection.Address};
        break;
    }
    default:
        throw EFlowctl(ecUsage, QStringLiteral("scan needs --port, --com or --tcp"));
    }
    // Appended after the candidate from the options, because the user's own settings are to be
    // tried before the saved devices.
    plan.Known << savedDevices(options);

    const TProgress percent = ConsoleProgress::Percent(QStringLiteral("Scanning"));
    const MeterScan::TResult result = MeterScan::Run(
        *port, plan,
        [&percent](const MeterScan::TProgress &progress, const QList<MeterScan::TFind> &) {
            // Both tests matter: percent may be empty, and a total of 0 would divide by zero. The
            // division drops the remainder, so 37 of 120 is reported as 30.
            if (percent && progress.Total > 0)
                percent(100 * progress.Done / progress.Total);
        },
        [] { return Interrupt::Requested(); });

    TReport report;
    QJsonArray found;
    bool meter = false;
    // Finds are listed whatever the outcome, so an error or an interruption still shows what Run
    // returned. Just a find of kind Meter sets the flag that the status below depends on.
    for (const MeterScan::TFind &find : result.Found) {
        found << findObject(find, plan.Lunor);
        report.Lines << findLine(find, plan.Lunor);
        meter = meter || find.Kind == MeterScan::TKind::Meter;
    }
    report.Lines << QStringLiteral("%1 tries").arg(result.Tries);
    report.Json.insert(QStringLiteral("found"), found);
    report.Json.insert(QStringLiteral("tries"), result.Tries);
    // The first cause that applies sets the status. An interrupted scan fails with ecFailure even
    // if it found a meter, and one that met only exceptions or garbled frames ends with ecNoAnswer
    // although its lines list them.
    if (!result.Error.isEmpty())
        report.Fail(ecNoAnswer, result.Error);
    else if (result.Cancelled)
        report.Fail(ecFailure, QStringLiteral("Interrupted: the scan stopped before its end"));
    else if (!meter)
        report.Fail(ecNoAnswer, QStringLiteral("No meter answered"));
    return report;
}

} // namespace PortCommands
