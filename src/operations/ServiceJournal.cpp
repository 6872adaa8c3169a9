/*
 * Records parameter changes as one JSON object per line in a file per tool and serial number, and
 * reads them back. Append combines a change with the session data gathered in the constructor, and
 * EntryLine turns the entry into text. ReadFile splits a journal into lines and ParseLine reverses
 * EntryLine, so the two must agree on keys and formats. Filtered, Texts and CsvText prepare
 * entries for display and export. The journal in use is a process-wide pointer that TJournalScope
 * sets and restores.
 */
#include "ServiceJournal.h"

#include "Dialogs.h"
#include "MeterIdentity.h"
#include "model/Places.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// Returns a reference so that Install can replace the pointer. It is null until a journal is
// installed and does not own it, so a journal must outlive its installation.
TServiceJournal *&current()
{
    static TServiceJournal *journal = nullptr;
    return journal;
}

// The position is the numeric value of TChangeOutcome, used in both directions by OutcomeText and
// ParseLine. The words are also stored in the files: changing one makes existing lines with it
// unreadable.
const char *const OutcomeNames[] = {"read back", "written", "refused", "failed"};

QJsonObject valueObject(const TJournalValue &value)
{
    QJsonObject object;
    // Text stays a JSON string and other valid values become integers, so valueOf can restore the
    // type. An unset value leaves the key out, which keeps it distinct from 0.
    if (value.Raw.typeId() == QMetaType::QString)
        object.insert(QStringLiteral("raw"), value.Raw.toString());
    else if (value.Raw.isValid())
        object.insert(QStringLiteral("raw"), value.Raw.toLongLong());
    if (!value.Text.isEmpty())
        object.insert(QStringLiteral("text"), value.Text);
    return object;
}

std::optional<TJournalValue> valueOf(const QJsonValue &json)
{
    // A missing value is accepted as an empty one, but a value of the wrong type makes ParseLine
    // reject the whole line.
    if (json.isUndefined())
        return TJournalValue{};
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    TJournalValue value;
    const QJsonValue raw = object.value(QStringLiteral("raw"));
    if (raw.isString())
        value.Raw = raw.toString();
    else if (raw.isDouble())
        value.Raw = qint64(raw.toDouble());
    else if (!raw.isUndefined())
        return std::nullopt;
    value.Text = object.value(QStringLiteral("text")).toString();
    return value;
}

