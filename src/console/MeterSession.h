#pragma once

#include "FlowctlOptions.h"
#include "model/NodeClass.h"
#include "operations/MeterIdentity.h"
#include "operations/ServiceJournal.h"

#include <QList>
#include <memory>
#include <optional>

class TMyCommunication;

// "user", "service", "factory" or "authorize" for access level 1..4.
QString AccessLevelName(int level);

// One meter as flowctl talks to it, set up as the service windows set theirs up: the link opened
// and the firmware read, the address map of that firmware, the serial number, and on demand the
// structure file and the access levels. Failures raise EFlowctl with their exit status.
class TMeterSession
{
public:
    // Connects and identifies the meter; Ctrl-C stops its exchanges.
    explicit TMeterSession(const TFlowctlOptions &options);
    // Closes the levels that may be open yet, then the link.
    ~TMeterSession();
    TMeterSession(const TMeterSession &) = delete;
    TMeterSession &operator=(const TMeterSession &) = delete;

    const TFlowctlOptions &Options() const { return m_options; }
    TToolKind Tool() const { return m_options.Tool; }
    TMyCommunication &Link() { return *m_link; }
    uint8_t Protocol() const { return m_options.Connection.Protocol; }
    const TMeterIdentity &Meter() const { return m_meter; }
    const TServiceJournal &Journal() const { return *m_journal; }
    int Firmware() const { return m_meter.Firmware; }
    const TAddressMap &Map() const { return m_meter.AddressMap; }
    // Software, firmware and serial number as the service window shows them (backup headers).
    BackupFile::THeader Identification() const { return m_meter.Header(); }

    // The parameter structure of the meter's firmware, loaded on first use.
    const TNodes &Nodes();
    // The registers a backup of this meter holds; raises when the protocol has no backups.
    QList<int> BackupRegisters();

    // Opens the access level (1 user .. 4 authorize) unless the meter says it is open: with the
    // password of FLOWCTL_PASSWORD, --password-file or the prompt.
    void RequireLevel(int level);
    // Whether the parameters behind a password folder can be read: its register reads 1 on the
    // register protocols; on Lunor's own, its level was opened with its password.
    bool FolderOpen(const TNode &folder);
    // The link was closed under the session (a firmware update): nothing is left to lock.
    void ForgetLevels() { m_levelsMayBeOpen = false; }
    // Closes every level on the meter once a password went to it, whether the command succeeded,
    // failed or was stopped (the register protocols keep a level open until it is closed; Lunor's
    // own opens nothing on the meter). False when they could not be closed.
    bool CloseLevels();

    // The serial number as the file names of the windows' automatic copies give it.
    QString SerialNumber() const { return m_meter.SerialNumberText(); }

private:
    void identify(int firmware);
    bool levelOpen(int level);

    TFlowctlOptions m_options;
    std::unique_ptr<TMyCommunication> m_link;
    TMeterIdentity m_meter;
    // Every change the command makes goes into the meter's journal.
    std::unique_ptr<TServiceJournal> m_journal;
    std::optional<TJournalScope> m_journalScope;
    std::optional<TNodes> m_nodes;
    int m_openedLevel = 0;
    // A password was written: its level may be open even where its check failed.
    bool m_levelsMayBeOpen = false;
    bool m_closingTried = false;
};
