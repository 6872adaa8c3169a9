/*
 * Checks XMODEM framing with table-driven tests: the checksum, the building of a block, the count
 * of blocks for a size and the reading of what the receiver sends. QTest runs each test method
 * once per row of the _data method of the same name. Columns are looked up by name and type at run
 * time, so a renamed column or changed type must be matched in both methods. No state passes
 * between rows.
 */
#include "link/XModemBlock.h"

#include <QTest>

// The framing against values from the protocol's documents and blocks laid out by hand; the CRCs
// of the padded blocks were computed with Python's binascii.crc_hqx (CRC-16/XMODEM).
class tst_XModemBlock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crc_data();
    void crc();
    void build_data();
    void build();
    void blockCount_data();
    void blockCount();
    void reply_data();
    void reply();
};

namespace {
// The bytes 0, 1, 2 and so on; with a count of 128 the last is 0x7F, so char never goes negative
// here.
QByteArray ascending(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i));
    return bytes;
}
} // namespace

void tst_XModemBlock::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("A") << QByteArray("A") << 0x58E5;
    // The register starts at zero and zeros leave it there, so this row cannot tell 128 zeros from
    // no data.
    QTest::newRow("128 zeros") << QByteArray(128, '\0') << 0x0000;
    QTest::newRow("0 to 127") << ascending(128) << 0xE80A;
}

void tst_XModemBlock::crc()
{
    QFETCH(QByteArray, data);
    QTEST(int(XModemBlock::Crc16(data)), "crc");
}

void tst_XModemBlock::build_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("block");
    // Layout: 01, the number, 255 minus the number, 128 data bytes, then the CRC with its high
    // byte first.
    QTest::newRow("first, full") << 1 << ascending(128)
                                 << QByteArray::fromHex("0101FE") + ascending(128) +
                                        QByteArray::fromHex("E80A");
    // 9 data bytes and 119 of filler make 128; the CRC covers the filler too.
    QTest::newRow("short, filled with 0x1A") << 2 << QByteArray("123456789")
                                             << QByteArray::fromHex("0102FD") + "123456789" +
                                                    QByteArray(119, '\x1A') + QByteArray::fromHex("E447");
    QTest::newRow("one byte") << 7 << QByteArray("\xFF")
                              << QByteArray::fromHex("0107F8FF") + QByteArray(127, '\x1A') +
                                     QByteArray::fromHex("322B");
    QTest::newRow("number 255") << 255 << QByteArray(128, '\0')
                                << QByteArray::fromHex("01FF00") + QByteArray(128, '\0') +
                                       QByteArray::fromHex("0000");
    QTest::newRow("number 0 after the wrap")
        << 0 << QByteArray(128, '\0')
        << QByteArray::fromHex("0100FF") + QByteArray(128, '\0') + QByteArray::fromHex("0000");
    // The five bytes of "extra" are dropped, so the CRC equals that of the first row.
    QTest::newRow("only 128 bytes taken")
        << 3 << ascending(128) + "extra"
        << QByteArray::fromHex("0103FC") + ascending(128) + QByteArray::fromHex("E80A");
}

void tst_XModemBlock::build()
{
    QFETCH(int, number);
    QFETCH(QByteArray, data);
    const QByteArray block = XModemBlock::Build(uint8_t(number), data);
    QCOMPARE(block.size(), 133);
    QTEST(block, "block");
}

void tst_XModemBlock::blockCount_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("1") << qint64(1) << 1;
    QTest::newRow("128") << qint64(128) << 1;
    QTest::newRow("129") << qint64(129) << 2;
    // 256 x 128 + 1 bytes need 257 blocks, more than a one-byte block number can tell apart.
    QTest::newRow("32769") << qint64(32769) << 257;
}

void tst_XModemBlock::blockCount()
{
    QFETCH(qint64, size);
    QTEST(XModemBlock::BlockCount(size), "blocks");
}

void tst_XModemBlock::reply_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("start");
    using XModemBlock::TReply;
    QTest::newRow("nothing") << QByteArray() << int(TReply::None) << false;
    QTest::newRow("ACK") << QByteArray("\x06") << int(TReply::Ack) << false;
    // The first byte alone decides the reply, so the NAK at the end changes nothing.
    QTest::newRow("ACK, noise behind") << QByteArray("\x06\xff\x15") << int(TReply::Ack) << false;
    QTest::newRow("noise, then ACK") << QByteArray("\xff\x06") << int(TReply::Refused) << false;
    QTest::newRow("NAK") << QByteArray("\x15") << int(TReply::Refused) << false;
    QTest::newRow("CAN") << QByteArray("\x18\x18") << int(TReply::Cancelled) << false;
    QTest::newRow("EOT") << QByteArray("\x04") << int(TReply::Cancelled) << false;
    QTest::newRow("C") << QByteArray("C") << int(TReply::Refused) << true;
    // The literal is split because C is a hex digit and would be taken into \x15. The reply comes
    // from the first byte, the wish to start from the last.
    QTest::newRow("leftovers, then C") << QByteArray("\x06\x15" "C") << int(TReply::Ack) << true;
    QTest::newRow("C, then noise") << QByteArray::fromHex("4300") << int(TReply::Refused) << false;
}

void tst_XModemBlock::reply()
{
    QFETCH(QByteArray, received);
    QFETCH(int, reply);
    QCOMPARE(int(XModemBlock::BlockReply(received)), reply);
    QTEST(XModemBlock::AsksToStart(received), "start");
}

QTEST_GUILESS_MAIN(tst_XModemBlock)
#include "tst_XModemBlock.moc"
