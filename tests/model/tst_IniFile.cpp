/*
 * Drives IniFile against real files in a temporary directory and checks both the values it reads
 * and the bytes it leaves on disk. A typical test puts a fixture down with write(), opens and
 * changes it, then looks at the result through a second IniFile or content(), so that values held
 * in memory cannot hide a failed save. init() restores the path and the ANSI code page between
 * tests. The later tests feed damaged input, for which IniFile keeps a copy beside the file and
 * calls a reporter shared by the whole class.
 */
#include "model/IniFile.h"
#include "model/TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_IniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readsWindowsSemantics();
    void readInteger_data();
    void readInteger();
    // This test expects test.ini to be the one file in the directory. Qt Test runs the slots in
    // the order declared here, so it has to stay ahead of the tests that leave Devices.ini,
    // Varnex.ini or damage copies behind.
    void writesGoToDiskAtOnce();
    void batchedWrites();
    void eraseAndDelete();
    void ansiFileKeepsItsEncoding();
    void utf8WithBom();
    void failedWriteReported();
    void damagedLinesSkipped();
    void damagedFileKeptBeforeItIsRewritten();
    void lineEndsKept_data();
    void lineEndsKept();
    void wholeFileOfJunk();

private:
    QString write(const QByteArray &content);
    QByteArray content() const;
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs before each test function and each data row. Tests that change m_path or the code page rely
// on it to put both back. It removes test.ini alone: damage copies and files under other names
// stay until the directory goes.
void tst_IniFile::init()
{
    m_path = m_dir.filePath(QStringLiteral("test.ini"));
    QFile::remove(m_path);
    TextDecoding::SetAnsiCodePage(1252);
}

// Returns the path so that the call can stand inside an IniFile constructor. The QFile is closed
// when this function returns, so the bytes are on disk before IniFile opens them.
QString tst_IniFile::write(const QByteArray &content)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    file.write(content);
    return m_path;
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the run.
QByteArray tst_IniFile::content() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void tst_IniFile::readsWindowsSemantics()
{
    IniFile ini(write("[Zeta]\r\nb=2\r\na=1\r\n[My meter, hall 2]\r\nName=Flow, DN 50 = main\r\n"
                      "  Spaced  =  value with  inner  blanks  \r\n[Alpha]\r\nx=\r\n"));
    QCOMPARE(ini.Sections(), QStringList({"Zeta", "My meter, hall 2", "Alpha"}));
    // Keys come in file order, b before a, not sorted.
    QCOMPARE(ini.Keys(QStringLiteral("Zeta")), QStringList({"b", "a"}));
    // Keys and sections are case-insensitive; the value is the rest of the line, commas and '=' included.
    QCOMPARE(ini.ReadString(QStringLiteral("my METER, hall 2"), QStringLiteral("NAME")),
             QStringLiteral("Flow, DN 50 = main"));
    QCOMPARE(ini.ReadString(QStringLiteral("My meter, hall 2"), QStringLiteral("spaced")),
             QStringLiteral("value with  inner  blanks"));
    QVERIFY(ini.ValueExists(QStringLiteral("Alpha"), QStringLiteral("x")));
    // The default is for a missing key. "x=" exists with an empty value, so "d" must not be
    // returned here, though it is in the next check.
    QCOMPARE(ini.ReadString(QStringLiteral("Alpha"), QStringLiteral("x"), QStringLiteral("d")), QString());
    QCOMPARE(ini.ReadString(QStringLiteral("Alpha"), QStringLiteral("missing"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(!ini.SectionExists(QStringLiteral("Beta")));

    // Opening a path without a file is no error; it reads as an empty ini.
    IniFile missing(m_dir.filePath(QStringLiteral("none.ini")));
    QVERIFY(!missing.Exists());
    QVERIFY(missing.Sections().isEmpty());
}

// The test passes -1 as the default, so -1 in this table means that the value could not be read. A
// row whose real value is -1 would prove nothing.
void tst_IniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("hex 0x") << QByteArray("0x1F") << 31;
    QTest::newRow("hex $") << QByteArray("$10") << 16;
    QTest::newRow("text") << QByteArray("abc") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    // The whole value has to be a number: the leading 12 is not used.
    QTest::newRow("trailing garbage") << QByteArray("12x") << -1;
    QTest::newRow("too large") << QByteArray("99999999999") << -1;
}

void tst_IniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    IniFile ini(write("[S]\nk=" + value + "\n"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), -1), expected);
    // Any readable number except 0 counts as true, -7 included. Unreadable values, marked by -1,
    // give the default false.
    QCOMPARE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("k"), false), expected != 0 && expected != -1);
}

