/*
 * Checks the backup file format without a meter: which registers of a node tree are saved, what
 * bytes are written, and what is accepted when they are read back. GoodFile ties the tests
 * together, as Write must produce it, Parse must accept it, and many of the refused files are made
 * from it by one small change. A file has four header lines, the fourth giving the total number of
 * lines, then one masked value per line, each ended by CR LF.
 */
#include "model/NodeClass.h"
#include "operations/BackupFile.h"

#include <QTest>

namespace {

std::unique_ptr<TNode> node(int kind, int address1, QList<int> more = {})
{
    auto n = std::make_unique<TNode>();
    n->Kind = kind;
    n->Address1 = address1;
    // The further addresses are set only when exactly three are given; any other count leaves them
    // as TNode initialises them.
    if (more.size() == 3) {
        n->Address2 = more[0];
        n->Address3 = more[1];
        n->Address4 = more[2];
    }
    return n;
}

// A file for three values as written out by hand: 100, -1 and 0 XOR 0x5A3C (23100).
const QByteArray GoodFile =
    QByteArrayLiteral("1.0.0.1\r\n20.10\r\n2104317\r\n7\r\n23128\r\n-23101\r\n23100\r\n");

} // namespace

class tst_BackupFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedRegisters();
    void writeByHand();
    void parseGoodFile();
    void refusedFiles_data();
    void refusedFiles();
};

void tst_BackupFile::savedRegisters()
{
    TNodes nodes;
    nodes.Append(node(nkMenu, 2001));
    nodes.Append(node(nkEdit, 1999)); // below the user range
    nodes.Append(node(nkEdit, 2000));
    nodes.Append(node(nkISel, 2030));
    nodes.Append(node(nk4Win, 2040, {2042, 2044, 2046}));
    nodes.Append(node(nkInfo, 2050)); // read-only kinds are not saved
    nodes.Append(node(nkBool, 2052));
    nodes.Append(node(nkEdit, 2998));
    nodes.Append(node(nkEdit, 2999)); // above it
    nodes.Append(node(nkEdit, 3012)); // communication parameters stay out
    // The menu node's 2001 is missing although it lies in the range, so the kind counts as well as
    // the address. 2000 and 2998 are the outermost addresses accepted here, and the nk4Win node
    // contributes all four of its registers.
    QCOMPARE(BackupFile::SavedRegisters(nodes), (QList<int>{2000, 2030, 2040, 2042, 2044, 2046, 2998}));
    QCOMPARE(BackupFile::SavedRegisters(TNodes()), QList<int>());
}

void tst_BackupFile::writeByHand()
{
    const BackupFile::THeader header{QStringLiteral("1.0.0.1"), QStringLiteral("20.10"),
                                     QStringLiteral("2104317")};
    QCOMPARE(BackupFile::Write(header, {100, -1, 0}), GoodFile);
    // Without values: four lines, the fourth reading 4.
    QCOMPARE(BackupFile::Write(header, {}), QByteArrayLiteral("1.0.0.1\r\n20.10\r\n2104317\r\n4\r\n"));
}

void tst_BackupFile::parseGoodFile()
{
    // The last argument is the number of values the meter's structure expects; the file must hold
    // exactly that many.
    const BackupFile::TParsed parsed = BackupFile::Parse(GoodFile, QStringLiteral("20.10"), 3);
    QCOMPARE(parsed.Error, QString());
    QCOMPARE(parsed.Header.Software, QStringLiteral("1.0.0.1"));
    QCOMPARE(parsed.Header.SerialNumber, QStringLiteral("2104317"));
    QCOMPARE(parsed.Values, (QList<int32_t>{100, -1, 0}));
    // Extremes of 32 bits survive the mask.
    const QByteArray extremes = QByteArrayLiteral("1\r\n20.10\r\n5\r\n6\r\n-2147483648\r\n2147483647\r\n");
    // The mask touches only the low 16 bits, so the sign is kept: 0x80000000 becomes 0x80005A3C
    // and 0x7FFFFFFF becomes 0x7FFFA5C3.
    QCOMPARE(BackupFile::Parse(extremes, QStringLiteral("20.10"), 2).Values,
             (QList<int32_t>{int32_t(0x80005A3C), int32_t(0x7FFFA5C3)}));
}

