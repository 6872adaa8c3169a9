/*
 * Checks the ModbusFrame functions, which build requests and measure and parse answers, against
 * fixed frames and against a live libmodbus peer. The table tests hand ready-made bytes straight
 * to the functions. Two others run over a pty pair: in one, libmodbus sends the same request that
 * BuildRequest makes and the bytes are compared; in the other it plays the slave, and its answer
 * goes through AnswerLength and ParseAnswer. Both need the pair that initTestCase starts, and each
 * opens its own serial port and libmodbus context. Error code 0 stands for success.
 */
#include "link/ModbusFrame.h"
#include "support/PtyPair.h"

#include <QSerialPort>
#include <QTest>
#include <modbus.h>

using ModbusFrame::TRequest;

// Lets TRequest travel through QVariant, which is how addColumn and QFETCH carry it in the data
// tables below.
Q_DECLARE_METATYPE(TRequest)

// Frames from the Modbus documents and from libmodbus: our CRC is never its own oracle.
class tst_ModbusFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs initTestCase once before the rest. A slot whose name ends in _data fills the
    // table for the slot named without that ending, which then runs once per row.
    void initTestCase();
    void crcOfDocumentFrames_data();
    void crcOfDocumentFrames();
    void requestsLikeLibmodbus_data();
    void requestsLikeLibmodbus();
    void libmodbusAnswersOurRequests_data();
    void libmodbusAnswersOurRequests();
    void buildErrors();
    void byteCountWraps_data();
    void byteCountWraps();
    void expectedLength_data();
    void expectedLength();
    void isCompleteAnswer_data();
    void isCompleteAnswer();
    void parseAnswer_data();
    void parseAnswer();
    void errorTexts();

private:
    // Started once and shared by the two libmodbus tests. They use its ends the other way round:
    // libmodbus sits on A when it sends requests and on B when it answers them.
    PtyPair m_pty;
};

// Fields that are not passed here keep the defaults of TRequest. Functions 5 and 6 are given
// quantity 0, because their single value travels in writeData.
static TRequest makeRequest(uint8_t slave, uint8_t function, uint16_t offset, uint16_t quantity,
                            const QByteArray &writeData = {})
{
    TRequest r;
    r.SlaveId = slave;
    r.FunctionCode = function;
    r.Offset = offset;
    r.Quantity = quantity;
    r.WriteData = writeData;
    return r;
}

// Collects count bytes that arrive on the port, or what came within the bound.
static QByteArray receive(QSerialPort &port, qsizetype count)
{
    // The result may be shorter than count after a time-out, or longer, since readAll takes
    // whatever has come. Callers therefore compare the content or the size and do not assume that
    // count bytes arrived.
    QByteArray bytes;
    // One deadline covers the whole loop, so an answer that trickles in byte by byte cannot extend
    // the wait beyond 5 seconds in total.
    QDeadlineTimer bound(5000);
    while (bytes.size() < count && !bound.hasExpired()) {
        // Bytes already in the port's buffer are taken first. waitForReadyRead waits for new data,
        // so calling it with the last bytes already buffered would sit out the rest of the
        // deadline.
        if (port.bytesAvailable() > 0 || port.waitForReadyRead(int(bound.remainingTime())))
            bytes += port.readAll();
    }
    return bytes;
}

// Without a running pair neither libmodbus test has a device to open. A failure here makes QTest
// skip the remaining tests.
void tst_ModbusFrame::initTestCase()
{
    QVERIFY(m_pty.start());
}

// The crc column holds the CRC as a number, while on the wire its low byte goes first: 0x621B ends
// the read answer as 1B 62.
void tst_ModbusFrame::crcOfDocumentFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<uint16_t>("crc");
    // Modbus over Serial Line V1.02, the CRC generation example: 0x02 0x07 gives 0x1241.
    QTest::newRow("serial line CRC example") << QByteArray::fromHex("0207") << uint16_t(0x1241);
    // Answers seen on the wire from pymodbus, and the classic read request of the Modbus guides.
    QTest::newRow("read request") << QByteArray::fromHex("1103006B0003") << uint16_t(0x8776);
    QTest::newRow("read answer") << QByteArray::fromHex("11030400004241") << uint16_t(0x621B);
    QTest::newRow("exception") << QByteArray::fromHex("118302") << uint16_t(0x34C1);
}

