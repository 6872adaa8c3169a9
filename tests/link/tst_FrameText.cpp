/*
 * Hands raw frame bytes to the FrameText functions and compares the returned line: its bytes as
 * spaced hex and its meaning in words. The Modbus and Lunor tests run once per row of their _data
 * method, and a secret flag in the row decides whether value and check bytes must be masked.
 * Modbus answers are decoded together with the request they belong to, because a register answer
 * carries no address of its own.
 */
#include "link/FrameText.h"

#include <QTest>

using ModbusFrame::TRequest;

// What the communication log says of each frame. The frames were written out by hand, their CRCs
// computed in Python; a password's bytes and check bytes never show.
class tst_FrameText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modbusRequests_data();
    void modbusRequests();
    void modbusAnswers_data();
    void modbusAnswers();
    void lunorFrames_data();
    void lunorFrames();
    void xmodem();
    void lineText();
};

namespace {
// fromHex skips characters that are not hex digits, so a row may contain a blank to set fields
// apart.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

void tst_FrameText::modbusRequests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("meaning");
    // The address is hex in the frame and decimal in the meaning: 03f3 is 1011.
    QTest::newRow("read") << hex("010303f30002347c") << false << "01 03 03 f3 00 02 34 7c"
                          << "slave 1, read 2 registers at 1011";
    QTest::newRow("write two registers")
        << hex("0110081e00020400120000b4ea") << false << "01 10 08 1e 00 02 04 00 12 00 00 b4 ea"
        << "slave 1, write 2 registers at 2078: 0012 0000";
    // 1111 to the user password: neither the value nor the CRC computed over it shows.
    QTest::newRow("a password") << hex("0110000000020404570000434f") << true
                                << "01 10 00 00 00 02 04 ** ** ** ** ** **"
                                << "slave 1, write 2 registers at 0: ****";
    // Masking starts at the value, wherever the function puts it: after four bytes here, after
    // seven in the row above, where the byte count stays visible.
    QTest::newRow("a password, one register") << hex("0160bcc393049cd2") << true << "01 06 00 00 ** ** ** **"
                                              << "slave 1, write register 0: ****";
}

void tst_FrameText::modbusRequests()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, secret);
    const TFrameLine line = FrameText::ModbusRequest(frame, secret);
    QCOMPARE(line.Kind, TFrameLine::Sent);
    // QTEST compares with the named column of the current row, so the expected texts need no
    // QFETCH.
    QTEST(line.Bytes, "bytes");
    QTEST(line.Meaning, "meaning");
}

void tst_FrameText::modbusAnswers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("registers") << hex("01030407da0000dabc") << false << "01 03 04 07 da 00 00 da bc"
                               << "slave 1, 2 registers from 1011: 07da 0000, CRC ok";
    // Only the last byte differs from the row above. The registers are still spelled out, and just
    // the verdict on the CRC changes.
    QTest::newRow("damaged") << hex("01030407da0000dabd") << false << "01 03 04 07 da 00 00 da bd"
                             << "slave 1, 2 registers from 1011: 07da 0000, CRC wrong";
    // An exception answers with the function number plus 0x80, so 83 refers to function 3; the
    // address again comes from the request.
    QTest::newRow("exception")
        << hex("018302c0f1") << false << "01 83 02 c0 f1"
        << "slave 1, exception 2 (illegal data address) to function 3 at 1011, CRC ok";
    QTest::newRow("echo of a write") << hex("01100000000241c8") << false << "01 10 00 00 00 02 41 c8"
                                     << "slave 1, 2 registers written at 0, CRC ok";
    // This echo repeats the written value, so it is masked like its request, and the verdict on
    // the CRC is withheld too.
    QTest::newRow("echo of a password") << hex("0160bcc393049cd2") << true << "01 06 00 00 ** ** ** **"
                                        << "slave 1, written at 0: ****, CRC not shown";
}

