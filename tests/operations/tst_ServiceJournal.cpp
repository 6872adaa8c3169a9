/*
 * Checks the journal of changes made to a meter, from the bytes of one line up to the operations
 * that fill it. The first tests work on text and files alone: an entry is written, parsed,
 * filtered and exported, and damaged or unwritable files are handled. The later ones start a
 * simulated meter, open a link, put a journal in force through a TJournalScope, run a write, a
 * password or a restore, and then read the journal file back to see what was recorded.
 */
#include "support/FileContent.h"
#include "support/MeterIdentityFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"

#include "link/MyModbus.h"
#include "model/NodeClass.h"
#include "operations/BackupOperations.h"
#include "operations/MeterChanges.h"
#include "operations/MeterIdentity.h"
#include "operations/ServiceJournal.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A change written out by hand: the keys in the order the file keeps them (alphabetical).
const QByteArray HandWrittenLine =
    R"({"firmware":"21.10","key":"FLOW_RANGE","link":"COM 1 (/dev/ttyUSB0), slave 1, 9600 baud",)"
    R"("local":"2026-12-18T10:30:05.120+01:00","name":"Flow range","new":{"raw":4567,"text":"45.67 m3/h"},)"
    R"("old":{"raw":1234,"text":"12.34 m3/h"},"outcome":"read back","serialNumber":"004321",)"
    R"("session":"20261218-103000-00ab","time":"2026-12-18T09:30:05.120Z","tool":"Varnex","user":"tech"})";

// The same change as HandWrittenLine, field by field, so the two have to be edited together. The
// UTC time 09:30:05.120 with an offset of 3600 s gives the line's local time 10:30:05.120+01:00.
TJournalEntry handWrittenEntry()
{
    TJournalEntry entry;
    entry.Time = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5, 120), Qt::UTC);
    entry.UtcOffsetSeconds = 3600;
    entry.Session = QStringLiteral("20261218-103000-00ab");
    entry.Tool = QStringLiteral("Varnex");
    entry.Firmware = QStringLiteral("21.10");
    entry.SerialNumber = QStringLiteral("004321");
    entry.Link = QStringLiteral("COM 1 (/dev/ttyUSB0), slave 1, 9600 baud");
    entry.User = QStringLiteral("tech");
    entry.Change.Key = QStringLiteral("FLOW_RANGE");
    entry.Change.Name = QStringLiteral("Flow range");
    entry.Change.Old = {qint64(1234), QStringLiteral("12.34 m3/h")};
    entry.Change.New = {qint64(4567), QStringLiteral("45.67 m3/h")};
    entry.Change.Outcome = TChangeOutcome::ReadBack;
    return entry;
}

} // namespace

// Qt Test calls the private slots by name, in the order declared here, and runs a function once
// for each row filled in by its namesake ending in _data.
class tst_ServiceJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryAsWrittenByHand();
    void linesThatAreNoEntry_data();
    void linesThatAreNoEntry();
    void damagedLinesAreNamedNeverRewritten();
    void appendAfterATornLastLine();
    void unwritableJournalIsToldOnce();
    void historyFilterAndCsv();
    void writeReadsTheOldValueAndReadsBack();
    void secretsAndPasswordsNeverGoIn();
    void restoreJournalsEveryValue();

private:
    // One test object serves the whole run, so this folder is shared by the functions below; files
    // placed in it by hand need names of their own.
    TempDataHome m_home;
};