// Takes each frame through three views of the same CRC: computed over the bare bytes, computed
// from the full frame, and checked against the two bytes at its end.
void tst_ModbusFrame::crcOfDocumentFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(uint16_t, crc);
    QCOMPARE(ModbusFrame::Crc16(frame), crc);
    QByteArray full = frame;
    // Low byte first, as Modbus RTU sends it: 0x1241 is appended as 41 12, which makes the full
    // frame 02 07 41 12.
    full.append(char(crc & 0xFF)).append(char(crc >> 8));
    QCOMPARE(ModbusFrame::FrameCrc(full), crc);
    QVERIFY(ModbusFrame::CrcMatches(full));
    // One flipped bit in the slave address is enough, since a CRC-16 detects every single-bit
    // error.
    full[0] = char(full[0] ^ 0x01);
    QVERIFY(!ModbusFrame::CrcMatches(full));
    // Two bytes leave nothing ahead of the CRC field. The result is then 0xFFFF, the start value
    // of the Modbus CRC, and not the stored pair read as 0x0201.
    QCOMPARE(ModbusFrame::FrameCrc(QByteArray("\x01\x02", 2)), uint16_t(0xFFFF));
}

void tst_ModbusFrame::requestsLikeLibmodbus_data()
{
    QTest::addColumn<TRequest>("request");
    // The examples of Modbus Application Protocol V1.1b3, addressed to slave 17.
    QTest::newRow("1 read coils") << makeRequest(17, 1, 19, 19);
    QTest::newRow("2 read inputs") << makeRequest(17, 2, 196, 22);
    QTest::newRow("3 read registers") << makeRequest(17, 3, 107, 3);
    QTest::newRow("4 read input registers") << makeRequest(17, 4, 8, 1);
    // A coil is switched on with the value FF00. The quantity stays 0, as this function has no
    // count field.
    QTest::newRow("5 write coil") << makeRequest(17, 5, 172, 0, QByteArray::fromHex("FF00"));
    QTest::newRow("6 write register") << makeRequest(17, 6, 1, 0, QByteArray::fromHex("0003"));
    // Ten coils take two bytes, the lowest coil in the lowest bit: CD holds the first eight and
    // bits 0 and 1 of 01 hold the last two.
    QTest::newRow("15 write coils") << makeRequest(17, 15, 19, 10, QByteArray::fromHex("CD01"));
    QTest::newRow("16 write registers") << makeRequest(17, 16, 1, 2, QByteArray::fromHex("000A0102"));
}

