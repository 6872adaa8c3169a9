/*
 * Builds requests with BuildRequest, judges answers with CheckAnswer and decodes online records
 * with DecodeOnlineRecord, all on byte strings in memory, so no meter, port or simulator is
 * needed. The expected side is written as literal hex, independent of the functions under test, so
 * an error in field order or byte order cannot cancel itself out. The table tests pair a _data
 * slot with the slot of the same name, which runs once per row. Rows share no state, since answers
 * and decoded values are made afresh in each run.
 */
#include "link/LunorFrame.h"
#include "link/StatisticsPages.h"

#include <QTest>

using namespace LunorFrame;

// TCheck is a column type in rejectedAnswers_data, and QTest stores columns by their metatype.
Q_DECLARE_METATYPE(LunorFrame::TCheck)

// Frames of the Lunor serial protocol written out by hand: serial number 1234567 (0x0012D687).
class tst_LunorFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void answerValueIsBigEndian();
    void rejectedAnswers_data();
    void rejectedAnswers();
    void onlineRecords_data();
    void onlineRecords();
};

namespace {
constexpr uint32_t Serial = 1234567;

// Spaces are dropped, so a row can group its digits by protocol field.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Length is passed apart from the data because the two differ on reads: a block read announces 195
// bytes and carries none. For a write it is the size of the data, as in the rows with 4 and 1.
TRequest makeRequest(uint8_t length, uint8_t command, uint8_t direction, uint32_t address,
                     const QByteArray &data = {})
{
    TRequest r;
    r.SerialNumber = Serial;
    r.Length = length;
    r.Command = command;
    r.Direction = direction;
    r.Address = address;
    r.Data = data;
    return r;
}
} // namespace

// BuildRequest already runs here while the table is filled; requests() merely compares the two
// columns.
void tst_LunorFrame::requests_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    // serial number | length | command | reserved | direction | address | data | sum of the data
    QTest::newRow("read integer at 140: 11 bytes, no sum")
        << BuildRequest(makeRequest(0, cmdInteger, dirRead, 140)) << hex("0012D687 00 03 00 01 00008C");
    QTest::newRow("write integer 0x01020304 at 258")
        << BuildRequest(makeRequest(4, cmdInteger, dirWrite, 258, hex("01020304")))
        << hex("0012D687 04 03 00 02 000102 01020304 0000000A");
    // FF + FF + FF + FE is 255 x 3 + 254 = 1019 = 0x3FB, so a sum kept in one byte would give FB
    // alone and fail.
    QTest::newRow("write integer -2: the sum passes one byte")
        << BuildRequest(makeRequest(4, cmdInteger, dirWrite, 7, hex("FFFFFFFE")))
        << hex("0012D687 04 03 00 02 000007 FFFFFFFE 000003FB");
    QTest::newRow("clock hours 0x17") << BuildRequest(makeRequest(1, cmdClockField, dirWrite, 3, hex("17")))
                                      << hex("0012D687 01 05 00 02 000003 17 00000017");
    // Page 3 x 300 + 280 = 1180, times 512, is 604160 = 0x093800. The length byte C3 is the 195
    // bytes wanted back; with no data of its own the frame ends after the address, without a sum.
    QTest::newRow("day 20 of March: 195 bytes at (3 x 300 + 280) x 512")
        << BuildRequest(makeRequest(uint8_t(StatisticsPages::DayBytes(20)), cmdReadBlock, dirRead,
                                    StatisticsPages::ByteAddress(StatisticsPages::DayPage(3, 20))))
        << hex("0012D687 C3 01 00 01 093800");
    // 0x093600 is 0x200, one page of 512 bytes, below the address for day 20. The length changes
    // too, to 208 = 0xD0, so page and size must follow the same split of the month.
    QTest::newRow("day 16 of March lies on the page before")
        << BuildRequest(makeRequest(uint8_t(StatisticsPages::DayBytes(16)), cmdReadBlock, dirRead,
                                    StatisticsPages::ByteAddress(StatisticsPages::DayPage(3, 16))))
        << hex("0012D687 D0 01 00 01 093600");
    // The top byte 7A is dropped without an error, so an address above 0xFFFFFF goes out as a
    // different, lower one.
    QTest::newRow("only 24 address bits travel")
        << BuildRequest(makeRequest(0, cmdOnlineValues, dirRead, 0x7A000002))
        << hex("0012D687 00 09 00 01 000002");
}

void tst_LunorFrame::requests()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    // Spaced hex makes a failure message show the differing byte.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

void tst_LunorFrame::answerValueIsBigEndian()
{
    TAnswer answer;
    // The arguments after the frame are what the request asked for: serial number, data length,
    // command and direction. No address is among them, so CheckAnswer hands back the one it found
    // and a caller that cares must compare it.
    QCOMPARE(CheckAnswer(hex("0012D687 04 03 00 01 00008C 00000102 00000003"), Serial, 4, cmdInteger, dirRead,
                         answer),
             TCheck::Ok);
    QCOMPARE(answer.Data, hex("00000102"));
    // Read in the opposite byte order, 00000102 would give 0x02010000 instead of 258.
    QCOMPARE(Int32At(answer.Data, 0), 258);
    QCOMPARE(answer.Address, 140u);
}

