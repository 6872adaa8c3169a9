#pragma once

#include "ConnectDevice.h"
#include "model/ToolKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>

class IniFile;

// One entry of a baud-rate list: the text shown and the serial master's baud code.
struct TBaudChoice
{
    QString Text;
    uint8_t Code = 6;
};

// One entry of the parity list: the text shown and the serial master's parity and stop-bit codes.
struct TParityChoice
{
    QString Text;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
};

// The devices a user keeps in "Devices.ini" (one section per device, in the tool's per-user folder)
// and the lists their settings index. The start dialog shows them; a console program connects to
// one by name.
namespace DeviceList {

// The baud list of the TCP tab in every tool, which is also Varnex's and Lunor's serial list.
QList<TBaudChoice> GatewayBaudRates();
// The serial Modbus baud list of a tool.
QList<TBaudChoice> ModbusBaudRates(TToolKind tool);
// "Even, 1 stopbit", "Odd, 1 stopbit", "None, 2 stopbit", "None, 1 stopbit".
const QList<TParityChoice> &ParityChoices();

// The baud code at index of choices; 9600 baud for an index outside the list.
uint8_t BaudCode(const QList<TBaudChoice> &choices, int index);
// Sets the parity and stop-bit codes of the index; an index outside the list leaves both.
void ApplyParity(int index, TConnectionSettings &settings);
// The index of the settings' parity and stop bits in ParityChoices; the last (none, one stop bit) for
// any other.
int ParityIndex(const TConnectionSettings &settings);

// The start dialog's protocol tabs, as "DeviceType" numbers them.
enum TDeviceType : int
{
    dtModbus = 0,
    dtProprietary = 1,
    dtTcp = 2
};

// The keys of a device's section, in the order they are written.
enum TKey : int
{
    kDeviceType,
    kModbusSlaveID,
    kModbusComPort,
    kModbusBaudRate,
    kModbusParity,
    kModbusTimeout,
    kModbusRTS,
    kRSSerNo,
    kRSComPort,
    kRSTimeout,
    kRSConvertor,
    kGPRSIPAddress,
    kGPRSPort,
    kGPRSModbusSlaveID,
    kGPRSModbusBaudRate,
    kGPRSModbusParity,
    kGPRSModbusTimeout,
    KeyCount
};
QString KeyName(TKey key);
// A key's value for a new device, typed as the key is stored: a number (also the indexes of the
// lists and tabs), a flag or a text.
QVariant DefaultValue(TToolKind tool, TKey key);
// A key of a section as the type of its default; the default where it is missing.
QVariant ReadKey(const IniFile &ini, const QString &section, TToolKind tool, TKey key);
// Writes a value of the key's type (a flag as "1" or "0").
void WriteKey(IniFile &ini, const QString &section, TKey key, const QVariant &value);

// Where the tool keeps its device list.
QString FilePath(TToolKind tool);
// The names of the saved devices, in file order.
QStringList Names(TToolKind tool);
// At most count of names nearest to a mistyped name, nearest first: those that contain it, then by
// the fewest letters to change (without case). A large list is named by a few, not all.
QStringList Closest(const QStringList &names, const QString &name, int count);
// The connection of a saved device as the start dialog would hand it over for it (demo off), with
// each key's default where it is missing and each number held to its control's range; nullopt when
// the list holds no device of that name (compared without case).
std::optional<TConnectionSettings> Settings(TToolKind tool, const QString &name);

} // namespace DeviceList