// Has libmodbus send the request first, then builds the same one with BuildRequest and compares
// what came out of the other pty end. The return values of the libmodbus calls are ignored,
// because each of them ends in a time-out.
void tst_ModbusFrame::requestsLikeLibmodbus()
{
    QFETCH(TRequest, request);
    // The receiving end is opened before libmodbus sends, so that the request finds a reader.
    QSerialPort raw;
    raw.setPortName(m_pty.deviceB());
    QVERIFY(raw.open(QIODevice::ReadWrite));

    modbus_t *ctx = modbus_new_rtu(m_pty.deviceA().toLocal8Bit().constData(), 9600, 'N', 8, 1);
    QVERIFY(ctx);
    // QCOMPARE and QVERIFY leave the function on failure, so the context is released by a guard
    // and not by code at the end.
    const auto freeCtx = qScopeGuard([ctx] {
        modbus_close(ctx);
        modbus_free(ctx);
    });
    QCOMPARE(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, request.SlaveId);
    // Nobody answers: the request is all we want from libmodbus.
    modbus_set_response_timeout(ctx, 0, 1000);
    // libmodbus uses one array element per coil or register, so a new row must not ask for more
    // than 64 of either.
    uint8_t bits[64] = {};
    uint16_t registers[64] = {};
    // Read requests carry no write data, so this pointer is dereferenced in the write cases alone.
    const auto data = reinterpret_cast<const uint8_t *>(request.WriteData.constData());
    switch (request.FunctionCode) {
    case 1:
        modbus_read_bits(ctx, request.Offset, request.Quantity, bits);
        break;
    case 2:
        modbus_read_input_bits(ctx, request.Offset, request.Quantity, bits);
        break;
    case 3:
        modbus_read_registers(ctx, request.Offset, request.Quantity, registers);
        break;
    case 4:
        modbus_read_input_registers(ctx, request.Offset, request.Quantity, registers);
        break;
    case 5:
        // libmodbus wants a plain on or off and makes the FF00 or 0000 itself, so the first data
        // byte is turned into a truth value.
        modbus_write_bit(ctx, request.Offset, data[0] == 0xFF);
        break;
    case 6:
        // WriteData is in wire order, high byte first: 00 03 becomes the number 3, which libmodbus
        // splits into the same two bytes again.
        modbus_write_register(ctx, request.Offset, uint16_t(data[0] << 8 | data[1]));
        break;
    case 15:
        // Unpacks the packed bits into one byte per coil, the form modbus_write_bits takes. It
        // packs them again for the wire, so CD 01 should come out unchanged.
        modbus_set_bits_from_bytes(bits, 0, request.Quantity, data);
        modbus_write_bits(ctx, request.Offset, request.Quantity, bits);
        break;
    case 16:
        // Each pair of bytes becomes a host integer: 00 0A gives 10 and 01 02 gives 258.
        for (int i = 0; i < request.Quantity; ++i)
            registers[i] = uint16_t(data[2 * i] << 8 | data[2 * i + 1]);
        modbus_write_registers(ctx, request.Offset, request.Quantity, registers);
        break;
    }
    QByteArray ours;
    // A request that cannot be built fails here, before its size is used as the number of bytes to
    // wait for.
    QCOMPARE(int(ModbusFrame::BuildRequest(request, ours)), 0);
    QCOMPARE(receive(raw, ours.size()).toHex(' '), ours.toHex(' '));
}

void tst_ModbusFrame::libmodbusAnswersOurRequests_data()
{
    QTest::addColumn<TRequest>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    // The slave's tables: coil/input i is on when i % 3 == 0, register i holds 0x0100 * i + 1.
    QTest::newRow("1 read 10 coils") << makeRequest(17, 1, 0, 10) << 0 << QByteArray::fromHex("4902");
    // The window starts at input 1, so inputs 3 and 6, which are on, land in bits 2 and 5: 0x04 +
    // 0x20 = 0x24. This shows that bits count from the requested offset and not from the start of
    // the table.
    QTest::newRow("2 read 8 inputs") << makeRequest(17, 2, 1, 8) << 0 << QByteArray::fromHex("24");
    QTest::newRow("3 read 2 registers") << makeRequest(17, 3, 2, 2) << 0 << QByteArray::fromHex("02010301");
    QTest::newRow("4 read 1 input register") << makeRequest(17, 4, 5, 1) << 0 << QByteArray::fromHex("0501");
    QTest::newRow("5 write coil") << makeRequest(17, 5, 7, 0, QByteArray::fromHex("FF00")) << 0
                                  << QByteArray::fromHex("FF00");
    QTest::newRow("6 write register")
        << makeRequest(17, 6, 4, 0, QByteArray::fromHex("1234")) << 0 << QByteArray::fromHex("1234");
    // The answer to a multiple write carries the count and not the data, so ten coils give 00 0A.
    QTest::newRow("15 write coils") << makeRequest(17, 15, 3, 10, QByteArray::fromHex("CD01")) << 0
                                    << QByteArray::fromHex("000A");
    QTest::newRow("16 write registers")
        << makeRequest(17, 16, 6, 2, QByteArray::fromHex("56781234")) << 0 << QByteArray::fromHex("0002");
    // Register 99 lies past the 40 that the slave is given, which libmodbus answers with an
    // illegal data address.
    QTest::newRow("beyond the table: exception 2") << makeRequest(17, 3, 99, 2) << 2 << QByteArray();
    QTest::newRow("no registers: exception 3") << makeRequest(17, 3, 0, 0) << 3 << QByteArray();
}