// Every refusal comes before anything could be written, and says what is wrong.
void tst_BackupFile::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("error");
    const QString fw = QStringLiteral("20.10");
    QTest::newRow("empty") << QByteArray() << fw << "This backup is corupted: the file is empty.";
    // Chopping three bytes takes the CR LF and the last digit. The remaining 2310 is still a valid
    // number, so only the missing line end gives the damage away.
    QTest::newRow("cut short")
        << GoodFile.chopped(3) << fw
        << "This backup is corupted: the last line does not end with CR LF (cut short?).";
    QTest::newRow("LF only") << QByteArray(GoodFile).replace("\r\n", "\n") << fw
                             << "This backup is corupted: line 1 does not end with CR LF.";
    // The CR LF appended at the end keeps this from being refused as cut short, so the bare CRs
    // have to be noticed.
    QTest::newRow("CR only") << QByteArray(GoodFile).replace("\r\n", "\r").append("\r\n") << fw
                             << "This backup is corupted: line 1 does not end with CR LF.";
    QTest::newRow("header only, cut") << QByteArrayLiteral("1.0.0.1\r\n20.10\r\n") << fw
                                      << "This backup is corupted: it has 2 lines, fewer than its header.";
    QTest::newRow("other firmware")
        << GoodFile << QStringLiteral("21.10")
        << "This backup is not valid for this firmware (the file is for 20.10, the meter has 21.10).";
    // The file is consistent in itself but holds no values. The firmware must be compared before
    // the number of values, or the message would be about the structure.
    QTest::newRow("another tool's backup")
        << QByteArrayLiteral("1.0.0.1\r\n10.22\r\n1034512\r\n4\r\n") << fw
        << "This backup is not valid for this firmware (the file is for 10.22, the meter has 20.10).";
    QTest::newRow("extra line") << GoodFile + "5\r\n"
                                << fw << "This backup is corupted: line 4 gives 7 lines, the file has 8.";
    QTest::newRow("missing line") << QByteArrayLiteral(
                                         "1.0.0.1\r\n20.10\r\n2104317\r\n7\r\n23128\r\n-23101\r\n")
                                  << fw << "This backup is corupted: line 4 gives 7 lines, the file has 6.";
    QTest::newRow("fewer values than the structure, consistent count")
        << QByteArrayLiteral("1.0.0.1\r\n20.10\r\n2104317\r\n6\r\n23128\r\n-23101\r\n") << fw
        << "This backup is corupted: it holds 2 values, the meter's structure 3.";
    QTest::newRow("not a number")
        << QByteArray(GoodFile).replace("-23101", "abc") << fw
        << "This backup is corupted: line 6 is not a whole decimal number within 32 bits.";
    QTest::newRow("blank in a number")
        << QByteArray(GoodFile).replace("23128", "23 128") << fw
        << "This backup is corupted: line 5 is not a whole decimal number within 32 bits.";
    // The blank line still counts as a line, so the total of 7 is right and the refusal has to
    // come from reading the number.
    QTest::newRow("empty value line")
        << QByteArray(GoodFile).replace("\r\n23100\r\n", "\r\n\r\n") << fw
        << "This backup is corupted: line 7 is not a whole decimal number within 32 bits.";
    // 2147483648 is 2^31, one more than the largest signed 32-bit value.
    QTest::newRow("beyond 32 bits")
        << QByteArray(GoodFile).replace("23128", "2147483648") << fw
        << "This backup is corupted: line 5 is not a whole decimal number within 32 bits.";
    QTest::newRow("10,000 digits")
        << QByteArray(GoodFile).replace("23128", QByteArray(10000, '7')) << fw
        << "This backup is corupted: line 5 is not a whole decimal number within 32 bits.";
    QTest::newRow("line count not a number")
        << QByteArray(GoodFile).replace("\r\n7\r\n", "\r\nseven\r\n") << fw
        << "This backup is corupted: line 4 gives seven lines, the file has 7.";
}

void tst_BackupFile::refusedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, firmware);
    const BackupFile::TParsed parsed = BackupFile::Parse(file, firmware, 3);
    QTEST(parsed.Error, "error");
    QVERIFY(parsed.Values.isEmpty());
}

QTEST_GUILESS_MAIN(tst_BackupFile)
#include "tst_BackupFile.moc"