void tst_IniFile::writesGoToDiskAtOnce()
{
    IniFile ini(m_path);
    QVERIFY(ini.WriteString(QStringLiteral("Device 1"), QStringLiteral("Protocol"), QStringLiteral("1")));
    QVERIFY(ini.WriteInteger(QStringLiteral("Device 1"), QStringLiteral("Timeout"), 3));
    QVERIFY(ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("Maximized"), true));
    QVERIFY(ini.WriteFloat(QStringLiteral("Settings"), QStringLiteral("Factor"), 0.1));

    IniFile again(m_path);
    QCOMPARE(again.Sections(), QStringList({"Device 1", "Settings"}));
    QCOMPARE(again.ReadInteger(QStringLiteral("device 1"), QStringLiteral("timeout"), 0), 3);
    QCOMPARE(again.ReadBool(QStringLiteral("Settings"), QStringLiteral("Maximized"), false), true);
    // QCOMPARE allows doubles a small relative difference, so this shows that the factor survives
    // as text, not that its bits are the same.
    QCOMPARE(again.ReadFloat(QStringLiteral("Settings"), QStringLiteral("Factor"), 0), 0.1);
    // The write replaces the file as a whole: no temporary file is left behind.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"test.ini"}));
}

void tst_IniFile::batchedWrites()
{
    IniFile ini(m_path);
    // With saving switched off, a write changes the object alone, and the file does not even exist
    // until Save().
    ini.SetAutoSave(false);
    ini.WriteInteger(QStringLiteral("Demo"), QStringLiteral("1011"), 2010);
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(ini.Save());
    QCOMPARE(IniFile(m_path).ReadInteger(QStringLiteral("Demo"), QStringLiteral("1011"), 0), 2010);
}

void tst_IniFile::eraseAndDelete()
{
    IniFile ini(write("[A]\nx=1\ny=2\n[B]\nz=3\n"));
    QVERIFY(ini.DeleteKey(QStringLiteral("a"), QStringLiteral("X")));
    QVERIFY(ini.EraseSection(QStringLiteral("b")));
    IniFile again(m_path);
    QCOMPARE(again.Sections(), QStringList({"A"}));
    QCOMPARE(again.Keys(QStringLiteral("A")), QStringList({"y"}));
}

