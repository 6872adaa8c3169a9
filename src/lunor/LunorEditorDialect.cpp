/*
 * Connects the editor frames to a Lunor meter: finds addresses, passes integers through unchanged,
 * reacts to certain writes and checks the password. The protocol kind of the link decides what
 * happens after a write and how a password is compared. Reads that must succeed go through
 * RetryRead, and an aborted one ends either in an unknown unit number or in EReadingError.
 */
#include "LunorEditorDialect.h"

#include "editors/EditorHost.h"
#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "operations/Dialogs.h"
#include "operations/MeterPassword.h"

#include <QWidget>
#include <algorithm>
#include <array>

namespace {
const QString ErrorReadPasswordText = QStringLiteral("Error read password");
} // namespace

QString PaddedPasswordText(int32_t stored)
{
    // The precision pads with zeros but does not cut: 42 gives "0042" and 12345 gives "12345".
    return QString::asprintf("%.4d", stored);
}

TEditorRules TLunorEditorDialect::LunorRules()
{
    TEditorRules rules;
    rules.Translated = false;
    rules.ConvertUnits = false;
    rules.LanguageTitles = false;
    rules.ReportRead = false;
    rules.KeyedWriteEffects = false;
    rules.ConfirmCommands = false;
    rules.AbortedModuleQueryStops = true;
    rules.SecondCaptionFromList = true;
    rules.PasswordLength = 4;
    return rules;
}

// The map is kept by reference, so it must outlive the dialect.
TLunorEditorDialect::TLunorEditorDialect(const TAddressMap &addressMap, uint8_t protocol)
    : TEditorDialect(LunorRules()), m_addressMap(addressMap), m_protocol(protocol)
{
}

int TLunorEditorDialect::Address(const TNode &node, int value) const
{
    return node.KeyAddress(value, m_addressMap, m_protocol);
}

bool TLunorEditorDialect::Read(TMyCommunication &link, int address, int32_t &value) const
{
    return link.ReadInteger(address, value);
}

bool TLunorEditorDialect::Write(TMyCommunication &link, int address, int32_t value) const
{
    return link.WriteInteger(address, value);
}

void TLunorEditorDialect::Written(TEditorHost &host, TMyCommunication &link, int address) const
{
    // Over TCP the gateway's settings count, and the proprietary protocol has none of these.
    if (link.ProtocolKind != pkModbusRtu && link.ProtocolKind != pkDemo)
        return;
    const auto &communication = link.Facts.CommunicationAddresses;
    // A changed communication setting ends the handling here, before the unit number is read back
    // over a link whose parameters may no longer match.
    if (std::find(communication.begin(), communication.end(), address) != communication.end()) {
        Dialogs::Warning(
            QStringLiteral("You have changed transmitter communication parameters. Please restart the "
                           "application and setup new communication parameters."));
        return;
    }
    if (address != link.Facts.UnitNumberWriteAddress)
        return;
    int32_t unitNumber = 0;
    // The number is read at the address of key UNIT_NO in the map, which need not be the address
    // it was written to.
    const int unitAddress = m_addressMap.GetAddress(m_protocol, QStringLiteral("UNIT_NO"));
    const bool read = RetryRead([&] { return Read(link, unitAddress, unitNumber); });
    // An aborted read passes nullopt, so the window does not go on showing the old number as if it
    // were confirmed.
    host.UnitNumberWritten(read ? std::optional<int32_t>(unitNumber) : std::nullopt);
}

bool TLunorEditorDialect::SubmitPassword(TMyCommunication &link, const TNode &node,
                                         const QString &typed) const
{
    const int address = Address(node, 1);
    if (link.ProtocolKind == pkLunorSerial) {
        // The meter's password itself: compared here and then forgotten, never shown.
        int32_t stored = 0;
        if (!RetryRead([&] { return Read(link, address, stored); }))
            throw EReadingError(ErrorReadPasswordText);
        // Compared as text, so leading zeros count: with 42 stored, "0042" is accepted and "42" is
        // refused.
        const bool accepted = PaddedPasswordText(stored) == typed;
        stored = 0;
        return accepted;
    }
    const std::optional<bool> accepted = ::SubmitPassword(
        link, address, typed, [this](const auto &operation) { return RetryRead(operation); }, node.Name);
    // No value means that the exchange was aborted, which differs from a value of false, a refused
    // password. Only the first raises.
    if (!accepted)
        throw EReadingError(ErrorReadPasswordText);
    return *accepted;
}

void TLunorEditorDialect::RefusePassword(const TMyCommunication &link) const
{
    Dialogs::Plain(link.ProtocolKind == pkLunorSerial ? QStringLiteral("Password is incorrect")
                                                      : QStringLiteral("Incorrect password"));
}
