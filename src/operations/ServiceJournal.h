#pragma once

#include "model/ToolKind.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct TMeterIdentity;

// A value as the journal keeps it: what the meter holds (an integer or a text) and how the tool
// shows it, with its unit. Both empty when not known.
struct TJournalValue
{
    QVariant Raw;
    QString Text;
    bool operator==(const TJournalValue &) const = default;
};

enum class TChangeOutcome
{
    ReadBack, // written and read back as written
    Written,  // written; not read back, or the read-back failed
    Refused,  // the meter refused it, or the tool did not send it
    Failed,   // no answer, or given up
};

// One change made to a meter: what was changed (the parameter's key, or "CLOCK", "FIRMWARE",
// "LEVEL", a command's key), the value before and after, and how it went.
struct TChange
{
    QString Key;
    QString Name;
    TJournalValue Old;
    TJournalValue New;
    TChangeOutcome Outcome = TChangeOutcome::Failed;
    QString Message;
};

// A change with who made it, when, and on which meter through which link.
struct TJournalEntry
{
    QDateTime Time;           // UTC
    int UtcOffsetSeconds = 0; // of the technician's clock then
    QString Session;
    QString Tool;
    QString Firmware;
    QString SerialNumber;
    QString Link;
    QString User;
    TChange Change;
};

// The journal of one meter: a JSON line per change in "<Tool>Journal<serial number>.jsonl" in the
// tool's per-user folder. Entries are appended and flushed one by one, so a program killed while
// writing costs at most that entry; the file is never rewritten or shortened.
class TServiceJournal
{
public:
    // A session with the meter through the link described (port or gateway, slave ID or serial
    // number).
    TServiceJournal(const TMeterIdentity &meter, QString link);

    const QString &Path() const { return m_path; }
    const QString &Session() const { return m_session; }

    // Appends the change. A journal that cannot be written is told once per session (never
    // stopping the change itself); false then.
    bool Append(const TChange &change);

    // The journal the windows or flowctl keep for the meter they serve, or none.
    static TServiceJournal *Current();
    // The changes of the write path go here now; nullptr: nowhere.
    static void Install(TServiceJournal *journal);

    static QString PathFor(TToolKind tool, const QString &serialNumber);
    // The operating-system user who works the tool.
    static QString OsUser();

private:
    TToolKind m_tool;
    QString m_firmware;
    QString m_serialNumber;
    QString m_link;
    QString m_user;
    QString m_session;
    QString m_path;
    bool m_failureTold = false;
};

// The journal made current for the lifetime of the object, the one before afterwards.
class TJournalScope
{
public:
    explicit TJournalScope(TServiceJournal *journal);
    ~TJournalScope();
    TJournalScope(const TJournalScope &) = delete;
    TJournalScope &operator=(const TJournalScope &) = delete;

private:
    TServiceJournal *m_previous;
};

namespace ServiceJournal {

// The line of an entry, without its line end.
QByteArray EntryLine(const TJournalEntry &entry);
// The entry of a line; nullopt when the line is no entry (damaged, edited by hand).
std::optional<TJournalEntry> ParseLine(const QByteArray &line);

struct TRead
{
    QList<TJournalEntry> Entries; // in file order
    QList<int> DamagedLines;      // line numbers counted from 1
    QString Error;                // the file could not be read
};
// Every entry that parses; the others are named by their line numbers.
TRead ReadFile(const QString &path);

// "read back", "written", "refused", "failed".
QString OutcomeText(TChangeOutcome outcome);

// The history of a meter as the windows list it and export it: one row an entry.
const QStringList &Columns();
// Time (the technician's local time then), session, user, key, name, old, new, outcome, message.
QStringList Texts(const TJournalEntry &entry);
// Newest first; of one session (empty: every one), and whose key or name holds parameter (any case).
QList<TJournalEntry> Filtered(const QList<TJournalEntry> &entries, const QString &session,
                              const QString &parameter);
// A header line of the columns, then a line an entry: fields separated by ";", quoted where they
// hold one, a quote or a line end; CR LF after every line, UTF-8.
QByteArray CsvText(const QList<TJournalEntry> &entries);

} // namespace ServiceJournal
