/*
 * Exercises TAddressMap on short texts, where one list of lines is read in two ways according to
 * the protocol number. For protocol 0 the address follows from the position of the line that holds
 * the key; for 1, 2 and 3 the line after the key holds a register number counted from 1. Lookup
 * tests load bytes through mapOf(), then compare the address from GetAddress() or the message that
 * errorOf() takes from an EToolError. The file tests share one temporary directory and keep apart
 * by using different names in it.
 */
#include "model/AddressMap.h"
#include "model/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_AddressMap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lineEnds_data();
    void lineEnds();
    void proprietary_data();
    void proprietary();
    void modbus_data();
    void modbus();
    void modbusRejects_data();
    void modbusRejects();
    void unknownProtocol();
    void registerEntries();
    void fileRoundTrip();
    void missingFile();
    void fileNames_data();
    void fileNames();

private:
    // Removed with its contents when the test object is destroyed. fileRoundTrip() leaves
    // Modbus2110.dat here, so missingFile() must ask for a name that no other test writes.
    QTemporaryDir m_dir;
};

static TAddressMap mapOf(const QByteArray &bytes)
{
    TAddressMap map;
    map.LoadFromBytes(bytes);
    return map;
}

// An empty result means that GetAddress() threw nothing, so callers must compare with a text that
// is not empty. An exception other than EToolError passes through.
static QString errorOf(const TAddressMap &map, int protocol, const QString &key)
{
    try {
        map.GetAddress(protocol, key);
    } catch (const EToolError &e) {
        return e.Message();
    }
    return {};
}

// A line end closes a line and does not open another: "A\nB\n" gives two lines, not three. Hence a
// lone CR LF is one empty line, while no bytes at all are no line.
void tst_AddressMap::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("LF") << QByteArray("A\nB\n") << QStringList{"A", "B"};
    QTest::newRow("CR LF") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("no final line end") << QByteArray("A\r\nB") << QStringList{"A", "B"};
    // The empty line has to survive, because protocol 0 counts lines to find an address.
    QTest::newRow("mixed, empty line kept") << QByteArray("A\n\r\nB\r\n") << QStringList{"A", "", "B"};
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
}

void tst_AddressMap::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(mapOf(bytes).Lines(), lines);
}

// The expected address is four times the line index counted from 0: UNIT_NO stands at index 2, so
// 2 * 4 = 8.
void tst_AddressMap::proprietary_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("address");
    QTest::newRow("first line") << "FLOW" << 0;
    QTest::newRow("second line") << "TOTAL" << 4;
    QTest::newRow("third line") << "UNIT_NO" << 8;
    QTest::newRow("case-insensitive") << "unit_No" << 8;
    // The name stands at indexes 3 and 4, differing in case alone. The first match gives 12; 16
    // would mean that the later one won.
    QTest::newRow("first of two equal lines") << "TOTAL_PLUS" << 12;
    // The empty line takes index 5, so LAST is at 6 and gets 24. If empty lines were dropped, it
    // would get 20.
    QTest::newRow("after an empty line") << "LAST" << 24;
}

void tst_AddressMap::proprietary()
{
    QFETCH(QString, key);
    QFETCH(int, address);
    const TAddressMap map = mapOf("FLOW\r\nTOTAL\r\nUNIT_NO\r\nTOTAL_PLUS\r\ntotal_plus\r\n\r\nLAST\r\n");
    QCOMPARE(map.GetAddress(0, key), address);
    QCOMPARE(errorOf(map, 0, QStringLiteral("MISSING")), QStringLiteral("Invalid address"));
}

void tst_AddressMap::modbus_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("address");
    for (int protocol : {1, 2, 3}) {
        const QByteArray p = QByteArray::number(protocol);
        // The map holds 1001 for this key. Registers count from 1 and addresses from 0, so the
        // result is 1000.
        QTest::newRow("PASSWORD_USER " + p) << protocol << "PASSWORD_USER" << 1000;
        QTest::newRow("register 1 " + p) << protocol << "FIRST" << 0;
    }
    // The line is " 42 ": the blanks are ignored, then 42 - 1 = 41.
    QTest::newRow("spaces around the number") << 1 << "SPACED" << 41;
    // The map lists 7 under TWICE and 9 under Twice; 6 shows that the first entry is used, 8 would
    // be the second.
    QTest::newRow("first of two entries") << 1 << "TWICE" << 6;
    // Keys match whatever their case, in the map and in the question.
    for (int protocol : {1, 2, 3}) {
        const QByteArray p = QByteArray::number(protocol);
        QTest::newRow("key asked in mixed case " + p) << protocol << "Password_User" << 1000;
        QTest::newRow("key in mixed case in the map " + p) << protocol << "UNIT_NO" << 4;
    }
    QTest::newRow("first of two entries in different case") << 1 << "twice" << 6;
}

void tst_AddressMap::modbus()
{
    QFETCH(int, protocol);
    QFETCH(QString, key);
    QFETCH(int, address);
    const TAddressMap map =
        mapOf("PASSWORD_USER\r\n1001\r\nFIRST\r\n1\r\nSPACED\r\n 42 \r\nTWICE\r\n7\r\nTwice\r\n9\r\n"
              "Unit_No\r\n5\r\n");
    QCOMPARE(map.GetAddress(protocol, key), address);
}

