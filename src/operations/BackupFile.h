#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TAddressMap;
class TNode;
class TNodes;

// A parameter backup: CR LF lines, the last one ended too. Lines 1 to 3 are the software version,
// the firmware text ("20.10") and the serial number text as the service window shows them, line 4
// the number of lines of the file, then one signed decimal per saved value: the 32-bit register
// content XOR-ed with a 16-bit scramble mask.
namespace BackupFile {

// Files are exchanged only between installations of these tools.
inline constexpr uint32_t ScrambleMask = 0x5A3Cu;

struct THeader
{
    QString Software;
    QString Firmware;
    QString SerialNumber;
};

// Whether a node's values are in a backup: number and selection nodes, and four-value nodes, whose
// first register lies in the user parameter range 2000..2998.
bool TakesPart(const TNode &node);
// How many values a node that takes part has in a backup: 4 for a four-value node, else 1.
int ValueCount(const TNode &node);

// The registers (numbered from 1) a backup holds, in file order: every number and selection node
// whose first register lies in the user parameter range 2000..2998 gives its Address1, a
// four-value node its Address1 to Address4, in the order of the structure file.
QList<int> SavedRegisters(const TNodes &nodes);
// The same for meters whose structure names its parameters by key (Lunor, on a register protocol):
// every number and selection node gives the register of Key1, a four-value node those of Key1 to
// Key4. A number or selection node at the communication settings (addresses 2072..2090) or above
// the user parameters (address 2999 on) is left out. Raises "Invalid address" for a key the map
// lacks.
QList<int> SavedRegistersByKey(const TNodes &nodes, const TAddressMap &map, uint8_t protocol);

// The whole file for the register values (as the meter holds them) in SavedRegisters order.
QByteArray Write(const THeader &header, const QList<int32_t> &values);

struct TParsed
{
    // Empty when the file is fit to restore; otherwise why not, naming the line.
    QString Error;
    THeader Header;
    QList<int32_t> Values; // unscrambled, as the meter is to hold them
};

// Checks the whole file before anything is written: CR LF line ends throughout, the firmware line
// against the meter's firmware text, the line count, every value line a decimal number that fits
// 32 bits, and exactly valueCount value lines.
TParsed Parse(const QByteArray &file, const QString &firmwareText, int valueCount);

} // namespace BackupFile
