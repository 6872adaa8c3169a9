/*
 * Checks how a datalogger buffer becomes records, and how records become display cells and CSV
 * text. The decode rows place raw records in slots, bufferWith spreads them over blocks, and the
 * result of DecodeBuffer is compared field by field with values worked out by hand. The text tests
 * skip the decoding and build their records directly. Expected strings rest on the German locale
 * that main sets, and cleanup drops any dictionary so that translated headers do not carry over
 * from one test to the next.
 */
#include "model/TextDecoding.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/DataKorvel.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A filled slot at a position of the whole datalogger (block = slot / 10).
struct Slot
{
    // Counted from 0: 19 is slot 9 of block 1, and 20 is slot 0 of block 2.
    int Index;
    TDataloggerRecord Record;
};

// What a decoded record must hold; Stamp -1 stands for "any valid stamp".
struct Expected
{
    double Stamp;
    double TotalPlus;
    double TotalMinus;
    // False when the slot directly before gave no record; both volumes are then expected to be 0.
    bool HasVolume;
    double VolumePlus;
    double VolumeMinus;
    uint16_t ErrorCode;
    bool Unread = false;
};

// 7 March 2009 12:34:56 in packed BCD, and as a date-time value.
constexpr uint32_t GoodDate = 0x20090307;
// Two decimal digits per byte, so the hex digits read as the time itself; the top byte stays zero.
constexpr uint32_t GoodTime = 0x00123456;
double goodStamp()
{
    // The date gives 39879 whole days and the time 45296 / 86400 = 0.52426 of a day.
    return QDate(1899, 12, 30).daysTo(QDate(2009, 3, 7)) + (12 * 3600 + 34 * 60 + 56) / 86400.0;
}

// As the link delivers counters of thousandths (Varnex, Korvel up to firmware 1026).
TDataloggerRecord counters(uint32_t plus, uint32_t minus, uint16_t error = 0, uint32_t date = GoodDate)
{
    // Raw and scaled values are both filled because the expected volumes differ by tool: Varnex
    // rows take raw differences modulo 2^32, Korvel rows plain differences of the scaled values. A
    // raw 1012340 becomes 1012.34.
    TDataloggerRecord r;
    r.TotalPlusRaw = plus;
    r.TotalMinusRaw = minus;
    r.TotalPlus = plus / 1000.0;
    r.TotalMinus = minus / 1000.0;
    r.ErrorWord = error;
    r.Date = date;
    r.Time = GoodTime;
    return r;
}

// Korvel records from firmware 1027 on carry final units only; the raw counters stay zero.
TDataloggerRecord korvel(double plus, double minus)
{
    TDataloggerRecord r;
    r.TotalPlus = plus;
    r.TotalMinus = minus;
    r.Date = GoodDate;
    r.Time = GoodTime;
    return r;
}

// Every block read, unless listed in unread.
TDataloggerBuffer bufferWith(const QList<Slot> &filled, const QList<int> &unread = {})
{
    // A block that was read but holds no records is present and default-built, while an unread one
    // has no value. The decoder has to tell the two apart.
    TDataloggerBuffer buffer(DataloggerBlockCount, TDataloggerBlock());
    for (const Slot &slot : filled)
        (*buffer[size_t(slot.Index / 10)])[size_t(slot.Index % 10)] = slot.Record;
    // Done after the filling, so a block listed here loses any slots placed in it.
    for (int block : unread)
        buffer[size_t(block)].reset();
    return buffer;
}

// The ten rows of a block that could not be read.
QList<Expected> unreadBlock()
{
    // One row per slot: an unread block keeps its place in the result, whereas an empty slot of a
    // read block leaves no row.
    return QList<Expected>(10, Expected{0, 0, 0, false, 0, 0, 0, true});
}

TDataKorvel record(double stamp, double plus, double minus, bool hasVolume, double volumePlus = 0,
                   double volumeMinus = 0, uint16_t error = 0)
{
    // Positional, so the order has to match the members of TDataKorvel; Unread is not passed and
    // keeps its default.
    return {stamp, plus, minus, hasVolume, volumePlus, volumeMinus, error};
}

TDataKorvel unreadRecord()
{
    TDataKorvel r;
    r.Unread = true;
    return r;
}

} // namespace

// Lets the data tables hold these types as columns and QFETCH take them back.
Q_DECLARE_METATYPE(TToolKind)
Q_DECLARE_METATYPE(QList<Slot>)
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(TDataKorvelList)

class tst_DataKorvel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void decode_data();
    void decode();
    void recordTexts();
    void csv_data();
    void csv();
    void csvInAnsiCodePage();
};

void tst_DataKorvel::cleanup()
{
    // QTest runs this after each test function and data row, also when a check has failed, so the
    // Czech headers of csvInAnsiCodePage cannot reach another test.
    TranslationUnit::CloseDictionary();
    TranslationUnit::Reset();
}