void tst_ServiceJournal::entryAsWrittenByHand()
{
    // Compared byte for byte, so a change in key order, spacing or number format fails here even
    // if the result is still valid JSON.
    QCOMPARE(ServiceJournal::EntryLine(handWrittenEntry()), HandWrittenLine);
    const std::optional<TJournalEntry> parsed = ServiceJournal::ParseLine(HandWrittenLine);
    QVERIFY(parsed);
    QCOMPARE(parsed->Time, handWrittenEntry().Time);
    QCOMPARE(parsed->UtcOffsetSeconds, 3600);
    QCOMPARE(parsed->Change.Old, handWrittenEntry().Change.Old);
    QCOMPARE(parsed->Change.New, handWrittenEntry().Change.New);
    QCOMPARE(parsed->Change.Outcome, TChangeOutcome::ReadBack);
    // Writing the parsed entry again must give the same line, which also covers the fields not
    // compared one by one above.
    QCOMPARE(ServiceJournal::EntryLine(*parsed), HandWrittenLine);
    // A text value (a modem setting) and a change without an old value.
    TJournalEntry text = handWrittenEntry();
    // An old value that is not known is kept as an empty object, so the key "old" is still in the
    // line. The message works the other way: the handwritten entry has none, and its line has no
    // such key.
    text.Change.Old = {};
    text.Change.New = {QStringLiteral("internet"), QStringLiteral("internet")};
    text.Change.Outcome = TChangeOutcome::Failed;
    text.Change.Message = QStringLiteral("no answer");
    const QByteArray line = ServiceJournal::EntryLine(text);
    QVERIFY(line.contains(R"("new":{"raw":"internet","text":"internet"},"old":{},"outcome":"failed")"));
    QVERIFY(line.contains(R"("message":"no answer")"));
    QCOMPARE(ServiceJournal::ParseLine(line)->Change.New.Raw.toString(), QStringLiteral("internet"));
}

void tst_ServiceJournal::linesThatAreNoEntry_data()
{
    QTest::addColumn<QByteArray>("line");
    // QByteArray::replace changes the array it is called on, so the rows work on copies and each
    // damages the sound line in one place only.
    QByteArray line = HandWrittenLine;
    QTest::newRow("torn") << line.left(line.size() / 2);
    QTest::newRow("no time") << QByteArray(line).replace("2026-12-18T09:30:05.120Z", "yesterday");
    QTest::newRow("unknown outcome") << QByteArray(line).replace("read back", "perhaps");
    QTest::newRow("no key") << QByteArray(line).replace("FLOW_RANGE", "");
    QTest::newRow("old not an object")
        << QByteArray(line).replace(R"("old":{"raw":1234,"text":"12.34 m3/h"})", R"("old":1234)");
    QTest::newRow("an array") << QByteArray("[1,2,3]");
    // The length is given because these bytes are not meant as text.
    QTest::newRow("binary") << QByteArray("\x01\xff\xfe{", 4);
}

void tst_ServiceJournal::linesThatAreNoEntry()
{
    QFETCH(QByteArray, line);
    QVERIFY(!ServiceJournal::ParseLine(line));
}

// A journal edited by hand: what parses is shown, the rest named, and the file stays as it was.
void tst_ServiceJournal::damagedLinesAreNamedNeverRewritten()
{
    const QString path = m_home.path() + QStringLiteral("/edited.jsonl");
    // Five lines: sound, not JSON, blank, sound with a Windows line end, and JSON that is no entry
    // and has no line end. The blank line is not reported as damaged but still counts in the
    // numbering, which starts at 1, so the damaged ones are 2 and 5.
    const QByteArray content =
        HandWrittenLine + "\n" + "not json\n" + "\n" + HandWrittenLine + "\r\n" + "{\"key\":1}";
    QVERIFY(WriteFileContent(path, content));
    const ServiceJournal::TRead read = ServiceJournal::ReadFile(path);
    QCOMPARE(read.Entries.size(), 2);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(read.DamagedLines, (QList<int>{2, 5}));
    QCOMPARE(ReadFileContent(path), content);
    // A journal that does not exist yet reads as an empty one.
    QVERIFY(ServiceJournal::ReadFile(m_home.path() + QStringLiteral("/none.jsonl")).Entries.isEmpty());
}