void tst_FrameText::modbusAnswers()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, secret);
    // The read these answers answer; a write's echo says where it was written.
    const TRequest read{1, 3, 1011, 2, 2, {}};
    const TFrameLine line = FrameText::ModbusAnswer(frame, &read, secret);
    QCOMPARE(line.Kind, TFrameLine::Received);
    QTEST(line.Bytes, "bytes");
    QTEST(line.Meaning, "meaning");
}

void tst_FrameText::lunorFrames_data()
{
    QTest::addColumn<bool>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("meaning");
    // The serial number leads the frame: 0012d687 is 1234567. The last byte, 8c, is the address
    // 140.
    QTest::newRow("read integer") << true << hex("0012d6870003000100008c") << false
                                  << "00 12 d6 87 00 03 00 01 00 00 8c"
                                  << "serial number 1234567, read integer at 140";
    QTest::newRow("its answer") << false << hex("0012d6870403000100008c0000006a0000006a") << false
                                << "00 12 d6 87 04 03 00 01 00 00 8c 00 00 00 6a 00 00 00 6a"
                                << "serial number 1234567, read integer at 140: 00 00 00 6a, checksum ok";
    // The meter keeps the password and gives it when asked.
    QTest::newRow("a password read") << false << hex("0012d6870403000100000400000457 0000005b") << true
                                     << "00 12 d6 87 04 03 00 01 00 00 04 ** ** ** ** ** ** ** **"
                                     << "serial number 1234567, read integer at 4: ****, checksum not shown";
    // Two of the value's bytes did arrive. They show in the hex, but the meaning gives neither a
    // value nor a checksum verdict.
    QTest::newRow("cut short") << false << hex("0012d6870403000100008c0000") << false
                               << "00 12 d6 87 04 03 00 01 00 00 8c 00 00"
                               << "serial number 1234567, read integer at 140, cut short";
}

void tst_FrameText::lunorFrames()
{
    QFETCH(bool, request);
    QFETCH(QByteArray, frame);
    QFETCH(bool, secret);
    const TFrameLine line =
        request ? FrameText::LunorRequest(frame, secret) : FrameText::LunorAnswer(frame, secret);
    QTEST(line.Bytes, "bytes");
    QTEST(line.Meaning, "meaning");
}

void tst_FrameText::xmodem()
{
    // Start byte, block number and its complement: 05 + fa = ff. With 128 data bytes and two check
    // bytes the block is 133 bytes long, yet only the data is counted in the meaning.
    QByteArray block = hex("0105fa");
    block += QByteArray(128, '\x1a');
    block += hex("1234");
    QCOMPARE(FrameText::XModemSent(block).Meaning, QStringLiteral("block 5, 128 bytes"));
    QCOMPARE(FrameText::XModemSent(hex("04")).Meaning, QStringLiteral("EOT, end of the image"));
    // Several control bytes can arrive in one read; each is named, in order of arrival.
    QCOMPARE(FrameText::XModemReceived(hex("061543")).Meaning, QStringLiteral("ACK, NAK, C (ready, CRC)"));
    QCOMPARE(FrameText::Noise(hex("ff00a5")).Meaning,
             QStringLiteral("3 bytes that frame no answer, dropped"));
}

void tst_FrameText::lineText()
{
    // Built from local time, so the expected clock text holds in whatever time zone the test runs.
    const qint64 noon = QDateTime(QDate(2026, 12, 17), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();
    QCOMPARE(FrameLineText({noon, TFrameLine::Sent, QStringLiteral("01 03"), QStringLiteral("slave 1")}),
             QStringLiteral("12:34:56.789  >  01 03  slave 1"));
    // An event has no bytes, and the empty field vanishes along with its separator, leaving no
    // wider gap before the text.
    QCOMPARE(FrameLineText({noon, TFrameLine::Event, {}, QStringLiteral("no answer within 1000 ms")}),
             QStringLiteral("12:34:56.789  *  no answer within 1000 ms"));
}

QTEST_GUILESS_MAIN(tst_FrameText)
#include "tst_FrameText.moc"