// A full round trip: our request goes to a libmodbus slave, and its real answer is measured and
// parsed by our functions. A row with a code other than 0 expects an exception answer and an empty
// payload.
void tst_ModbusFrame::libmodbusAnswersOurRequests()
{
    QFETCH(TRequest, request);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QSerialPort raw;
    raw.setPortName(m_pty.deviceA());
    QVERIFY(raw.open(QIODevice::ReadWrite));

    modbus_t *ctx = modbus_new_rtu(m_pty.deviceB().toLocal8Bit().constData(), 9600, 'N', 8, 1);
    // Forty entries in each of the four tables. The rows above rely on this size: their valid
    // ranges stay below 40, and the exception 2 row lies beyond it.
    modbus_mapping_t *map = modbus_mapping_new(40, 40, 40, 40);
    QVERIFY(ctx && map);
    const auto cleanUp = qScopeGuard([ctx, map] {
        modbus_mapping_free(map);
        modbus_close(ctx);
        modbus_free(ctx);
    });
    for (int i = 0; i < 40; ++i) {
        map->tab_bits[i] = map->tab_input_bits[i] = i % 3 == 0;
        // The value differs for every register, so an answer from a wrong offset shows up. The
        // largest, 0x2701 for register 39, still fits 16 bits.
        map->tab_registers[i] = map->tab_input_registers[i] = uint16_t(0x0100 * i + 1);
    }
    QCOMPARE(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, request.SlaveId);
    // Without this limit modbus_receive would wait for a request forever, and a frame that never
    // came would hang the test.
    modbus_set_indication_timeout(ctx, 5, 0);

    QByteArray frame;
    QCOMPARE(int(ModbusFrame::BuildRequest(request, frame)), 0);
    raw.write(frame);
    QVERIFY(raw.waitForBytesWritten(5000));
    // libmodbus takes the request only when its CRC is right.
    uint8_t received[MODBUS_RTU_MAX_ADU_LENGTH];
    QCOMPARE(modbus_receive(ctx, received), int(frame.size()));
    QVERIFY(modbus_reply(ctx, received, int(frame.size()), map) > 0);

    // An exception has one fixed length whatever the function, while a normal answer depends on
    // the function and the quantity.
    const int length = code ? ModbusFrame::ExceptionLength
                            : ModbusFrame::ExpectedLength(request.FunctionCode, request.Quantity);
    const QByteArray answer = receive(raw, length);
    // Has to stand before the next check, which reads answer[1] and would be out of range on an
    // empty answer.
    QCOMPARE(answer.size(), qsizetype(length));
    // The function byte picks the length: 0x83 leads to the exception length and 0x03 to that of
    // the data. The cast matters because char may be signed and 0x83 would then be negative.
    QCOMPARE(ModbusFrame::AnswerLength(uint8_t(answer[1]), request), length);
    QByteArray parsed;
    QCOMPARE(int(ModbusFrame::ParseAnswer(request, answer, parsed)), code);
    QCOMPARE(parsed.toHex(' '), payload.toHex(' '));
}

// A request that cannot be framed is refused with code 1 for an unsupported function and code 3
// for too little write data.
void tst_ModbusFrame::buildErrors()
{
    QByteArray frame;
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 7, 0, 1), frame)), 1);
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 0, 0, 1), frame)), 1);
    QVERIFY(frame.isEmpty());
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 5, 0, 0, "\xFF"), frame)), 3);
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 6, 0, 0, "\x01"), frame)), 3);
    // Nine coils need two bytes and one is given. In the next line two registers need four bytes
    // and three are given.
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 15, 0, 9, "\x01"), frame)), 3);
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 16, 0, 2, "\x01\x02\x03"), frame)), 3);
    // Surplus write data is not sent.
    QCOMPARE(int(ModbusFrame::BuildRequest(makeRequest(1, 6, 0, 0, "\x01\x02\x03"), frame)), 0);
    // Slave, function, two bytes of address, two of value and two of CRC make 8, so the third data
    // byte was left out.
    QCOMPARE(frame.size(), 8);
}