// "+01:00", "-05:30".
QString offsetText(int seconds)
{
    // Works on the magnitude and adds the sign separately: -19800 seconds are 330 minutes, giving
    // -05:30, and -1800 seconds still show their sign as -00:30.
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The session name is the start time plus four random hexadecimal digits, which tell apart
// sessions begun in the same second. The path is built from m_serialNumber, so that member must be
// declared before m_path.
TServiceJournal::TServiceJournal(const TMeterIdentity &meter, QString link)
    : m_tool(meter.Tool), m_firmware(meter.FirmwareText().trimmed()),
      m_serialNumber(meter.SerialNumberText()), m_link(std::move(link)), m_user(OsUser()),
      m_session(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-")) +
                QString::number(QRandomGenerator::global()->bounded(0x10000), 16)
                    .rightJustified(4, QLatin1Char('0'))),
      m_path(PathFor(meter.Tool, m_serialNumber))
{
}

QString TServiceJournal::PathFor(TToolKind tool, const QString &serialNumber)
{
    return Places::DataFile(tool, ToolName(tool) + QStringLiteral("Journal") + serialNumber +
                                      QStringLiteral(".jsonl"));
}

QString TServiceJournal::OsUser()
{
    for (const char *name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        // A variable that is set but empty is passed over like a missing one.
        if (!user.isEmpty())
            return user;
    }
#ifdef Q_OS_UNIX
    // Services and containers often start programs without a login environment.
    if (const passwd *account = getpwuid(geteuid()); account != nullptr && account->pw_name != nullptr)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return QStringLiteral("unknown");
}

bool TServiceJournal::Append(const TChange &change)
{
    TJournalEntry entry;
    // One clock reading supplies both the time and the offset, so they match even across a change
    // of daylight saving time.
    const QDateTime now = QDateTime::currentDateTime();
    entry.Time = now.toUTC();
    entry.UtcOffsetSeconds = now.offsetFromUtc();
    entry.Session = m_session;
    entry.Tool = ToolName(m_tool);
    entry.Firmware = m_firmware;
    entry.SerialNumber = m_serialNumber;
    entry.Link = m_link;
    entry.User = m_user;
    entry.Change = change;

    QFile file(m_path);
    // Reading is needed to inspect the last byte, and Append puts the writes at the end wherever
    // that check left the position.
    bool written = file.open(QIODevice::ReadWrite | QIODevice::Append);
    if (written) {
        // A line torn by a program killed while writing stays a line of its own.
        QByteArray bytes = ServiceJournal::EntryLine(entry) + '\n';
        // An empty file has no last byte to check. After a torn line, the added line break lets
        // ReadFile report that line as damaged and still read the new one.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
            bytes.prepend('\n');
        written = file.write(bytes) == bytes.size() && file.flush();
    }
    // The exchange runs just when writing failed, so the first failure shows the warning and later
    // ones merely return false.
    if (!written && !std::exchange(m_failureTold, true))
        Dialogs::Warning(QStringLiteral("The service journal \"%1\" cannot be written: %2\n"
                                        "The changes of this session are made but not recorded.")
                             .arg(m_path, file.errorString()));
    return written;
}

TServiceJournal *TServiceJournal::Current()
{
    return current();
}

void TServiceJournal::Install(TServiceJournal *journal)
{
    current() = journal;
}

// The previous journal is fetched before the new one is installed. Nested scopes must end in
// reverse order, or an outer journal would be replaced by the wrong one.
TJournalScope::TJournalScope(TServiceJournal *journal) : m_previous(TServiceJournal::Current())
{
    TServiceJournal::Install(journal);
}

TJournalScope::~TJournalScope()
{
    TServiceJournal::Install(m_previous);
}

namespace ServiceJournal {

QString OutcomeText(TChangeOutcome outcome)
{
    // The value indexes the table unchecked, so each enumerator needs its name there.
    return QLatin1String(OutcomeNames[int(outcome)]);
}

QByteArray EntryLine(const TJournalEntry &entry)
{
    // The moment is stored twice: in UTC, and as the local clock showed it with its offset. Noon
    // UTC with 3600 seconds is written as 13:00:00.000+01:00.
    const QDateTime local = entry.Time.toOffsetFromUtc(entry.UtcOffsetSeconds);
    QJsonObject object{
        {QStringLiteral("time"), entry.Time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))},
        {QStringLiteral("local"),
         local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + offsetText(entry.UtcOffsetSeconds)},
        {QStringLiteral("session"), entry.Session},
        {QStringLiteral("tool"), entry.Tool},
        {QStringLiteral("firmware"), entry.Firmware},
        {QStringLiteral("serialNumber"), entry.SerialNumber},
        {QStringLiteral("link"), entry.Link},
        {QStringLiteral("user"), entry.User},
        {QStringLiteral("key"), entry.Change.Key},
        {QStringLiteral("name"), entry.Change.Name},
        {QStringLiteral("old"), valueObject(entry.Change.Old)},
        {QStringLiteral("new"), valueObject(entry.Change.New)},
        {QStringLiteral("outcome"), OutcomeText(entry.Change.Outcome)},
    };
    // Left out when empty; ParseLine reads a missing message as an empty one.
    if (!entry.Change.Message.isEmpty())
        object.insert(QStringLiteral("message"), entry.Change.Message);
    // The compact form has no line breaks, and those inside strings are escaped, so an entry stays
    // on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Rejects a line without valid JSON, both times, a key and a known outcome. Other missing texts
// become empty, so such a line is still read.
std::optional<TJournalEntry> ParseLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto text = [&object](const char *key) { return object.value(QLatin1String(key)).toString(); };
    TJournalEntry entry;
    entry.Time = QDateTime::fromString(text("time"), Qt::ISODateWithMs);
    const QDateTime local = QDateTime::fromString(text("local"), Qt::ISODateWithMs);
    if (!entry.Time.isValid() || !local.isValid())
        return std::nullopt;
    entry.Time = entry.Time.toUTC();
    // The offset is not stored as a field of its own; it is recovered from the end of the local
    // time.
    entry.UtcOffsetSeconds = local.offsetFromUtc();
    entry.Session = text("session");
    entry.Tool = text("tool");
    entry.Firmware = text("firmware");
    entry.SerialNumber = text("serialNumber");
    entry.Link = text("link");
    entry.User = text("user");
    entry.Change.Key = text("key");
    entry.Change.Name = text("name");
    entry.Change.Message = text("message");
    const std::optional<TJournalValue> before = valueOf(object.value(QStringLiteral("old")));
    const std::optional<TJournalValue> after = valueOf(object.value(QStringLiteral("new")));
    if (!before || !after)
        return std::nullopt;
    entry.Change.Old = *before;
    entry.Change.New = *after;
    if (entry.Change.Key.isEmpty())
        return std::nullopt;
    const QString outcome = text("outcome");
    for (int i = 0; i < int(std::size(OutcomeNames)); ++i) {
        if (outcome == QLatin1String(OutcomeNames[i])) {
            // The position of the matching word is the enumerator's value, the reverse of
            // OutcomeText.
            entry.Change.Outcome = TChangeOutcome(i);
            return entry;
        }
    }
    return std::nullopt;
}