void tst_DataKorvel::decode_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<QList<Slot>>("filled");
    QTest::addColumn<QList<int>>("unread"); // blocks that could not be read
    QTest::addColumn<QList<Expected>>("expected");
    const double s = goodStamp();

    QTest::newRow("all slots empty") << TToolKind::Varnex << QList<Slot>{} << QList<int>{}
                                     << QList<Expected>{};
    // The middle volume is 1012340 - 1000000 = 12340 thousandths, or 12.34; the last minus volume
    // is 300 - 100 = 200, or 0.2. The first record has nothing before it and so no volume.
    QTest::newRow("volumes against the record before")
        << TToolKind::Varnex
        << QList<Slot>{{0, counters(1000000, 0, 4)}, {1, counters(1012340, 100)}, {2, counters(1024680, 300)}}
        << QList<int>{}
        << QList<Expected>{{s, 1000, 0, false, 0, 0, 4},
                           {s, 1012.34, 0.1, true, 12.34, 0.1, 0},
                           {s, 1024.68, 0.3, true, 12.34, 0.2, 0}};
    // Slot 4 is empty, so slot 5 must not be measured against slot 3; slot 6 follows directly and
    // gets 9 - 7 = 2.
    QTest::newRow("an empty slot resets the predecessor")
        << TToolKind::Varnex
        << QList<Slot>{{3, counters(5000, 0)}, {5, counters(7000, 0)}, {6, counters(9000, 0)}} << QList<int>{}
        << QList<Expected>{{s, 5, 0, false, 0, 0, 0}, {s, 7, 0, false, 0, 0, 0}, {s, 9, 0, true, 2, 0, 0}};
    // Slot 19 ends block 1 and slot 20 opens block 2, so the predecessor has to survive the change
    // of block.
    QTest::newRow("predecessor across blocks")
        << TToolKind::Varnex << QList<Slot>{{19, counters(5000, 10)}, {20, counters(6500, 30)}}
        << QList<int>{} << QList<Expected>{{s, 5, 0.01, false, 0, 0, 0}, {s, 6.5, 0.03, true, 1.5, 0.02, 0}};
    // Block 1 was read and is empty: it adds no rows, yet it still cuts slot 20 off from slot 9.
    QTest::newRow("a whole empty block between")
        << TToolKind::Varnex << QList<Slot>{{9, counters(5000, 0)}, {20, counters(6500, 0)}} << QList<int>{}
        << QList<Expected>{{s, 5, 0, false, 0, 0, 0}, {s, 6.5, 0, false, 0, 0, 0}};
    // 0x100 - 0xFFFFFF00 is 0x200 modulo 2^32, which is 512 thousandths or 0.512.
    QTest::newRow("the forward counter passes 2^32")
        << TToolKind::Varnex << QList<Slot>{{0, counters(0xFFFFFF00u, 0)}, {1, counters(0x100, 0)}}
        << QList<int>{}
        << QList<Expected>{{s, 4294967.04, 0, false, 0, 0, 0}, {s, 0.256, 0, true, 0.512, 0, 0}};
    // 3000 - 5000 taken modulo 2^32 is 4294965296 thousandths. The minus counter rises normally by
    // 500, which shows that the two directions are worked out separately.
    QTest::newRow("a counter that drops wraps as well")
        << TToolKind::Varnex << QList<Slot>{{0, counters(5000, 9000)}, {1, counters(3000, 9500)}}
        << QList<int>{}
        << QList<Expected>{{s, 5, 9, false, 0, 0, 0},
                           {s, 3, 9.5, true, (4294967296.0 - 2000) / 1000, 0.5, 0}};
    // A is not a decimal digit, so the stamp is 0, while the totals, the volume and the error word
    // of the record are still decoded.
    QTest::newRow("date byte 0x1A is no stamp")
        << TToolKind::Varnex << QList<Slot>{{0, counters(5000, 0)}, {1, counters(6000, 0, 2, 0x2009031A)}}
        << QList<int>{} << QList<Expected>{{s, 5, 0, false, 0, 0, 0}, {0, 6, 0, true, 1, 0, 2}};
    // 13 is good BCD but no month. The bad stamp must not break the chain: the next record still
    // gets 6 - 5 = 1.
    QTest::newRow("month 0x13 is no stamp and still a predecessor")
        << TToolKind::Varnex << QList<Slot>{{0, counters(5000, 0, 0, 0x20091307)}, {1, counters(6000, 0)}}
        << QList<int>{} << QList<Expected>{{0, 5, 0, false, 0, 0, 0}, {s, 6, 0, true, 1, 0, 0}};
    // A falling total gives a negative volume here, 2.5 - 3.0 = -0.5. Slot 11 is empty, so slot 12
    // starts afresh.
    QTest::newRow("Korvel: plain real differences")
        << TToolKind::Korvel
        << QList<Slot>{{9, korvel(10.5, 3.0)}, {10, korvel(12.25, 2.5)}, {12, korvel(1.0, 0)}} << QList<int>{}
        << QList<Expected>{{s, 10.5, 3.0, false, 0, 0, 0},
                           {s, 12.25, 2.5, true, 1.75, -0.5, 0},
                           {s, 1.0, 0, false, 0, 0, 0}};
    // A totalizer reset is far more common on a Korvel than a pass through 2^32 thousandths.
    QTest::newRow("Korvel up to 1026: a totalizer reset goes back")
        << TToolKind::Korvel << QList<Slot>{{0, counters(5000, 200)}, {1, counters(0, 300)}} << QList<int>{}
        << QList<Expected>{{s, 5, 0.2, false, 0, 0, 0}, {s, 0, 0.3, true, -5, 0.1, 0}};
    // The same counters as in the Varnex row that wraps, but here the result is 0.256 - 4294967.04
    // = -4294966.784.
    QTest::newRow("Korvel up to 1026: no wrap past 2^32")
        << TToolKind::Korvel << QList<Slot>{{0, counters(0xFFFFFF00u, 0)}, {1, counters(0x100, 0)}}
        << QList<int>{}
        << QList<Expected>{{s, 4294967.04, 0, false, 0, 0, 0}, {s, 0.256, 0, true, -4294966.784, 0, 0}};

    // Thirteen rows: slot 9, ten for block 1, then slots 20 and 21. Slot 20 gets no volume because
    // its predecessor is unknown.
    QTest::newRow("an unread block: ten unread records, no volume across them")
        << TToolKind::Varnex
        << QList<Slot>{{9, counters(5000, 0)}, {20, counters(6500, 0)}, {21, counters(7000, 0)}}
        << QList<int>{1}
        << QList<Expected>{{s, 5, 0, false, 0, 0, 0}} + unreadBlock() +
               QList<Expected>{{s, 6.5, 0, false, 0, 0, 0}, {s, 7, 0, true, 0.5, 0, 0}};
    // The unread rows come first, and slot 10 behind them must not take one of them as a
    // predecessor with a total of 0.
    QTest::newRow("the first block unread")
        << TToolKind::Korvel << QList<Slot>{{10, korvel(1.5, 0)}} << QList<int>{0}
        << unreadBlock() + QList<Expected>{{s, 1.5, 0, false, 0, 0, 0}};
    QTest::newRow("two unread blocks in a row")
        << TToolKind::Varnex << QList<Slot>{} << QList<int>{180, 181} << unreadBlock() + unreadBlock();
}