// The byte count field is one byte wide, so it holds twice the quantity modulo 256: 127 gives 254,
// 128 gives 256 and so 0, 130 gives 260 and so 4, 200 gives 400 and so 144.
void tst_ModbusFrame::byteCountWraps_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("byteCount");
    QTest::newRow("127 registers") << 127 << 254;
    QTest::newRow("128 registers") << 128 << 0;
    QTest::newRow("130 registers") << 130 << 4;
    QTest::newRow("200 registers") << 200 << 144;
}

// Pins down that the frame carries as many data bytes as the wrapped count says, while the
// quantity field keeps the full number.
void tst_ModbusFrame::byteCountWraps()
{
    QFETCH(int, quantity);
    QFETCH(int, byteCount);
    QByteArray frame;
    // 400 bytes of data cover the largest row, 200 registers of two bytes, so no row is refused
    // for lack of data.
    QCOMPARE(ModbusFrame::BuildRequest(makeRequest(1, 16, 0, uint16_t(quantity), QByteArray(400, '\x55')), frame),
             ModbusFrame::TModbusError::None);
    // The 9 are slave, function, address (2), quantity (2), byte count and CRC (2).
    QCOMPARE(frame.size(), byteCount + 9);
    QCOMPARE(uint8_t(frame[5]), uint8_t(quantity));
    QCOMPARE(uint8_t(frame[6]), uint8_t(byteCount));
    QVERIFY(ModbusFrame::CrcMatches(frame));
}

// Bit reads take 5 bytes plus one for every started group of eight, so 10 coils give 7. Register
// reads take 5 plus the register size for each: 2 registers give 9 and 125 give 255.
void tst_ModbusFrame::expectedLength_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("registerDim");
    QTest::addColumn<int>("length");
    QTest::newRow("10 coils") << 1 << 10 << 2 << 7;
    QTest::newRow("8 inputs") << 2 << 8 << 2 << 6;
    QTest::newRow("no coils") << 1 << 0 << 2 << 5;
    QTest::newRow("2 registers") << 3 << 2 << 2 << 9;
    QTest::newRow("no registers: as long as an exception") << 3 << 0 << 2 << 5;
    QTest::newRow("125 input registers") << 4 << 125 << 2 << 255;
    QTest::newRow("write coil") << 5 << 0 << 2 << 8;
    QTest::newRow("write register") << 6 << 0 << 2 << 8;
    // The register size counts here too, as the answer echoes one whole register: 6 bytes around
    // it plus 4 make 10.
    QTest::newRow("write register, 4-byte registers") << 6 << 0 << 4 << 10;
    // The answer to a multiple write echoes address and count, so its length does not depend on
    // the quantity.
    QTest::newRow("write coils") << 15 << 100 << 2 << 8;
    QTest::newRow("write registers") << 16 << 100 << 2 << 8;
    // Functions without a known answer length give -1, which no received size can equal.
    QTest::newRow("function 7") << 7 << 1 << 2 << -1;
    QTest::newRow("function 0") << 0 << 1 << 2 << -1;
    QTest::newRow("an exception code is no request") << 0x83 << 1 << 2 << -1;
}

void tst_ModbusFrame::expectedLength()
{
    QFETCH(int, function);
    QFETCH(int, quantity);
    QFETCH(int, registerDim);
    QFETCH(int, length);
    QCOMPARE(ModbusFrame::ExpectedLength(uint8_t(function), uint16_t(quantity), uint8_t(registerDim)),
             length);
}