void tst_LunorFrame::rejectedAnswers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<TCheck>("check");
    // Expected: four data bytes of command 3, read, from meter 1234567.
    QTest::newRow("valid, the sum above one byte")
        << hex("0012D687 04 03 00 01 00008C FFFFFFFF 000003FC") << TCheck::Ok;
    QTest::newRow("another meter") << hex("0012D688 04 03 00 01 00008C 00000102 00000003")
                                   << TCheck::SerialNumber;
    // The frame has its proper 19 bytes (11 header, 4 data, 4 sum), so the wrong length byte is
    // reported as Length and not as Size.
    QTest::newRow("length byte") << hex("0012D687 05 03 00 01 00008C 00000102 00000003") << TCheck::Length;
    QTest::newRow("command") << hex("0012D687 04 05 00 01 00008C 00000102 00000003") << TCheck::Command;
    QTest::newRow("reserved byte") << hex("0012D687 04 03 01 01 00008C 00000102 00000003")
                                   << TCheck::Reserved;
    QTest::newRow("direction") << hex("0012D687 04 03 00 02 00008C 00000102 00000003") << TCheck::Direction;
    QTest::newRow("checksum") << hex("0012D687 04 03 00 01 00008C 00000102 00000004") << TCheck::Checksum;
    // All bytes before the sum add up to 0x206: 367 for the serial number, 8 for the next four
    // bytes, 140 for the address and 3 for the data. The right sum is the 3 of the data alone.
    QTest::newRow("sum over the whole frame")
        << hex("0012D687 04 03 00 01 00008C 00000102 00000206") << TCheck::Checksum;
    QTest::newRow("the sum cut off") << hex("0012D687 04 03 00 01 00008C 00000102 0000") << TCheck::Size;
    QTest::newRow("a byte too many") << hex("0012D687 04 03 00 01 00008C 00000102 00000003 00")
                                     << TCheck::Size;
    // Two faults in one frame pin the order of the checks: swapping them would change the code
    // reported here while the rows with a single fault still passed.
    QTest::newRow("serial checked before length")
        << hex("0012D688 05 03 00 01 00008C 00000102 00000003") << TCheck::SerialNumber;
    QTest::newRow("direction checked before sum")
        << hex("0012D687 04 03 00 02 00008C 00000102 00000000") << TCheck::Direction;
}

void tst_LunorFrame::rejectedAnswers()
{
    QFETCH(QByteArray, frame);
    QFETCH(TCheck, check);
    TAnswer answer;
    // A value no row carries, so a rejected answer that still wrote its address would show.
    answer.Address = 0xABCDEF;
    QCOMPARE(CheckAnswer(frame, Serial, 4, cmdInteger, dirRead, answer), check);
    if (check == TCheck::Ok) {
        // The accepted data is fixed here, so a further Ok row must carry FFFFFFFF too or bring a
        // column of its own.
        QCOMPARE(answer.Data, hex("FFFFFFFF"));
    } else {
        // Nothing of a rejected answer is taken.
        QVERIFY(answer.Data.isEmpty());
        QCOMPARE(answer.Address, 0xABCDEFu);
    }
}

void tst_LunorFrame::onlineRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<int>("flow");
    // Double, because the total is unsigned: F0000000 is 4026531840, which an int column could not
    // hold.
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("totalDecimals");
    QTest::addColumn<int>("flowUnit");
    QTest::addColumn<int>("totalUnit");
    QTest::addColumn<int>("temperatureUnit");
    // Firmware 105: flow, total, temperature, units (flow in bits 0..2, total 3..5, temperature 6..7).
    QTest::newRow("firmware 105, reverse flow")
        << hex("FFFFFB2E 00BC614E 000000D7 5D") << true << -1234 << 12345678.0 << 215 << 6 << 5 << 3 << 1;
    // Later firmware: flow, total, total decimals, temperature, units.
    QTest::newRow("firmware 106, reverse flow, frost, total above 2^31")
        << hex("FFFFFB2E F0000000 03 FFFFFFCC A2") << true << -1234 << 4026531840.0 << -52 << 3 << 2 << 4
        << 2;
    QTest::newRow("all unit bits") << hex("00000001 00000002 02 00000003 FF") << true << 1 << 2.0 << 3 << 2
                                   << 7 << 7 << 3;
    // Valid records have 13 bytes, or 14 with the byte for the decimals; one byte less or more is
    // refused. The refused rows expect zeros and three total decimals.
    QTest::newRow("12 bytes") << hex("00000001 00000002 00000003") << false << 0 << 0.0 << 0 << 3 << 0 << 0
                              << 0;
    QTest::newRow("15 bytes") << hex("00000001 00000002 02 00000003 FF 00") << false << 0 << 0.0 << 0 << 3
                              << 0 << 0 << 0;
}

void tst_LunorFrame::onlineRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, decoded);
    TLunorOnlineValues values;
    // No firmware version is passed, so the length of the record has to tell the two layouts
    // apart.
    QCOMPARE(DecodeOnlineRecord(record, values), decoded);
    QTEST(int(values.Flow), "flow");
    QTEST(values.Total, "total");
    QTEST(int(values.Temperature), "temperature");
    QTEST(int(values.TotalDecimals), "totalDecimals");
    QTEST(int(values.FlowUnit), "flowUnit");
    QTEST(int(values.TotalUnit), "totalUnit");
    QTEST(int(values.TemperatureUnit), "temperatureUnit");
    // These two hold for every row, refused records included, as the record has no field for them.
    QCOMPARE(int(values.FlowDecimals), 3);
    QCOMPARE(int(values.TemperatureDecimals), 1);
}

QTEST_GUILESS_MAIN(tst_LunorFrame)
#include "tst_LunorFrame.moc"