void tst_DataKorvel::decode()
{
    QFETCH(TToolKind, tool);
    QFETCH(QList<Slot>, filled);
    QFETCH(QList<int>, unread);
    QFETCH(QList<Expected>, expected);

    const TDataKorvelList records = DecodeBuffer(bufferWith(filled, unread), tool);
    // A failed QCOMPARE leaves the function, so the loop below cannot index past the end of
    // expected.
    QCOMPARE(records.size(), expected.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const TDataKorvel &r = records.at(i);
        const Expected &e = expected.at(i);
        const QByteArray where = "record " + QByteArray::number(i);
        // 1e-9 of a day is about 0.09 ms, far below the one-second step of the stamps, so the
        // tolerance absorbs rounding and nothing more.
        QVERIFY2(qAbs(r.Stamp - e.Stamp) < 1e-9, where);
        // qFuzzyCompare is relative and does not work against 0, which many rows expect; adding 1
        // to both sides avoids that.
        QVERIFY2(qFuzzyCompare(1 + r.TotalPlus, 1 + e.TotalPlus), where);
        QVERIFY2(qFuzzyCompare(1 + r.TotalMinus, 1 + e.TotalMinus), where);
        QCOMPARE(r.HasVolume, e.HasVolume);
        QVERIFY2(qFuzzyCompare(1 + r.VolumePlus, 1 + e.VolumePlus), where);
        QVERIFY2(qFuzzyCompare(1 + r.VolumeMinus, 1 + e.VolumeMinus), where);
        QCOMPARE(r.ErrorCode, e.ErrorCode);
        QCOMPARE(r.Unread, e.Unread);
    }
}