void tst_ModbusFrame::isCompleteAnswer_data()
{
    QTest::addColumn<TRequest>("request");
    QTest::addColumn<QByteArray>("queue");
    QTest::addColumn<bool>("complete");
    const TRequest read = makeRequest(17, 3, 2, 2);
    QTest::newRow("whole answer") << read << QByteArray::fromHex("110304000042411b62") << true;
    // The length decides; the checks of the answer come after.
    QTest::newRow("answer of the length, CRC bad") << read << QByteArray::fromHex("110304000042411b63") << true;
    // Eight bytes of nine: the last CRC byte is still to come. The next row has ten, and a surplus
    // byte is refused as well.
    QTest::newRow("truncated") << read << QByteArray::fromHex("110304000042411b") << false;
    QTest::newRow("trailing noise") << read << QByteArray::fromHex("110304000042411b6200") << false;
    QTest::newRow("exception") << read << QByteArray::fromHex("1183018135") << true;
    // Five bytes could also be the beginning of a longer answer, so an exception must have a good
    // CRC to count as complete.
    QTest::newRow("exception, CRC bad") << read << QByteArray::fromHex("1183018136") << false;
    // Differs from the valid exception 1 only in the function byte, 03 instead of 83.
    QTest::newRow("five bytes of noise") << read << QByteArray::fromHex("1103018135") << false;
    QTest::newRow("nothing") << read << QByteArray() << false;
    QTest::newRow("write acknowledged")
        << makeRequest(17, 16, 2, 2, QByteArray::fromHex("56781234")) << QByteArray::fromHex("111000020002e298")
        << true;
}

void tst_ModbusFrame::isCompleteAnswer()
{
    QFETCH(TRequest, request);
    QFETCH(QByteArray, queue);
    // QTEST compares with the named column directly, so complete needs no QFETCH.
    QTEST(ModbusFrame::IsCompleteAnswer(request, queue), "complete");
}

// Each damaged row breaks one thing, to fix which code it gives: 9 for a bad CRC, a wrong slave or
// no bytes, 1 for a wrong function, 4 for an answer that does not fit the request.
void tst_ModbusFrame::parseAnswer_data()
{
    QTest::addColumn<TRequest>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    const TRequest read = makeRequest(17, 3, 2, 2);
    // CRCs from pymodbus.
    QTest::newRow("good") << read << QByteArray::fromHex("110304000042411b62") << 0
                          << QByteArray::fromHex("00004241");
    QTest::newRow("CRC damaged") << read << QByteArray::fromHex("110304000042411b63") << 9 << QByteArray();
    QTest::newRow("data damaged") << read << QByteArray::fromHex("110304000142411b62") << 9 << QByteArray();
    QTest::newRow("another slave") << read << QByteArray::fromHex("120304000042412862") << 9 << QByteArray();
    QTest::newRow("another function")
        << read << QByteArray::fromHex("110404000042411ad5") << 1 << QByteArray();
    // The byte count says 2 while four data bytes follow, and the CRC is right, so the mismatch
    // itself must be noticed.
    QTest::newRow("byte count short of the length")
        << read << QByteArray::fromHex("110302000042419362") << 4 << QByteArray();
    QTest::newRow("one register too few")
        << makeRequest(17, 3, 2, 3) << QByteArray::fromHex("110304000042411b62") << 4 << QByteArray();
    QTest::newRow("write acknowledged")
        << makeRequest(17, 16, 2, 2, QByteArray::fromHex("56781234"))
        << QByteArray::fromHex("111000020002e298") << 0 << QByteArray::fromHex("0002");
    // A write's answer echoes its register and count or value; any other echo answers another request.
    QTest::newRow("write echo of another register")
        << makeRequest(17, 16, 2, 2, QByteArray::fromHex("56781234"))
        << QByteArray::fromHex("111000030002b358") << 4 << QByteArray();
    QTest::newRow("write echo of another count")
        << makeRequest(17, 16, 2, 2, QByteArray::fromHex("56781234"))
        << QByteArray::fromHex("111000020001a299") << 4 << QByteArray();
    QTest::newRow("single write acknowledged")
        << makeRequest(17, 6, 2, 0, QByteArray::fromHex("1234")) << QByteArray::fromHex("11060002123427ed")
        << 0 << QByteArray::fromHex("1234");
    QTest::newRow("single write echo of another value")
        << makeRequest(17, 6, 2, 0, QByteArray::fromHex("1234")) << QByteArray::fromHex("110600021235e62d")
        << 4 << QByteArray();
    QTest::newRow("single write echo of another register")
        << makeRequest(17, 6, 2, 0, QByteArray::fromHex("1234")) << QByteArray::fromHex("110600031234762d")
        << 4 << QByteArray();
    QTest::newRow("exception 1") << read << QByteArray::fromHex("1183018135") << 1 << QByteArray();
    QTest::newRow("exception 2") << read << QByteArray::fromHex("118302c134") << 2 << QByteArray();
    QTest::newRow("exception 4") << read << QByteArray::fromHex("1183044136") << 4 << QByteArray();
    QTest::newRow("exception 5") << read << QByteArray::fromHex("11830580f6") << 5 << QByteArray();
    QTest::newRow("exception 6") << read << QByteArray::fromHex("118306c0f7") << 6 << QByteArray();
    QTest::newRow("exception 8") << read << QByteArray::fromHex("1183084133") << 8 << QByteArray();
    // Codes without a text of their own end the request as a slave failure.
    QTest::newRow("exception 0") << read << QByteArray::fromHex("11830040f5") << 4 << QByteArray();
    // In our own table code 7 means a time-out and 9 a communication error, so a slave's exception
    // 7 or 9 passed through unchanged would read as one of those.
    QTest::newRow("exception 7") << read << QByteArray::fromHex("1183070137") << 4 << QByteArray();
    QTest::newRow("exception 9") << read << QByteArray::fromHex("11830980f3") << 4 << QByteArray();
    // Function byte 90 is 16 with the exception bit, but function 3 was asked. The mismatch
    // decides, so the result is 1 and not the 5 that the exception carries.
    QTest::newRow("exception to another function")
        << makeRequest(1, 3, 0, 1) << QByteArray::fromHex("0190058c03") << 1 << QByteArray();
    QTest::newRow("empty") << read << QByteArray() << 9 << QByteArray();
}

