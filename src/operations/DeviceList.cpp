#include "DeviceList.h"

#include "link/MyCommunicationClass.h"
#include "model/IniFile.h"
#include "model/Places.h"

#include <algorithm>

namespace {
// The start dialog's tabs, as "DeviceType" numbers them.
enum TDeviceTab
{
    tabModbus = 0,
    tabProprietary = 1,
    tabTcp = 2
};

int readBounded(const IniFile &ini, const QString &section, const char *key, int defaultValue, int low,
                int high)
{
    return std::clamp(ini.ReadInteger(section, QLatin1String(key), defaultValue), low, high);
}

QString sectionOf(const IniFile &ini, const QString &name)
{
    const QStringList sections = ini.Sections();
    const auto found = std::find_if(sections.begin(), sections.end(), [&name](const QString &section) {
        return section.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == sections.end() ? QString() : *found;
}
} // namespace

namespace DeviceList {

QList<TBaudChoice> GatewayBaudRates()
{
    return {{QStringLiteral("4800"), 5},
            {QStringLiteral("9600"), 6},
            {QStringLiteral("19200"), 8},
            {QStringLiteral("38400"), 9}};
}

QList<TBaudChoice> ModbusBaudRates(TToolKind tool)
{
    if (tool != TToolKind::Korvel)
        return GatewayBaudRates();
    return {{QStringLiteral("9600"), 6},  {QStringLiteral("14400"), 7},  {QStringLiteral("19200"), 8},
            {QStringLiteral("38400"), 9}, {QStringLiteral("57600"), 11}, {QStringLiteral("115200"), 12}};
}

const QList<TParityChoice> &ParityChoices()
{
    static const QList<TParityChoice> choices = {{QStringLiteral("Even, 1 stopbit"), 2, 0},
                                                 {QStringLiteral("Odd, 1 stopbit"), 1, 0},
                                                 {QStringLiteral("None, 2 stopbit"), 0, 2},
                                                 {QStringLiteral("None, 1 stopbit"), 0, 0}};
    return choices;
}

uint8_t BaudCode(const QList<TBaudChoice> &choices, int index)
{
    return index >= 0 && index < choices.size() ? choices.at(index).Code : 6;
}

void ApplyParity(int index, TConnectionSettings &settings)
{
    if (index < 0 || index >= ParityChoices().size())
        return;
    settings.ParityCode = ParityChoices().at(index).Parity;
    settings.StopBitsCode = ParityChoices().at(index).StopBits;
}

int ParityIndex(const TConnectionSettings &settings)
{
    const QList<TParityChoice> &choices = ParityChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).Parity == settings.ParityCode && choices.at(i).StopBits == settings.StopBitsCode)
            return i;
    return int(choices.size()) - 1;
}

QString FilePath(TToolKind tool)
{
    return Places::DataFile(tool, QStringLiteral("Devices.ini"));
}

QStringList Names(TToolKind tool)
{
    return IniFile(FilePath(tool)).Sections();
}

std::optional<TConnectionSettings> Settings(TToolKind tool, const QString &name)
{
    const IniFile ini(FilePath(tool));
    const QString section = sectionOf(ini, name);
    if (section.isEmpty())
        return std::nullopt;
    // The defaults are those of a new device in the start dialog.
    const bool korvel = tool == TToolKind::Korvel;
    const int defaultType = tool == TToolKind::Lunor ? tabProprietary : tabModbus;
    TConnectionSettings s;
    switch (ini.ReadInteger(section, QStringLiteral("DeviceType"), defaultType)) {
    case tabProprietary: {
        bool ok = false;
        const int serial =
            ini.ReadString(section, QStringLiteral("RSSerNo"), QStringLiteral("1")).trimmed().toInt(&ok);
        s.Address = ok ? serial : 1;
        s.Protocol = pkLunorSerial;
        s.ComPort = readBounded(ini, section, "RSComPort", 1, 1, 255);
        s.BaudCode = 6;
        s.TimeoutMs = readBounded(ini, section, "RSTimeout", 1, 1, 60) * 1000;
        break;
    }
    case tabTcp:
        s.Address = readBounded(ini, section, "GPRSModbusSlaveID", 1, 1, 247);
        s.Protocol = pkModbusTcp;
        s.BaudCode =
            BaudCode(GatewayBaudRates(), ini.ReadInteger(section, QStringLiteral("GPRSModbusBaudRate"), 2));
        ApplyParity(ini.ReadInteger(section, QStringLiteral("GPRSModbusParity"), 3), s);
        s.TimeoutMs = readBounded(ini, section, "GPRSModbusTimeout", 3, 1, 60) * 1000;
        break;
    default:
        s.Address = readBounded(ini, section, "ModbusSlaveID", 1, 1, 247);
        s.Protocol = pkModbusRtu;
        s.ComPort = readBounded(ini, section, "ModbusComPort", 1, 1, 255);
        s.BaudCode = BaudCode(ModbusBaudRates(tool),
                              ini.ReadInteger(section, QStringLiteral("ModbusBaudRate"), korvel ? 0 : 1));
        ApplyParity(ini.ReadInteger(section, QStringLiteral("ModbusParity"), korvel ? 3 : 0), s);
        s.TimeoutMs = readBounded(ini, section, "ModbusTimeout", 1, 1, 60) * 1000;
        s.RtsCode = ini.ReadBool(section, QStringLiteral("ModbusRTS"), false) ? 2 : 0;
        break;
    }
    s.HostAddress = ini.ReadString(section, QStringLiteral("GPRSIPAddress"), QStringLiteral("0.0.0.0"));
    s.HostPort = readBounded(ini, section, "GPRSPort", 987, 1, 65535);
    return s;
}

} // namespace DeviceList