// A program killed while writing leaves half a line; the next entry starts on a line of its own.
void tst_ServiceJournal::appendAfterATornLastLine()
{
    TServiceJournal journal(VarnexIdentity(), QStringLiteral("the demo meter"));
    // One sound line, then the first 40 bytes of another with no line end, as a write cut off
    // halfway would leave it.
    QVERIFY(WriteFileContent(journal.Path(), HandWrittenLine + "\n" + HandWrittenLine.left(40)));
    TChange change;
    change.Key = QStringLiteral("R2045");
    change.New = {qint64(7), QStringLiteral("7")};
    change.Outcome = TChangeOutcome::Written;
    QVERIFY(journal.Append(change));
    QVERIFY(journal.Append(change));
    const ServiceJournal::TRead read = ServiceJournal::ReadFile(journal.Path());
    QCOMPARE(read.Entries.size(), 3);
    QCOMPARE(read.DamagedLines, QList<int>{2});
    QCOMPARE(read.Entries.last().Change.Key, QStringLiteral("R2045"));
    // The caller fills in only the change; session, serial number and user come from the journal
    // itself.
    QCOMPARE(read.Entries.last().Session, journal.Session());
    QCOMPARE(read.Entries.last().SerialNumber, QStringLiteral("004321"));
    QCOMPARE(read.Entries.last().User, TServiceJournal::OsUser());
    // The missing line end is added before the first new entry. Without it that entry would be
    // glued to the torn piece and lost with it.
    QVERIFY(ReadFileContent(journal.Path())
                .startsWith(HandWrittenLine + "\n" + HandWrittenLine.left(40) + "\n{"));
}

// The change goes on; the user hears once that it is not recorded.
void tst_ServiceJournal::unwritableJournalIsToldOnce()
{
    TServiceJournal journal(VarnexIdentity(), QStringLiteral("the demo meter"));
    // mkpath fails where a file already has that name, so any such file goes first. The result is
    // not checked because finding none is just as good.
    QFile::remove(journal.Path());
    QVERIFY(QDir().mkpath(journal.Path())); // a folder where the file should be
    ScriptedDialogs dialogs;
    // One answer is queued for two failing appends, and the count of texts below proves that the
    // second stays silent.
    dialogs.answer(TDialogKind::Warning, TAnswer::Ok);
    TChange change;
    change.Key = QStringLiteral("R2045");
    QVERIFY(!journal.Append(change));
    QVERIFY(!journal.Append(change));
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY(dialogs.texts().first().contains(journal.Path()));
}

void tst_ServiceJournal::historyFilterAndCsv()
{
    TJournalEntry first = handWrittenEntry();
    TJournalEntry second = handWrittenEntry();
    second.Session = QStringLiteral("later");
    second.Change.Key = QStringLiteral("CLOCK_TIME");
    second.Change.Name = QStringLiteral("Time; of day");
    second.Change.New.Text = QStringLiteral("12:00:00 \"noon\"");
    const QList<TJournalEntry> entries{first, second};
    // Newest first: both entries carry the same time, and the one later in the list still comes
    // out ahead.
    QCOMPARE(ServiceJournal::Filtered(entries, {}, {}).first().Session, QStringLiteral("later"));
    QCOMPARE(ServiceJournal::Filtered(entries, QStringLiteral("later"), {}).size(), 1);
    // The search text ignores case and looks in names and keys: "clock_" below is found only
    // through the key, as that entry's name is "Time; of day".
    QCOMPARE(ServiceJournal::Filtered(entries, {}, QStringLiteral("flow")).size(), 1);
    QCOMPARE(ServiceJournal::Filtered(entries, {}, QStringLiteral("clock_")).size(), 1);
    // A field holding a semicolon or a quote is put in quotes, with its inner quotes doubled; the
    // others stay bare. The time is local to the entry, 09:30:05 UTC plus one hour, and the empty
    // message still leaves its separator before the line end.
    QCOMPARE(ServiceJournal::CsvText({second}),
             QByteArray("Time;Session;User;Key;Parameter;Old;New;Outcome;Message\r\n"
                        "2026-12-18 10:30:05;later;tech;CLOCK_TIME;\"Time; of day\";12.34 m3/h;"
                        "\"12:00:00 \"\"noon\"\"\";read back;\r\n"));
}

