#pragma once

#include "editors/EditorDialect.h"

#include <cstdint>

class TAddressMap;

// The editor frames as Lunor's service window has them: every value is addressed by its key through
// the window's address map, on the proprietary protocol too; the meter's integers are shown
// unconverted under the node's own unit names; texts are fixed English; commands run without a
// question; a write at the meter's communication settings warns, one at its unit number refreshes
// the window's unit number (on Modbus RTU and demo links, whose settings the start dialog chose).
class TLunorEditorDialect : public TEditorDialect
{
public:
    TLunorEditorDialect(const TAddressMap &addressMap, uint8_t protocol);

    // GetAddress of the node's key of value 1..4; raises "Invalid address" for an unknown key.
    int Address(const TNode &node, int value) const override;
    bool Read(TMyCommunication &link, int address, int32_t &value) const override;
    bool Write(TMyCommunication &link, int address, int32_t value) const override;
    void Written(TEditorHost &host, TMyCommunication &link, int address) const override;

    // The proprietary protocol compares the stored password, at least four digits with leading
    // zeros, with the typed text; the register protocols write it and read 1 back. Raises
    // EReadingError "Error read password" after an aborted request.
    bool SubmitPassword(TMyCommunication &link, const TNode &node, const QString &typed) const override;
    void RefusePassword(const TMyCommunication &link) const override;

    static TEditorRules LunorRules();

private:
    const TAddressMap &m_addressMap;
    uint8_t m_protocol;
};

// The stored password as the password frame compares it: "%0.4d".
QString PaddedPasswordText(int32_t stored);
