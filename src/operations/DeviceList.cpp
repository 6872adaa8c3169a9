/*
 * Turns saved device sections of an ini file into connection settings and supplies the baud and
 * parity lists whose indexes those sections store. Settings finds the section by name, reads each
 * key through ReadKey, which falls back to DefaultValue, then maps list indexes to codes with
 * BaudCode and ApplyParity. The type of a key's default decides how it is read, so the defaults,
 * the key names and the order of the lists form one stored format: reordering a list changes the
 * meaning of files already written.
 */
#include "DeviceList.h"

#include "link/MyCommunicationClass.h"
#include "model/IniFile.h"
#include "model/Places.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

// Returns the name as the file spells it, so later reads use the stored spelling whatever case the
// caller typed. An empty result means that no section matched; with two names differing only in
// case, the first in the file wins.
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

// The stored value is an index, so it must be looked up in the list of the same tool: index 1 is
// 9600 (code 6) in the gateway list but 14400 (code 7) in Korvel's.
QList<TBaudChoice> ModbusBaudRates(TToolKind tool)
{
    if (tool != TToolKind::Korvel)
        return GatewayBaudRates();
    return {{QStringLiteral("9600"), 6},  {QStringLiteral("14400"), 7},  {QStringLiteral("19200"), 8},
            {QStringLiteral("38400"), 9}, {QStringLiteral("57600"), 11}, {QStringLiteral("115200"), 12}};
}

// The list is built once and shared, so the returned reference stays valid between calls.
// ApplyParity and ParityIndex both go by its order.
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

// Reverse of ApplyParity for codes in the list. Parity 1 with stop bits 2 matches no entry and
// gives 3, the last index, so applying the result would change those settings to none with one
// stop bit.
int ParityIndex(const TConnectionSettings &settings)
{
    const QList<TParityChoice> &choices = ParityChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).Parity == settings.ParityCode && choices.at(i).StopBits == settings.StopBitsCode)
            return i;
    return int(choices.size()) - 1;
}

QString KeyName(TKey key)
{
    // Indexed directly by TKey, so the texts must stay in the order of the enum. KeyCount is the
    // array's size and not a valid argument.
    static const char *const names[KeyCount] = {
        "DeviceType",   "ModbusSlaveID", "ModbusComPort", "ModbusBaudRate",    "ModbusParity",
        "ModbusTimeout", "ModbusRTS",    "RSSerNo",       "RSComPort",         "RSTimeout",
        "RSConvertor",  "GPRSIPAddress", "GPRSPort",      "GPRSModbusSlaveID", "GPRSModbusBaudRate",
        "GPRSModbusParity", "GPRSModbusTimeout"};
    return QLatin1String(names[key]);
}

// The type of the returned value matters as much as the value, because ReadKey picks the ini read
// function from it. Baud and parity defaults are list positions, not codes.
QVariant DefaultValue(TToolKind tool, TKey key)
{
    const bool korvel = tool == TToolKind::Korvel;
    switch (key) {
    case kDeviceType:
        return tool == TToolKind::Lunor ? dtProprietary : dtModbus;
    case kModbusBaudRate:
        return korvel ? 0 : 1; // 9600 in both lists
    case kModbusParity:
        return korvel ? 3 : 0; // none with one stop bit, even with one
    case kModbusRTS:
        return false;
    case kRSSerNo:
        return QStringLiteral("1");
    case kRSConvertor:
        return 0;
    case kGPRSIPAddress:
        return QStringLiteral("0.0.0.0");
    case kGPRSPort:
        return 987;
    case kGPRSModbusBaudRate:
        return 2; // 19200
    case kGPRSModbusParity:
        return 3;
    case kGPRSModbusTimeout:
        return 3;
    case kModbusSlaveID:
    case kModbusComPort:
    case kModbusTimeout:
    case kRSComPort:
    case kRSTimeout:
    case kGPRSModbusSlaveID:
    // These numeric keys share the default 1: slave addresses, COM ports and serial timeouts.
    case KeyCount:
        break;
    }
    return 1;
}

// The serial number has a text default and is therefore read as text, even though Settings later
// parses it as a number.
QVariant ReadKey(const IniFile &ini, const QString &section, TToolKind tool, TKey key)
{
    const QVariant defaultValue = DefaultValue(tool, key);
    switch (defaultValue.typeId()) {
    case QMetaType::Bool:
        return ini.ReadBool(section, KeyName(key), defaultValue.toBool());
    case QMetaType::Int:
        return ini.ReadInteger(section, KeyName(key), defaultValue.toInt());
    default:
        return ini.ReadString(section, KeyName(key), defaultValue.toString());
    }
}

// The type of the value alone selects the format, with no check against the key. Pass the same
// type as DefaultValue gives, or ReadKey will read the entry back as another type than it was
// written.
void WriteKey(IniFile &ini, const QString &section, TKey key, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        ini.WriteBool(section, KeyName(key), value.toBool());
        break;
    case QMetaType::Int:
        ini.WriteInteger(section, KeyName(key), value.toInt());
        break;
    default:
        ini.WriteString(section, KeyName(key), value.toString());
        break;
    }
}