// A write through the one write path against the simulator: the value before is read from the
// meter, the written one read back, and both are in the journal as the editors show them.
void tst_ServiceJournal::writeReadsTheOldValueAndReadsBack()
{
    SimulatorProcess meter(TToolKind::Varnex);
    QVERIFY(meter.startSerial(1));
    TMyModbus link(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(link));
    QVERIFY(meter.command(QStringLiteral("set 2044 1234")));
    TServiceJournal journal(VarnexIdentity(), QStringLiteral("COM 1"));
    // WriteInteger is not handed the journal; the scope makes it the one in force, so it has to
    // live until the last write.
    const TJournalScope scope(&journal);
    TNode node;
    node.Kind = nkEdit;
    node.Name = QStringLiteral("Flow range");
    node.Key1 = QStringLiteral("FLOW_RANGE");
    // Registers are numbered from 1 and addressed from 0 on the line, so register 2045 is address
    // 2044 in the simulator and in the write.
    node.Address1 = 2045;
    node.Decimals1 = 2;
    node.Unit1 = 1;
    // Runs an access a single time and passes on its result, so a failure reaches the caller at
    // once instead of being retried.
    const auto once = [](const std::function<bool()> &access) { return access(); };
    const MeterChanges::TWrite write = MeterChanges::WriteInteger(link, MeterChanges::NodeTarget(node), 2044,
                                                                  4567, once, std::nullopt, once);
    QVERIFY(write.Written);
    QCOMPARE(write.ReadBack, 4567);
    QCOMPARE(meter.value(2044), 4567);
    const QList<TJournalEntry> entries = ServiceJournal::ReadFile(journal.Path()).Entries;
    QCOMPARE(entries.size(), 1);
    const TChange &change = entries.first().Change;
    QCOMPARE(change.Key, QStringLiteral("FLOW_RANGE"));
    QCOMPARE(change.Name, QStringLiteral("Flow range"));
    // The 1234 was set only in the simulator and never passed to the write, so it can have come
    // only from the meter.
    QCOMPARE(change.Old.Raw.toLongLong(), 1234);
    QCOMPARE(change.New.Raw.toLongLong(), 4567);
    // Two decimals make 1234 into 12.34. The check stops at the space before the unit, so the
    // unit's spelling is left open.
    QVERIFY2(change.Old.Text.startsWith(QStringLiteral("12.34 ")), qPrintable(change.Old.Text));
    QVERIFY2(change.New.Text.startsWith(QStringLiteral("45.67 ")), qPrintable(change.New.Text));
    QCOMPARE(change.Outcome, TChangeOutcome::ReadBack);

    // A meter that does not answer: the change is recorded as failed.
    QVERIFY(meter.fault(QStringLiteral("silent@2044")));
    QVERIFY(!MeterChanges::WriteInteger(link, MeterChanges::NodeTarget(node), 2044, 1, once).Written);
    // Taken as a copy because the list of entries is a temporary that is gone after this
    // statement.
    const TChange failed = ServiceJournal::ReadFile(journal.Path()).Entries.last().Change;
    QCOMPARE(failed.Outcome, TChangeOutcome::Failed);
    // The silent address also defeats the read before the write, so the old value is left unset
    // rather than recorded as 0.
    QVERIFY(!failed.Old.Raw.isValid());
}

