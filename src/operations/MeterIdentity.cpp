/*
 * Establishes which meter is on a link and what its addresses are. Identify starts from the
 * protocol and firmware it is given, picks the address map for the pair, registers the password
 * addresses with the link and then reads the serial number in the caller's retry loop. The
 * finished TMeterIdentity carries the map along, so header texts and parameter addresses can later
 * be worked out without asking the meter again.
 */
#include "MeterIdentity.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"

#include <QFileInfo>

namespace {

QString text(MeterIdentity::TTexts texts, const QString &key, const QString &english)
{
    return texts == MeterIdentity::TTexts::Translated ? Translate(key, english) : english;
}

// The facts give either a key to look up in the map or a fixed address; with a key, the map has to
// be loaded before this is called.
int serialNumberAddress(const TMeterIdentity &meter, const TMeterFacts &facts)
{
    return facts.SerialNumberKey ? meter.AddressMap.GetAddress(meter.Protocol, QLatin1String(facts.SerialNumberKey))
                                 : facts.SerialNumberAddress;
}

} // namespace

QString TMeterIdentity::FirmwareText() const
{
    return FirmwareVersionText(Firmware);
}

QString TMeterIdentity::SerialNumberText() const
{
    // The leading :: picks the free function; inside the class the plain name would find this
    // member, which takes no arguments.
    return SerialNumber ? ::SerialNumberText(*SerialNumber, SerialDigits) : QStringLiteral("Unknown");
}

BackupFile::THeader TMeterIdentity::Header() const
{
    return {FileVersionText(), FirmwareText(), SerialNumberText()};
}

int TMeterIdentity::ParameterAddress(const TNode &node, int value) const
{
    return TMeterFacts::Of(Tool).ParametersByKey ? node.KeyAddress(value, AddressMap, Protocol)
                                                 : node.RegisterAddress(value);
}

// An empty number replaces the old one, so SerialNumberText then gives "Unknown" instead of a
// stale value.
void TMeterIdentity::UnitNumberWritten(std::optional<int32_t> number)
{
    SerialNumber = number;
    SerialDigits = 7;
}

namespace MeterIdentity {

QString AddressMapPath(uint8_t protocol, int firmware)
{
    const QString name = TAddressMap::FileName(protocol, firmware);
    // An unknown pair has to stay an empty path, because Identify tests for exactly that before it
    // closes a Lunor link.
    return name.isEmpty() ? QString() : Places::ProgramFile(name);
}

TMeterIdentity Identify(TMyCommunication &link, int firmware, uint8_t protocol, const TRetryLoop &read,
                        TTexts texts)
{
    TMeterIdentity meter;
    meter.Tool = link.Tool;
    meter.Protocol = protocol;
    meter.Firmware = firmware;
    const QString unsupported = text(texts, QStringLiteral("UNSUPPORTED_FW"), QStringLiteral("Unsupported firmware"));
    const QString path = AddressMapPath(protocol, firmware);
    switch (protocol) {
    case pkLunorSerial:
        // Only the firmware versions of the proprietary protocol have a map; the link is not kept
        // open for a meter the tool cannot serve.
        if (path.isEmpty()) {
            link.Close();
            throw EUnsuportedFirmwareException(unsupported);
        }
        break;
    case pkModbusRtu:
    case pkModbusTcp:
    case pkDemo:
        if (!QFileInfo(path).isFile())
            throw EUnsuportedFirmwareException(unsupported);
        break;
    default:
        throw EToolError(text(texts, QStringLiteral("UNKNOWN_COMM_PROTOCOL"),
                              QStringLiteral("Unknown communications protokol")));
    }
    meter.AddressMap.LoadFromFile(path);
    // Needs the map just loaded, and comes before the serial number is read, the first request
    // made here.
    link.SetSecretAddresses(PasswordAddresses(meter.AddressMap, protocol));

    const TMeterFacts &facts = link.Facts;
    meter.SerialDigits = facts.SerialNumberDigits;
    const int address = serialNumberAddress(meter, facts);
    meter.SerialNumberAddress = address;
    int32_t number = 0;
    if (!read([&] { return link.ReadInteger(address, number); }))
        throw EReadingError(QStringLiteral("Error read serial number"));
    meter.SerialNumber = number;
    return meter;
}

} // namespace MeterIdentity