QString FilePath(TToolKind tool)
{
    return Places::DataFile(tool, QStringLiteral("Devices.ini"));
}

QStringList Names(TToolKind tool)
{
    return IniFile(FilePath(tool)).Sections();
}

QStringList Closest(const QStringList &names, const QString &name, int count)
{
    const QString typed = name.toLower();
    // Levenshtein distance in one row.
    const auto distance = [&typed](const QString &candidate) {
        // Holds the distances from the candidate's first i letters to each prefix of the typed
        // name. It starts as 0, 1, 2 and so on, the cost of building each prefix from nothing.
        std::vector<int> row(size_t(typed.size()) + 1);
        std::iota(row.begin(), row.end(), 0);
        for (qsizetype i = 1; i <= candidate.size(); ++i) {
            // Keeps the upper-left value that the row is about to overwrite. For typed "ab" and
            // candidate "b" the row goes from 0, 1, 2 to 1, 1, 1, so the distance is 1.
            int diagonal = row[0];
            row[0] = int(i);
            for (qsizetype j = 1; j <= typed.size(); ++j) {
                const int above = row[size_t(j)];
                row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1,
                                           diagonal + (candidate[i - 1] == typed[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        return row.back();
    };
    struct TRanked
    {
        bool Contains;
        int Distance;
        qsizetype Order;
    };
    std::vector<TRanked> ranked;
    ranked.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString candidate = names.at(i).toLower();
        // An empty typed name is contained in every text, so it is excluded here; its distance is
        // then the candidate's length and shorter names come first.
        ranked.push_back({!typed.isEmpty() && candidate.contains(typed), distance(candidate), i});
    }
    const auto nearer = [](const TRanked &a, const TRanked &b) {
        // Contains is compared with a and b swapped so that true sorts before false. Order breaks
        // ties by list position, which makes the result repeatable.
        return std::tie(b.Contains, a.Distance, a.Order) < std::tie(a.Contains, b.Distance, b.Order);
    };
    // A negative count becomes 0 and a count above the list's size is cut to it, which keeps the
    // sort's middle iterator in range.
    const size_t kept = std::min(ranked.size(), size_t(std::max(count, 0)));
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(kept), ranked.end(), nearer);
    QStringList closest;
    for (size_t i = 0; i < kept; ++i)
        closest << names.at(ranked[i].Order);
    return closest;
}

std::optional<TConnectionSettings> Settings(TToolKind tool, const QString &name)
{
    const IniFile ini(FilePath(tool));
    const QString section = sectionOf(ini, name);
    if (section.isEmpty())
        return std::nullopt;
    const auto number = [&](TKey key) { return ReadKey(ini, section, tool, key).toInt(); };
    // Each number held to its control's range in the start dialog.
    const auto bounded = [&](TKey key, int low, int high) { return std::clamp(number(key), low, high); };
    TConnectionSettings s;
    switch (number(kDeviceType)) {
    case dtProprietary: {
        bool ok = false;
        // Text that is no whole number, or one too large for an int, sets ok to false and the
        // address falls back to 1.
        const int serial = ReadKey(ini, section, tool, kRSSerNo).toString().trimmed().toInt(&ok);
        s.Address = ok ? serial : 1;
        s.Protocol = pkLunorSerial;
        s.ComPort = bounded(kRSComPort, 1, 255);
        // The baud code is fixed for this protocol; no baud or parity key is read.
        s.BaudCode = 6;
        s.TimeoutMs = bounded(kRSTimeout, 1, 60) * 1000;
        break;
    }
    case dtTcp:
        s.Address = bounded(kGPRSModbusSlaveID, 1, 247);
        s.Protocol = pkModbusTcp;
        s.BaudCode = BaudCode(GatewayBaudRates(), number(kGPRSModbusBaudRate));
        ApplyParity(number(kGPRSModbusParity), s);
        // The file stores seconds. A stored 3 gives 3000 ms, 0 is raised to 1000 and 90 is cut to
        // 60000.
        s.TimeoutMs = bounded(kGPRSModbusTimeout, 1, 60) * 1000;
        break;
    // A device type outside the enum is also handled as serial Modbus.
    default:
        s.Address = bounded(kModbusSlaveID, 1, 247);
        s.Protocol = pkModbusRtu;
        s.ComPort = bounded(kModbusComPort, 1, 255);
        s.BaudCode = BaudCode(ModbusBaudRates(tool), number(kModbusBaudRate));
        // An index outside the parity list leaves the codes that a new TConnectionSettings starts
        // with.
        ApplyParity(number(kModbusParity), s);
        s.TimeoutMs = bounded(kModbusTimeout, 1, 60) * 1000;
        s.RtsCode = ReadKey(ini, section, tool, kModbusRTS).toBool() ? 2 : 0;
        break;
    }
    // Host and port are filled for every device type, not just for TCP.
    s.HostAddress = ReadKey(ini, section, tool, kGPRSIPAddress).toString();
    s.HostPort = bounded(kGPRSPort, 1, 65535);
    return s;
}

} // namespace DeviceList