void tst_ModbusFrame::parseAnswer()
{
    QFETCH(TRequest, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    // Starts with old content, so that the error rows, which expect an empty payload, prove that
    // ParseAnswer clears it.
    QByteArray parsed("stale");
    QCOMPARE(int(ModbusFrame::ParseAnswer(request, answer, parsed)), code);
    QCOMPARE(parsed.toHex(' '), payload.toHex(' '));
}

void tst_ModbusFrame::errorTexts()
{
    // The index is the error code. The accented letters are UTF-8 bytes written as hex escapes; an
    // escape swallows any hex digit that follows it, so a text with a to f or a digit there must
    // be split into two literals.
    const char *const expected[] = {
        " 00-No Hay Error",
        " 01-Funci\xc3\xb3n ilegal",
        " 02-Direcci\xc3\xb3n ilegal",
        "  ",
        " 04-Error de trabajo del esclavo",
        " 05-El esclavo requiere m\xc3\xa1s tiempo",
        " 06-El esclavo est\xc3\xa1 ocupado y no atiende al query",
        " 07-Time out",
        " 08-Error de acceso a memoria del esclavo",
        " 09-Error de comunicaci\xc3\xb3n",
        " 10-Controlador ocupado",
        " 11-Puerto no iniciado",
    };
    // The bound equals the number of texts above and has to change together with them.
    for (int code = 0; code < 12; ++code)
        QCOMPARE(ModbusFrame::ErrorText(ModbusFrame::TModbusError(code)), QString::fromUtf8(expected[code]));
    // The table is Latin-1: one byte per character.
    QCOMPARE(ModbusFrame::ErrorText(ModbusFrame::TModbusError::IllegalFunction).toLatin1(), QByteArray(" 01-Funci\xf3n ilegal"));
}

QTEST_GUILESS_MAIN(tst_ModbusFrame)
#include "tst_ModbusFrame.moc"