void tst_ServiceJournal::secretsAndPasswordsNeverGoIn()
{
    SimulatorProcess meter(TToolKind::Varnex);
    QVERIFY(meter.startSerial(1));
    TMyModbus link(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(link));
    TServiceJournal journal(VarnexIdentity(), QStringLiteral("COM 1"));
    const TJournalScope scope(&journal);
    const auto once = [](const std::function<bool()> &access) { return access(); };
    MeterChanges::TTarget pin{QStringLiteral("GSM_PIN"), QStringLiteral("GSM_PIN"), {}};
    // Marks the target so that its value is masked in the journal; the change itself is still
    // recorded, with asterisks as the new text.
    pin.Secret = true;
    // The write has to succeed, or the search for the value further down would prove nothing.
    QVERIFY(MeterChanges::WriteInteger(link, pin, 2300, 987654, once).Written);
    // The simulator's user password is 1111 at the register the fixture map names.
    const std::optional<bool> accepted =
        SubmitPassword(link, 2002, QStringLiteral("24680"), once, QStringLiteral("Password (user)"));
    // An empty result would mean there is no verdict on the password. Whether it was accepted is
    // left open here and only decides which outcome is expected below.
    QVERIFY(accepted.has_value());
    const QByteArray content = ReadFileContent(journal.Path());
    // The search covers the raw bytes of the file, so the values would be found in any field, not
    // just in those the parser returns.
    QVERIFY(!content.contains("987654"));
    QVERIFY(!content.contains("24680"));
    const QList<TJournalEntry> entries = ServiceJournal::ReadFile(journal.Path()).Entries;
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).Change.New.Text, QStringLiteral("****"));
    QCOMPARE(entries.at(1).Change.Key, QStringLiteral("LEVEL"));
    QCOMPARE(entries.at(1).Change.Name, QStringLiteral("Password (user)"));
    QCOMPARE(entries.at(1).Change.New.Text, QStringLiteral("opened"));
    QCOMPARE(entries.at(1).Change.Outcome, *accepted ? TChangeOutcome::ReadBack : TChangeOutcome::Refused);
}

// A restore journals each value written, with the value the automatic backup read before it.
void tst_ServiceJournal::restoreJournalsEveryValue()
{
    SimulatorProcess meter(TToolKind::Varnex);
    QVERIFY(meter.startSerial(1));
    TMyModbus link(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(link));
    const QList<int> registers{2001, 2003, 2005};
    // The registers 2001, 2003 and 2005 start at 10, 11 and 12, the old values expected in the
    // journal.
    for (int i = 0; i < registers.size(); ++i)
        QVERIFY(meter.command(QStringLiteral("set %1 %2").arg(registers.at(i) - 1).arg(10 + i)));
    TServiceJournal journal(VarnexIdentity(), QStringLiteral("COM 1"));
    const TJournalScope scope(&journal);
    // No answers are queued, since this restore is expected to finish without asking anything.
    const ScriptedDialogs dialogs;
    BackupOperations::TRestoreRequest request;
    request.Registers = registers;
    request.Values = {20, 21, 22};
    // The middle value is left out, so register 2003 gets no entry, and the journal holds two
    // values and the closing entry: three in all.
    request.Chosen = {true, false, true};
    request.UndoPath = m_home.path() + QStringLiteral("/undo.dat");
    const BackupOperations::TRestoreResult result = BackupOperations::Restore(link, request);
    QCOMPARE(result.Outcome, BackupOperations::TRestoreResult::Done);
    const QList<TJournalEntry> entries = ServiceJournal::ReadFile(journal.Path()).Entries;
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).Change.Key, QStringLiteral("R2001"));
    QCOMPARE(entries.at(0).Change.Old.Raw.toLongLong(), 10);
    QCOMPARE(entries.at(0).Change.New.Raw.toLongLong(), 20);
    // Written and not read back: the check of the values comes only after the last of them, and
    // its result stands in the closing entry.
    QCOMPARE(entries.at(0).Change.Outcome, TChangeOutcome::Written);
    QCOMPARE(entries.at(1).Change.Key, QStringLiteral("R2005"));
    QCOMPARE(entries.at(1).Change.Old.Raw.toLongLong(), 12);
    // Once every value is written, they are read back: one entry says how that went.
    QCOMPARE(entries.at(2).Change.Key, QStringLiteral("RESTORE"));
    QCOMPARE(entries.at(2).Change.Outcome, TChangeOutcome::ReadBack);
}

// Runs without a window system; the questions an operation would ask go to ScriptedDialogs.
QTEST_GUILESS_MAIN(tst_ServiceJournal)
#include "tst_ServiceJournal.moc"