void tst_IniFile::ansiFileKeepsItsEncoding()
{
    // Must come before the file is opened: byte 0xF9 is "ů" in code page 1250 but "ù" in 1252,
    // which init() sets.
    TextDecoding::SetAnsiCodePage(1250);
    // "Průtok" and "Měření" in Windows-1250.
    IniFile ini(write("[CZ]\nFLOW=Pr\xf9tok\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("CZ"), QStringLiteral("FLOW")), QStringLiteral("Průtok"));
    QVERIFY(ini.WriteString(QStringLiteral("CZ"), QStringLiteral("MEAS"), QStringLiteral("Měření")));
    const QByteArray bytes = content();
    QVERIFY(bytes.contains("Pr\xf9tok"));
    // The "e" is written as \x65 because a hex escape runs on as long as hex digits follow:
    // "\xf8e" would be read as one escape. The same holds for "be" in the UTF-8 test.
    QVERIFY(bytes.contains("M\xec\xf8\x65n\xed"));
}

void tst_IniFile::utf8WithBom()
{
    IniFile ini(write("\xEF\xBB\xBF[DE]\nFLOW=Durchfluss \xC3\xBC\x62\x65r\n"));
    QCOMPARE(ini.Sections(), QStringList({"DE"}));
    QCOMPARE(ini.ReadString(QStringLiteral("DE"), QStringLiteral("FLOW")), QStringLiteral("Durchfluss über"));
    // Only the file's own mark is dropped: a name or value may begin with U+FEFF too.
    IniFile marked(write("\xEF\xBB\xBF[\xEF\xBB\xBF" "DE]\n\xEF\xBB\xBF" "A=\xEF\xBB\xBF" "b\n"));
    const QString mark(QChar(0xFEFF));
    QCOMPARE(marked.Sections(), QStringList({mark + "DE"}));
    QVERIFY(marked.SectionExists(mark + "DE"));
    QCOMPARE(marked.Keys(mark + "DE"), QStringList({mark + "A"}));
    QCOMPARE(marked.ReadString(mark + "DE", mark + "A"), mark + "b");
}

void tst_IniFile::failedWriteReported()
{
    // The folders do not exist, so the save fails, and the caller learns of it from the return
    // value.
    IniFile ini(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    QVERIFY(!ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")));
}

namespace {
// Three devices as the start dialog saves them, with a few lines of junk between the second and the
// third: a torn write's NUL bytes, a line cut off, a section never closed.
const QByteArray ThreeDevices = QByteArray("[Pump station]\r\nDeviceType=0\r\nModbusSlaveID=3\r\n"
                                           "[Hall 2]\r\nDeviceType=2\r\nGPRSIPAddress=10.0.0.7\r\n") +
                                QByteArray(4, '\0') + "\x13\x7f\r\nModbusComP\r\n[Well 4\r\n"
                                "[Well 4]\r\nDeviceType=0\r\nModbusSlaveID=9\r\n";

// The damage reports made while it lives.
class ReportedDamage
{
public:
    ReportedDamage()
    {
        // The reporter keeps the address of this object, so the object must not be copied and must
        // outlive each IniFile call that may report.
        IniFile::SetDamageReporter([this](const TIniDamage &damage) { Reports << damage; });
    }
    // Clears the reporter, since it would otherwise point at a destroyed object when a later test
    // reads a damaged file.
    ~ReportedDamage() { IniFile::SetDamageReporter({}); }
    ReportedDamage(const ReportedDamage &) = delete;
    ReportedDamage &operator=(const ReportedDamage &) = delete;
    QList<TIniDamage> Reports;
};

// Finds copies by the name of the file they belong to, so files with different names in the same
// directory do not disturb each other's counts.
QStringList copiesOf(const QString &path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}
} // namespace

void tst_IniFile::damagedLinesSkipped()
{
    const ReportedDamage reported;
    m_path = m_dir.filePath(QStringLiteral("Devices.ini"));
    IniFile ini(write(ThreeDevices));
    QCOMPARE(ini.Sections(), QStringList({"Pump station", "Hall 2", "Well 4"}));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Well 4"), QStringLiteral("ModbusSlaveID"), 0), 9);
    QCOMPARE(ini.ReadString(QStringLiteral("Hall 2"), QStringLiteral("GPRSIPAddress")), QStringLiteral("10.0.0.7"));
    // The three are the line with the NUL and control bytes, "ModbusComP" without an equals sign,
    // and "[Well 4" without its bracket. The following "[Well 4]" is whole and is read normally.
    QCOMPARE(ini.DamagedLines(), 3);

    // The file is kept as it was, beside it, and said so once.
    const QStringList copies = copiesOf(m_path);
    QCOMPARE(copies.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^Devices\\.ini\\.damaged-\\d{8}-\\d{6}$")).match(copies.first()).hasMatch());
    QFile copy(m_dir.filePath(copies.first()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy holds the original bytes, NULs included, not a text that was decoded and encoded
    // again.
    QCOMPARE(copy.readAll(), ThreeDevices);
    QCOMPARE(reported.Reports.size(), 1);
    QCOMPARE(IniFile::DamageText(reported.Reports.first()),
             QStringLiteral("Devices.ini: 3 lines could not be read and were kept in ") + copies.first());

    // Read again: the copy it has is enough, and nothing is said again.
    const IniFile again(m_path);
    QCOMPARE(again.Sections().size(), 3);
    QCOMPARE(copiesOf(m_path), copies);
    QCOMPARE(reported.Reports.size(), 1);
}

void tst_IniFile::damagedFileKeptBeforeItIsRewritten()
{
    // A name of its own keeps the copies of this test apart from those of Devices.ini.
    m_path = m_dir.filePath(QStringLiteral("Varnex.ini"));
    IniFile ini(write(ThreeDevices));
    QVERIFY(ini.WriteInteger(QStringLiteral("Pump station"), QStringLiteral("ModbusSlaveID"), 4));
    // Every device that could be read is written back, with the file's line ends; the junk stays in the copy.
    QCOMPARE(content(), QByteArray("[Pump station]\r\nDeviceType=0\r\nModbusSlaveID=4\r\n\r\n\r\n"
                                   "[Hall 2]\r\nDeviceType=2\r\nGPRSIPAddress=10.0.0.7\r\n\r\n\r\n"
                                   "[Well 4]\r\nDeviceType=0\r\nModbusSlaveID=9\r\n"));
    QCOMPARE(copiesOf(m_path).size(), 1);
    const IniFile clean(m_path);
    QCOMPARE(clean.DamagedLines(), 0);
}

void tst_IniFile::lineEndsKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("CR LF") << QByteArray("[A]\r\nx=1\r\n") << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
    QTest::newRow("LF") << QByteArray("[A]\nx=1\n") << QByteArray("[A]\nx=1\ny=2\n");
    QTest::newRow("UTF-8 mark, CR LF") << QByteArray("\xEF\xBB\xBF[A]\r\nx=\xC3\xBC\r\n")
                                       << QByteArray("\xEF\xBB\xBF[A]\r\nx=\xC3\xBC\r\ny=2\r\n");
    // The missing line end is added before the new key; otherwise "y=2" would run on from "x=1".
    // It is CR LF, as in the rest of the file.
    QTest::newRow("no last line end") << QByteArray("[A]\r\nx=1") << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
}

void tst_IniFile::lineEndsKept()
{
    QFETCH(QByteArray, file);
    IniFile ini(write(file));
    QCOMPARE(ini.DamagedLines(), 0);
    QVERIFY(ini.WriteInteger(QStringLiteral("A"), QStringLiteral("y"), 2));
    QTEST(content(), "written");
}

void tst_IniFile::wholeFileOfJunk()
{
    const ReportedDamage reported;
    QByteArray junk;
    // 37 and 256 share no factor, so 256 steps run through every byte value once. 600 steps cover
    // each at least twice, among them NUL, CR, LF and both brackets.
    for (int i = 0; i < 600; ++i)
        junk += char((i * 37) % 256);
    IniFile ini(write(junk));
    QVERIFY(ini.Sections().isEmpty());
    QVERIFY(ini.DamagedLines() > 0);
    QCOMPARE(reported.Reports.size(), 1);
    // This test keeps the name test.ini, and init() does not delete copies. An earlier test that
    // damages test.ini would leave a second copy and break this count, so such a test needs
    // another file name.
    QCOMPARE(copiesOf(m_path).size(), 1);
    // The file itself stays as it is until the program writes it.
    QCOMPARE(content(), junk);
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_IniFile.moc"