void tst_DataKorvel::recordTexts()
{
    const double stamp = goodStamp();
    // The fifth cell is plus minus minus, 1234.5 - 0.126 = 1234.374. Without a volume its three
    // cells are dashes, not zeros. Error word 5 appears as 16 binary digits.
    QCOMPARE(RecordTexts(record(stamp, 1234.5, 0.126, false, 0, 0, 5)),
             QStringList(
                 {"07.03.09", "12:34:56", "1234,50", "0,13", "1234,37", "-", "-", "-", "0000000000000101"}));
    // A stamp of 0 spoils just the date and time cells. The differences may be negative: 7 - 9 =
    // -2 and 0.5 - 2 = -1.5.
    QCOMPARE(RecordTexts(record(0, 7, 9, true, 0.5, 2, 0x8001)),
             QStringList(
                 {"ERROR", "ERROR", "7,00", "9,00", "-2,00", "0,50", "2,00", "-1,50", "1000000000000001"}));
    // A Korvel totalizer reset of 5 m3.
    QCOMPARE(RecordTexts(record(stamp, 0, 0, true, -5, 0)),
             QStringList({"07.03.09", "12:34:56", "0,00", "0,00", "0,00", "-5,00", "0,00", "-5,00",
                          "0000000000000000"}));
    // Nothing was read: no stamp, no values.
    QCOMPARE(RecordTexts(unreadRecord()), QStringList({"ERROR", "ERROR", "-", "-", "-", "-", "-", "-", "-"}));
    // No group separators, however large the number.
    QCOMPARE(FixedText(1234567.891), QStringLiteral("1234567,89"));
}

void tst_DataKorvel::csv_data()
{
    QTest::addColumn<TDataKorvelList>("records");
    QTest::addColumn<QByteArray>("expected");
    // The header texts used when no dictionary is open.
    const QByteArray header =
        "Date;Time;Total +;Total -;Total;Total + Volume;Total - Volume;Total Volume;ErrorCode\r\n";
    const double stamp = goodStamp();

    QTest::newRow("empty list: the header only") << TDataKorvelList{} << header;
    // Adding 1/24 of a day moves the second line from 12:34:56 to 13:34:56. The third has no valid
    // stamp but keeps its numbers.
    QTest::newRow("records with and without volumes")
        << TDataKorvelList{record(stamp, 1000, 0.1, false, 0, 0, 4),
                           record(stamp + 1.0 / 24, 1012.34, 0.2, true, 12.34, 0.1),
                           record(0, 1024.68, 0.3, true, 12.34, 0.1, 0x8000)}
        << header + "07.03.09;12:34:56;1000,00;0,10;999,90;-;-;-;0000000000000100\r\n"
                    "07.03.09;13:34:56;1012,34;0,20;1012,14;12,34;0,10;12,24;0000000000000000\r\n"
                    "ERROR;ERROR;1024,68;0,30;1024,38;12,34;0,10;12,24;1000000000000000\r\n";
    // An unread record keeps its line with the full nine fields, so the columns stay aligned and
    // the gap remains visible.
    QTest::newRow("an unread record")
        << TDataKorvelList{record(stamp, 1000, 0.1, false), unreadRecord(), record(stamp, 1000, 0.1, false)}
        << header + "07.03.09;12:34:56;1000,00;0,10;999,90;-;-;-;0000000000000000\r\n"
                    "ERROR;ERROR;-;-;-;-;-;-;-\r\n"
                    "07.03.09;12:34:56;1000,00;0,10;999,90;-;-;-;0000000000000000\r\n";
}

void tst_DataKorvel::csv()
{
    QFETCH(TDataKorvelList, records);
    QFETCH(QByteArray, expected);
    QCOMPARE(CsvText(records), expected);
}

void tst_DataKorvel::csvInAnsiCodePage()
{
    QTemporaryDir dir;
    const QString dictionary = dir.filePath(QStringLiteral("Korvel.dic"));
    QFile file(dictionary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is UTF-8, two bytes for each accented letter. The final d is written as \x64
    // because a plain d after \xB3 would be read as one more hex digit.
    file.write("[CZ]\r\nDATE=Datum\r\nSTAT_ERROR_CODE=Chybov\xC3\xBD k\xC3\xB3\x64\r\n");
    // Closing flushes the text to disk before the dictionary is opened by its path.
    file.close();
    TranslationUnit::OpenDictionary(dictionary);
    TranslationUnit::SetLanguage(QStringLiteral("CZ"), QStringLiteral("Czech version"));
    // The export is expected in this code page, where the accented letters take one byte each, FD
    // and F3, in place of the two UTF-8 bytes in the file.
    QCOMPARE(TextDecoding::AnsiCodePage(), 1250);

    // Keys the section lacks keep their export defaults.
    QCOMPARE(CsvText({}),
             QByteArray("Datum;Time;Total +;Total -;Total;Total + Volume;Total - Volume;Total Volume;"
                        "Chybov\xFD k\xF3\x64\r\n"));
}

// Written out in place of a QTEST macro because the locale has to be in the environment before the
// application object is built.
int main(int argc, char **argv)
{
    // Numbers and dates as a German user sees them: decimal comma, "dd.MM.yy".
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    tst_DataKorvel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DataKorvel.moc"