// Two kinds of refusal are kept apart: an absent key or an integer below 1 gives "Invalid
// address", while text that is no integer is quoted in the message.
void tst_AddressMap::modbusRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    const QByteArray map =
        "UNIT_NO\n5\nZERO\n0\nNEGATIVE\n-3\nWORD\nabc\nHEX\n0x10\nBIG\n99999999999\nLAST\n";
    const QString invalid = QStringLiteral("Invalid address");
    QTest::newRow("unknown key") << map << "FLOW" << invalid;
    QTest::newRow("register 0") << map << "ZERO" << invalid;
    QTest::newRow("negative") << map << "NEGATIVE" << invalid;
    QTest::newRow("not a number") << map << "WORD"
                                  << "'abc' is not a valid integer value";
    QTest::newRow("hexadecimal") << map << "HEX"
                                 << "'0x10' is not a valid integer value";
    // The digits are valid but exceed the int limit of 2147483647, so the value is refused like
    // any other text that cannot be converted.
    QTest::newRow("out of range") << map << "BIG"
                                  << "'99999999999' is not a valid integer value";
    // No line follows this key. The number is then taken as empty text, which is why the message
    // quotes nothing between the apostrophes.
    QTest::newRow("key on the last line") << map << "LAST"
                                          << "'' is not a valid integer value";
    QTest::newRow("empty map") << QByteArray() << "UNIT_NO" << invalid;
}

void tst_AddressMap::modbusRejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, message);
    const QString error = errorOf(mapOf(bytes), 1, key);
    // Just the beginning is compared, so the message may go on after it. A lookup that throws
    // nothing fails here too, as no expected message is empty.
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

// An unknown protocol yields -1 and no exception, even for a key the map lacks, so callers must
// check for -1 as well as catch EToolError.
void tst_AddressMap::unknownProtocol()
{
    const TAddressMap map = mapOf("UNIT_NO\n5\n");
    for (int protocol : {-1, 4, 255})
        QCOMPARE(map.GetAddress(protocol, QStringLiteral("UNIT_NO")), -1);
    QCOMPARE(map.GetAddress(4, QStringLiteral("MISSING")), -1);
}

void tst_AddressMap::registerEntries()
{
    const std::vector<TAddressEntry> entries = {{"A", 1}, {"B", 2001}};
    // Entries carry register numbers as written in the map, counted from 1. The step down to an
    // address belongs to GetAddress(), so both directions here leave 1 and 2001 unchanged.
    const TAddressMap map = TAddressMap::FromRegisters(entries);
    QCOMPARE(map.Lines(), QStringList({"A", "1", "B", "2001"}));
    QVERIFY(map.RegisterEntries() == entries);
    // B has no number line after it, and in the next map x is no number. One bad entry makes the
    // whole call throw instead of being left out.
    QVERIFY_THROWS_EXCEPTION(EToolError, mapOf("A\n1\nB\n").RegisterEntries());
    QVERIFY_THROWS_EXCEPTION(EToolError, mapOf("A\nx\n").RegisterEntries());
}

void tst_AddressMap::fileRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("Modbus2110.dat"));
    TAddressMap::FromRegisters({{"PASSWORD_USER", 1001}, {"UNIT_NO", 3}}).SaveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so this pins the exact bytes: CR LF on any
    // platform, after the last line too.
    QCOMPARE(file.readAll(), QByteArray("PASSWORD_USER\r\n1001\r\nUNIT_NO\r\n3\r\n"));
    TAddressMap map;
    map.LoadFromFile(path);
    QCOMPARE(map.GetAddress(2, QStringLiteral("UNIT_NO")), 2);
}

void tst_AddressMap::missingFile()
{
    TAddressMap map;
    QVERIFY_THROWS_EXCEPTION(EToolError, map.LoadFromFile(m_dir.filePath(QStringLiteral("Modbus1.dat"))));
}

void tst_AddressMap::fileNames_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("name");
    QTest::newRow("proprietary 105") << 0 << 105 << "Values105.dat";
    QTest::newRow("proprietary 106") << 0 << 106 << "Values106.dat";
    // Firmware 107 has no name of its own and shares that of 106.
    QTest::newRow("proprietary 107") << 0 << 107 << "Values106.dat";
    // An empty name stands for a combination without a map file, here an unlisted firmware and
    // below an unknown protocol. The Modbus names, in contrast, take the firmware number as it is.
    QTest::newRow("proprietary other") << 0 << 203 << "";
    QTest::newRow("Modbus RTU") << 1 << 2110 << "Modbus2110.dat";
    QTest::newRow("Modbus TCP") << 2 << 1022 << "Modbus1022.dat";
    QTest::newRow("demo") << 3 << 106 << "Modbus106.dat";
    QTest::newRow("unknown protocol") << 4 << 2110 << "";
}

void tst_AddressMap::fileNames()
{
    QFETCH(int, protocol);
    QFETCH(int, firmware);
    QFETCH(QString, name);
    QCOMPARE(TAddressMap::FileName(protocol, firmware), name);
}

QTEST_GUILESS_MAIN(tst_AddressMap)
#include "tst_AddressMap.moc"