TRead ReadFile(const QString &path)
{
    TRead read;
    QFile file(path);
    // A journal that does not exist yet counts as empty, not as an error.
    if (!file.exists())
        return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.Error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
        return read;
    }
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Blank lines are counted too, so the numbers in DamagedLines start at 1 and match those
        // of a text editor.
        ++number;
        if (line.isEmpty())
            continue;
        if (const std::optional<TJournalEntry> entry = ParseLine(line))
            read.Entries << *entry;
        else
            read.DamagedLines << number;
    }
    return read;
}

// The order must match the fields in Texts, since CsvText puts these captions above them by
// position.
const QStringList &Columns()
{
    static const QStringList columns = {
        QStringLiteral("Time"), QStringLiteral("Session"),   QStringLiteral("User"),
        QStringLiteral("Key"),  QStringLiteral("Parameter"), QStringLiteral("Old"),
        QStringLiteral("New"),  QStringLiteral("Outcome"),   QStringLiteral("Message")};
    return columns;
}

QStringList Texts(const TJournalEntry &entry)
{
    const TChange &change = entry.Change;
    return {
        entry.Time.toOffsetFromUtc(entry.UtcOffsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        entry.Session,
        entry.User,
        change.Key,
        change.Name,
        change.Old.Text,
        change.New.Text,
        OutcomeText(change.Outcome),
        change.Message};
}

QList<TJournalEntry> Filtered(const QList<TJournalEntry> &entries, const QString &session,
                              const QString &parameter)
{
    QList<TJournalEntry> shown;
    // Entries are appended in the order they occur, so walking backwards lists the latest first.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        // The session must match exactly, while the parameter may be part of the key or the name
        // in either case. An empty filter lets everything through.
        if (!session.isEmpty() && entry->Session != session)
            continue;
        if (!parameter.isEmpty() && !entry->Change.Key.contains(parameter, Qt::CaseInsensitive) &&
            !entry->Change.Name.contains(parameter, Qt::CaseInsensitive))
            continue;
        shown << *entry;
    }
    return shown;
}

QByteArray CsvText(const QList<TJournalEntry> &entries)
{
    const auto line = [](const QStringList &fields) {
        QStringList quoted;
        for (const QString &field : fields) {
            // Quotes a field just when it holds a separator, quote or line break, and doubles the
            // quotes inside: a;"b" becomes "a;""b""". The replacement works on a copy, as the
            // field is const.
            if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) ||
                field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')))
                quoted << QLatin1Char('"') +
                              QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                              QLatin1Char('"');
            else
                quoted << field;
        }
        return quoted.join(QLatin1Char(';')).toUtf8() + "\r\n";
    };
    QByteArray csv = line(Columns());
    for (const TJournalEntry &entry : entries)
        csv += line(Texts(entry));
    return csv;
}

} // namespace ServiceJournal
