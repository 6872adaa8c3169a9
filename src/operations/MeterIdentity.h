#pragma once

#include "BackupFile.h"
#include "MeterPassword.h"
#include "model/AddressMap.h"
#include "model/ToolKind.h"

#include <QString>
#include <cstdint>
#include <optional>

class TMyCommunication;
class TNode;

// Who the meter on a link is: read once when a session starts, then shown by the windows, written
// into backup headers and the names of the files they propose.
struct TMeterIdentity
{
    TToolKind Tool = TToolKind::Varnex;
    uint8_t Protocol = 0;
    int Firmware = 0;
    // Lunor meters call it their unit number; unknown after a read given up.
    std::optional<int32_t> SerialNumber;
    // At least this many digits, zero-padded: 6 for the serial number of Korvel and Varnex meters, 7
    // for a unit number (Lunor's, or one an editor has just written).
    int SerialDigits = 6;
    // Where it was read (counted from 0): a parameter read there shows as the serial number does.
    int SerialNumberAddress = -1;
    TAddressMap AddressMap;

    // "21.10", the serial number as shown ("Unknown" when unknown), and the three of them with the
    // software version as a backup's header gives them.
    QString FirmwareText() const;
    QString SerialNumberText() const;
    BackupFile::THeader Header() const;

    // The link address (counted from 0) of value 1..4 of a parameter: by the node's register, or by
    // its key where the meter's structure names its parameters so (Lunor).
    int ParameterAddress(const TNode &node, int value) const;

    // An editor wrote the meter's unit number (nullopt: it could not be read back); shown with
    // seven digits from now on.
    void UnitNumberWritten(std::optional<int32_t> number);
};

namespace MeterIdentity {

// Texts come from the dictionary (Korvel, Varnex) or are the fixed English defaults (Lunor).
enum class TTexts
{
    Translated,
    English
};

// The file of the address map of a protocol and firmware beside the program; empty when none is
// known.
QString AddressMapPath(uint8_t protocol, int firmware);

// Identifies the meter whose firmware the link has answered with: loads the address map of the
// protocol and firmware, keeps the password registers out of everything the link reports, and
// reads the serial number (the unit number on Lunor meters) with read. Raises
// EUnsuportedFirmwareException ("Unsupported firmware") without the map, closing a proprietary
// link first; EReadingError "Error read serial number" when the read is given up; EToolError for
// an unknown protocol.
TMeterIdentity Identify(TMyCommunication &link, int firmware, uint8_t protocol, const TRetryLoop &read,
                        TTexts texts);

} // namespace MeterIdentity
