/*
 * Drives TMyTCPModbus through reads, writes, retries and reconnects against two peers and checks
 * both the values it returns and the traffic it causes. The earlier tests share one link to a
 * pymodbus process started in initTestCase, and some of them read registers that an earlier test
 * wrote, so their order matters. The failure tests open a fresh link each on a FakeGateway, whose
 * mode and delays are changed between requests and whose counters show how many frames and
 * connections the link used. The gateway runs in the same thread as the link, so it can accept and
 * answer only while the link's own waits, or a QTRY macro, let events run.
 */
#include "link/ModbusFrame.h"
#include "link/MyTCPModbus.h"
#include "model/Errors.h"
#include "operations/LunorOnline.h"
#include "operations/OnlineValues.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// Given both to the pymodbus process and to every link configuration, so requests and slave agree
// on the address.
constexpr int SlaveId = 7;

// pymodbus serving RTU frames over TCP: the independent slave.
class PymodbusSlave
{
public:
    // Blocks until the slave prints a line, which is taken as its port number. The presets are
    // passed on as "register=value" arguments. Returns false if the process does not start or a
    // wait for output fails.
    bool start(const QStringList &presets)
    {
        // Only standard error is forwarded to the test's output; standard output stays readable
        // here, because the port arrives on it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(FLOW_TEST_SUPPORT_DIR "/pymodbus_rtu_tcp_slave.py"),
                                    QString::number(SlaveId), QStringLiteral("50200")} +
                            presets);
        if (!m_process.waitForStarted(5000))
            return false;
        // A read may bring only part of a line, so the loop waits for a complete one. The 20
        // seconds apply to each wait, not to the whole loop.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000))
                return false;
        }
        // toInt gives 0 for text that is not a number, so the check below also rejects an
        // unexpected first line.
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    ~PymodbusSlave()
    {
        // Closing the channel gives the process end-of-file on its standard input. If it is still
        // running five seconds later it is killed, and the second wait lets that take effect
        // before the QProcess is destroyed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// A gateway in the test's own event loop that counts connections and request frames and answers
// (or not) as told. It takes only read requests (function 3, eight bytes).
class FakeGateway : public QObject
{
public:
    // The mode is looked at when a frame arrives, so changing it affects later frames only;
    // answers already scheduled still go out. Silent and Drop frames are counted in frames but
    // never in answersSent.
    enum Mode
    {
        Answer,
        Silent,
        Exception,
        Split,
        Drop
    };

    FakeGateway()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &FakeGateway::accept);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Stores the low word at the address and the high word after it. For example -123456 is
    // 0xFFFE1DC0, giving 0x1DC0 at the address and 0xFFFE at the next one. The cast to unsigned
    // comes first so that the shift does not work on a negative number.
    void setInt32(int address, int32_t value)
    {
        registers[address] = uint16_t(value);
        registers[address + 1] = uint16_t(uint32_t(value) >> 16);
    }

    Mode mode = Answer;
    // Every answer waits this long; a frame equal to the one before it waits repeatDelayMs more.
    int answerDelayMs = 0;
    int repeatDelayMs = 0;
    QHash<int, uint16_t> registers;
    int frames = 0;
    int connections = 0;
    int answersSent = 0;

    // What a GPRS gateway does to an idle connection.
    void dropClients()
    {
        // Sockets from nextPendingConnection are children of the server, which is why they can be
        // found here without a list of clients.
        for (QTcpSocket *client : m_server.findChildren<QTcpSocket *>())
            client->disconnectFromHost();
    }

private:
    void accept()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            ++connections;
            connect(client, &QTcpSocket::readyRead, this, [this, client] { receive(client); });
        }
    }

    void receive(QTcpSocket *client)
    {
        // TCP keeps no message boundaries: one readyRead may bring several frames or part of one.
        // Bytes are collected and cut into eight-byte requests, and a remainder waits for the next
        // call. The buffer is shared by the gateway's connections.
        m_pending += client->readAll();
        while (m_pending.size() >= 8) {
            const QByteArray frame = m_pending.left(8);
            m_pending.remove(0, 8);
            ++frames;
            // Only the directly preceding frame is compared. With repeatDelayMs at 500, three
            // identical frames after a different one get extra delays of 0, 500 and 500 ms.
            const int delay = answerDelayMs + (frame == m_lastFrame ? repeatDelayMs : 0);
            m_lastFrame = frame;
            answer(client, frame, delay);
        }
    }

    // Builds a complete RTU reply at once, with the register values as they are now, and sends it
    // later through timers. Changing registers afterwards does not alter a reply already
    // scheduled.
    void answer(QTcpSocket *client, const QByteArray &frame, int delay)
    {
        QByteArray reply;
        reply.append(frame[0]);
        switch (mode) {
        case Silent:
            return;
        case Drop:
            client->disconnectFromHost();
            return;
        case Exception:
            // A Modbus exception answer is the function code with its top bit set, here 3 | 0x80,
            // followed by one exception code instead of data.
            reply.append(char(0x83));
            reply.append(char(2));
            break;
        case Answer:
        case Split: {
            // Address and quantity come high byte first. The uint8_t casts keep bytes of 0x80 and
            // above from being sign-extended where char is signed.
            const int address = uint8_t(frame[2]) << 8 | uint8_t(frame[3]);
            const int quantity = uint8_t(frame[4]) << 8 | uint8_t(frame[5]);
            reply.append(char(3));
            reply.append(char(2 * quantity));
            for (int r = address; r < address + quantity; ++r) {
                // A register that was never set reads as 0, so an unknown address still gets a
                // normal answer.
                const uint16_t value = registers.value(r);
                reply.append(char(value >> 8));
                reply.append(char(value));
            }
            break;
        }
        }
        // The checksum covers everything appended so far and goes out low byte first, unlike the
        // register values, which go high byte first.
        const uint16_t crc = ModbusFrame::Crc16(reply);
        reply.append(char(crc));
        reply.append(char(crc >> 8));
        // The socket may be gone by the time a timer fires; the QPointer then reads as null and
        // the write is skipped.
        const QPointer<QTcpSocket> to = client;
        // Split answers go out three bytes at a time, 30 ms apart.
        const int pieceSize = mode == Split ? 3 : int(reply.size());
        // An answer for two registers has 3 + 4 + 2 = 9 bytes, so Split sends three pieces at
        // delay, delay + 30 and delay + 60 ms. In the other modes the single piece is the whole
        // reply.
        for (int at = 0, piece = 0; at < reply.size(); at += pieceSize, ++piece) {
            const QByteArray bytes = reply.mid(at, pieceSize);
            const bool last = at + pieceSize >= reply.size();
            QTimer::singleShot(delay + 30 * piece, this, [this, to, bytes, last] {
                if (to)
                    to->write(bytes);
                // Counted once per answer, with its last piece, so a split answer does not count
                // three times. It also counts when the socket has gone.
                answersSent += last ? 1 : 0;
            });
        }
    }

    QTcpServer m_server;
    QByteArray m_pending;
    QByteArray m_lastFrame;
};

// Fields not set here, such as ComPort, keep whatever TLinkConfig starts with.
TLinkConfig config(int port, int timeout)
{
    TLinkConfig c;
    c.DeviceAddress = SlaveId;
    c.HostAddress = QStringLiteral("127.0.0.1");
    c.HostPort = port;
    c.Timeout = timeout;
    return c;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

class tst_MyTCPModbus : public QObject
{
    Q_OBJECT

private:
    PymodbusSlave m_slave;
    // Declared after m_slave and so destroyed before it; cleanupTestCase normally releases it
    // earlier still, while the slave is running.
    std::unique_ptr<TMyTCPModbus> m_link;

    // Opens a fresh Varnex link on the gateway.
    std::unique_ptr<TMyTCPModbus> openOn(FakeGateway &gateway, int timeout)
    {
        auto link = std::make_unique<TMyTCPModbus>(TToolKind::Varnex);
        link->Configure(config(gateway.port(), timeout));
        if (!link->Open())
            return nullptr;
        return link;
    }

private Q_SLOTS:
    // Runs once before the tests. The presets hold one 32-bit value per register pair: 99 and 100
    // give 0xE240 + 1 * 65536 = 123456. Texts have their first character in the low byte, so
    // 0x4241 is "AB" and 0x4100 starts with a zero byte.
    void initTestCase()
    {
        // Registers in the 32-bit order: low word at the address, high word after it.
        QVERIFY(m_slave.start({
            QStringLiteral("1011=2139"), // firmware version
            QStringLiteral("1019=1"),    // memory module present
            QStringLiteral("300=0x4241"),
            QStringLiteral("301=0x0043"), // "ABC"
            QStringLiteral("310=0x4100"), // a text whose first byte is zero
            QStringLiteral("99=0xE240"),
            QStringLiteral("100=1"), // flow 123456
            QStringLiteral("105=7"),
            QStringLiteral("107=5000"), // a total: 7 and 5000
            QStringLiteral("117=215"),
            QStringLiteral("119=2"), // temperature, flow unit
            QStringLiteral("121=3"),
            QStringLiteral("123=1"), // total unit, temperature unit
            QStringLiteral("49999=0x0102"),
            QStringLiteral("50063=0x0304"),
        }));
        m_link = std::make_unique<TMyTCPModbus>(TToolKind::Varnex);
        m_link->Configure(config(m_slave.port(), 2000));
        QVERIFY(m_link->Open());
        QCOMPARE(m_link->ConnectionState(), TMyTCPModbus::csConnected);
    }

    void cleanupTestCase() { m_link.reset(); }

    // Needs no connection. GetConfiguration must fill in the TCP settings and leave the caller's
    // ComPort alone, which is why 4 is put there first and expected back.
    void configuration()
    {
        TMyTCPModbus link(TToolKind::Varnex);
        QCOMPARE(link.ProtocolKind, uint8_t(pkModbusTcp));
        link.Configure(config(1502, 750));
        TLinkConfig back;
        back.ComPort = 4;
        link.GetConfiguration(back);
        QCOMPARE(back.DeviceAddress, SlaveId);
        QCOMPARE(back.HostAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(back.HostPort, 1502);
        QCOMPARE(back.Timeout, 750);
        QCOMPARE(back.ComPort, 4);
        QCOMPARE(link.GetComPort(), 0);
    }

    void integersAndBlocks()
    {
        int version = 0;
        QVERIFY(m_link->ReadFirmwareVersion(version));
        QCOMPARE(version, 2139);

        // The value lands as 0x5678 in register 2000 and 0x1234 in 2001. retriesAgainstPymodbus
        // reads it again later, so it must not be overwritten in between.
        QVERIFY(m_link->WriteInteger(2000, 0x12345678));
        QByteArray block;
        // The second argument is the highest byte index wanted, the third the number of bytes: 3
        // yields four bytes. With 1 below, only two come back although four are requested.
        QVERIFY(m_link->ReadBlock(block, 3, 4, 2000));
        QCOMPARE(block, hex("56781234"));
        // Never more than asked for.
        QVERIFY(m_link->ReadBlock(block, 1, 4, 2000));
        QCOMPARE(block, hex("5678"));
        int32_t value = 0;
        QVERIFY(m_link->ReadInteger(2000, value));
        QCOMPARE(value, 0x12345678);
        // A negative value checks that the sign survives being split into two words, 0xFFFE and
        // 0xFFFF.
        QVERIFY(m_link->WriteInteger(2002, -2));
        QVERIFY(m_link->ReadInteger(2002, value));
        QCOMPARE(value, -2);

        bool present = false;
        QVERIFY(m_link->ReadMemoryModulePresent(present));
        QVERIFY(present);
    }

    void texts()
    {
        QString text;
        QVERIFY(m_link->ReadText(300, text, 6));
        QCOMPARE(text, QStringLiteral("ABC"));
        // The zero byte comes first, so the text ends before the "A" in the high byte and is
        // empty.
        QVERIFY(m_link->ReadText(310, text, 2));
        QCOMPARE(text, QString());

        QVERIFY(m_link->WriteText(320, QStringLiteral("Hello"), 8));
        QByteArray block;
        QVERIFY(m_link->ReadBlock(block, 7, 8, 320));
        // Each register holds its first character in the low byte, but the block shows the high
        // byte first, so pairs appear swapped: "He" becomes "eH", and the lone "o" follows its
        // zero. The explicit length 8 is needed because the data contains zero bytes.
        QCOMPARE(block, QByteArray("eHll\0o\0\0", 8));
        QVERIFY(m_link->ReadText(320, text, 8));
        QCOMPARE(text, QStringLiteral("Hello"));
        // Only byteLength bytes go out.
        QVERIFY(m_link->WriteText(330, QStringLiteral("ABCDEF"), 4));
        QVERIFY(m_link->ReadText(330, text, 8));
        QCOMPARE(text, QStringLiteral("ABCD"));
    }

    void clockAndCalibration()
    {
        // Field numbers do not follow register order: the raw reads below find field 3 at 2083,
        // field 6 at 2091 and field 0 at 2093.
        QVERIFY(m_link->WriteClockField(3, 0x21));
        QVERIFY(m_link->WriteClockField(6, 0x24));
        QVERIFY(m_link->WriteClockField(0, 1));
        int32_t raw = 0;
        QVERIFY(m_link->ReadInteger(2083, raw));
        QCOMPARE(raw, 0x21);
        QVERIFY(m_link->ReadInteger(2091, raw));
        QCOMPARE(raw, 0x24);
        QVERIFY(m_link->ReadInteger(2093, raw));
        QCOMPARE(raw, 1);
        int value = -1;
        // Set to -1 beforehand so that the 0 expected from the unwritten field 1 must really come
        // from the read. Fields 7 and -1, just outside 0..6, are refused.
        QVERIFY(m_link->ReadClockField(3, value));
        QCOMPARE(value, 0x21);
        QVERIFY(m_link->ReadClockField(1, value));
        QCOMPARE(value, 0);
        QVERIFY(!m_link->ReadClockField(7, value));
        QVERIFY(!m_link->WriteClockField(-1, 0));

        // A pair is two separate values with the same index. For index 2 the point is at 4005 and
        // the measured value at 4011, which the raw reads confirm before the pair is read back.
        QVERIFY(m_link->WriteCalibrationPair(2, 111, 222));
        QVERIFY(m_link->ReadInteger(4005, raw));
        QCOMPARE(raw, 111);
        QVERIFY(m_link->ReadInteger(4011, raw));
        QCOMPARE(raw, 222);
        int32_t point = 0;
        int32_t measured = 0;
        QVERIFY(m_link->ReadCalibrationPair(2, point, measured));
        QCOMPARE(point, 111);
        QCOMPARE(measured, 222);
        QVERIFY(!m_link->ReadCalibrationPoint(0, point));
        QVERIFY(!m_link->WriteCalibrationPoint(4, point));
    }

    void statisticsPages_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        // The page column is written as a sum to show its parts: month * 300 plus an offset within
        // the month. The hours row is 2 * 300 + 3 + 247 = 850. Days 16 and 17 sit on either side
        // of the step to the next page, 1179 and 1180.
        QTest::newRow("five minutes") << 0 << 1 << 2 << 1 + 300 + 8 << 252;
        QTest::newRow("hours") << 1 << 2 << 3 << 600 + 3 + 247 << 240;
        QTest::newRow("days 1..16") << 2 << 3 << 16 << 900 + 279 << 208;
        QTest::newRow("days 17..31") << 2 << 3 << 17 << 900 + 280 << 208;
        QTest::newRow("month") << 3 << 12 << 1 << 3600 + 281 << 22;
    }

    void statisticsPages()
    {
        QFETCH(int, level);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, page);
        QFETCH(int, size);
        QByteArray buffer;
        bool ok = false;
        switch (level) {
        case 0:
            // The second argument is again the highest byte index, one less than the expected
            // size: 251 for 252 bytes. The hour, 5, is fixed and already included in the page
            // number of the table row.
            ok = m_link->ReadFiveMinuteRecords(buffer, 251, month, day, 5);
            break;
        case 1:
            ok = m_link->ReadHourRecords(buffer, 239, month, day);
            break;
        case 2:
            ok = m_link->ReadDayRecords(buffer, 207, month, day);
            break;
        default:
            ok = m_link->ReadMonthRecord(buffer, 21, month);
            break;
        }
        QVERIFY(ok);
        QCOMPARE(buffer.size(), size);
        // These bytes are the preset in register 49999, where the page data begins. Register 50063
        // is 64 registers further on, hence byte 128 below. The 22-byte month record ends before
        // that.
        QCOMPARE(buffer.left(2), hex("0102"));
        // The five-minute page comes in two pieces; the second starts at byte 128.
        if (size > 128)
            QCOMPARE(buffer.mid(128, 2), hex("0304"));
        // The presets are the same for each row, so the data cannot show which page was asked for.
        // The page number the link wrote to 49997 does.
        int32_t selected = 0;
        QVERIFY(m_link->ReadInteger(49997, selected));
        QCOMPARE(selected, page);
    }

    // The same flow registers are read in two ways: LunorOnline returns the raw 123456, while
    // OnlineValues returns it divided by 1000.
    void onlineValues()
    {
        TLunorOnlineValues lunor;
        QVERIFY(LunorOnline::ReadRegisters(*m_link, 2, lunor));
        QCOMPARE(lunor.Flow, 123456);
        QCOMPARE(lunor.Total, 7005.0);
        QCOMPARE(lunor.Temperature, 215);
        QCOMPARE(lunor.FlowUnit, uint8_t(2));
        QCOMPARE(lunor.TotalUnit, uint8_t(3));
        QCOMPARE(lunor.TemperatureUnit, uint8_t(1));
        QCOMPARE(lunor.TotalDecimals, uint8_t(3));
        QVERIFY(LunorOnline::ReadRegisters(*m_link, 5, lunor));
        QCOMPARE(lunor.Total, 0.0);

        // The Varnex block goes through ReadBlock.
        TOnlineValues values;
        QVERIFY(OnlineValues::ReadOnline(*m_link, 2139, values));
        QCOMPARE(values.Flow, 123.456);
        QCOMPARE(values.AuxPlus, 7.0);
    }

    // Exception answers from pymodbus fail every attempt; then the next transaction sends its
    // frame three times, pymodbus answers all three, and the spare answers must not leak into
    // the transaction after it.
    void retriesAgainstPymodbus()
    {
        int32_t value = 0;
        QVERIFY(!m_link->ReadInteger(60000, value));
        QCOMPARE(m_link->RetryCount(), 3);
        // Relies on the value integersAndBlocks wrote to 2000. The different value expected from
        // 1011 afterwards would expose a leftover answer, since Modbus read answers do not name
        // their register.
        QVERIFY(m_link->ReadInteger(2000, value));
        QCOMPARE(value, 0x12345678);
        QCOMPARE(m_link->RetryCount(), 0);
        QVERIFY(m_link->ReadInteger(1011, value));
        QCOMPARE(value, 2139);
        QCOMPARE(m_link->ConnectionState(), TMyTCPModbus::csConnected);
    }

    // Both calls must throw even on a link that was never configured or opened. If one returned
    // normally, QFAIL would end the test.
    void notImplemented()
    {
        TMyTCPModbus link(TToolKind::Varnex);
        QByteArray records;
        const std::function<void()> calls[] = {
            [&] { link.SendInteger(4043, 1); },
            [&] { link.ReadDataloggerBlock(0, records); },
        };
        for (const auto &call : calls) {
            try {
                call();
                QFAIL("no exception");
            } catch (const EToolError &error) {
                QCOMPARE(error.Message(), QStringLiteral("Not implemented!"));
            }
        }
    }

    // The frame counter is never reset, so each expected count includes the earlier ones: 6, then
    // 3 more is 9, then 6 and 3 give 18, and a single frame makes 19.
    void retrySequence()
    {
        FakeGateway gateway;
        gateway.setInt32(10, 4711);
        auto link = openOn(gateway, 50);
        QVERIFY(link);
        int32_t value = 0;

        // Three attempts: the frame once, twice, three times.
        gateway.mode = FakeGateway::Silent;
        QVERIFY(!link->ReadInteger(10, value));
        QCOMPARE(gateway.frames, 6);
        QCOMPARE(link->RetryCount(), 3);

        // One attempt with three frames and Timeout + 600 ms: an answer well after Timeout still counts.
        gateway.mode = FakeGateway::Answer;
        gateway.answerDelayMs = 200;
        // The failed transaction left RetryCount at 3, which makes this one a single attempt. The
        // answer comes after 200 ms, past the 50 ms time-out but within 50 + 600 = 650 ms, and
        // success sets the count back to 0.
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(value, 4711);
        QCOMPARE(gateway.frames, 9);
        QCOMPARE(link->RetryCount(), 0);
        gateway.answerDelayMs = 0;

        // A failed transaction, then a failed single attempt: the link reconnects.
        gateway.mode = FakeGateway::Silent;
        QVERIFY(!link->ReadInteger(10, value));
        QCOMPARE(gateway.frames, 15);
        QCOMPARE(gateway.connections, 1);
        QVERIFY(!link->ReadInteger(10, value));
        QCOMPARE(gateway.frames, 18);
        QCOMPARE(gateway.connections, 2);
        QCOMPARE(link->RetryCount(), 0);
        QCOMPARE(link->ConnectionState(), TMyTCPModbus::csConnected);

        gateway.mode = FakeGateway::Answer;
        // Reconnecting also cleared RetryCount, so this request starts afresh with one frame.
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(gateway.frames, 19);

        // A calibration index outside 1..3 sends nothing.
        int32_t point = 0;
        QVERIFY(!link->ReadCalibrationPoint(4, point));
        QCOMPARE(gateway.frames, 19);
    }

    // The answers to the second and third copy of a resent frame come late: the first good answer is
    // taken at once, and the spare ones, arriving during the next request, are not taken for its
    // answer.
    void lateDuplicateAnswers()
    {
        FakeGateway gateway;
        gateway.setInt32(10, 1111);
        gateway.setInt32(20, 2222);
        auto link = openOn(gateway, 300);
        QVERIFY(link);
        int32_t value = 0;
        // This failure is only preparation: with RetryCount at 3, the next request sends its frame
        // three times.
        gateway.mode = FakeGateway::Silent;
        QVERIFY(!link->ReadInteger(30, value));
        QCOMPARE(link->RetryCount(), 3);

        // Reconfiguring keeps RetryCount. The long time-out leaves room for the delayed answers
        // without another attempt adding frames.
        link->Configure(config(gateway.port(), 8000));
        gateway.mode = FakeGateway::Answer;
        gateway.repeatDelayMs = 500;
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(value, 1111);
        QCOMPARE(gateway.frames, 9);
        QCOMPARE(gateway.answersSent, 1); // the copies' answers are still to come

        // Register 10's spare answers look like an answer to register 20's request.
        gateway.answerDelayMs = 1000;
        // The spare answers are due 500 ms after the copies arrived, while this request's own
        // answer takes 1000 ms, so they come first. Taking one would give 1111. The 4 answers are
        // one used, two spare and this one.
        QVERIFY(link->ReadInteger(20, value));
        QCOMPARE(gateway.answersSent, 4);
        QCOMPARE(value, 2222);
    }

    // A gateway that dropped the idle connection: the next request connects again at once and
    // succeeds without a failed transaction.
    void idleDropReconnectsAtOnce()
    {
        FakeGateway gateway;
        gateway.setInt32(10, 4711);
        auto link = openOn(gateway, 1000);
        QVERIFY(link);
        gateway.dropClients();
        // The macro runs the event loop while it polls, which lets the link's socket notice the
        // disconnect. Only then does the next read start from a closed connection.
        QTRY_COMPARE(link->ConnectionState(), TMyTCPModbus::csDisconnected);
        int32_t value = 0;
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(value, 4711);
        QCOMPARE(gateway.connections, 2);
        QCOMPARE(gateway.frames, 1);
    }

    void splitAnswer()
    {
        FakeGateway gateway;
        gateway.setInt32(10, -123456);
        gateway.mode = FakeGateway::Split;
        auto link = openOn(gateway, 5000);
        QVERIFY(link);
        int32_t value = 0;
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(value, -123456);
        // One frame shows that the link kept collecting the pieces instead of treating the first
        // three bytes as a failed answer and sending again.
        QCOMPARE(gateway.frames, 1);
    }

    void exceptionAnswerEndsAttemptAtOnce()
    {
        FakeGateway gateway;
        gateway.mode = FakeGateway::Exception;
        // Long enough that waiting out even one attempt would break the elapsed check below. The 6
        // frames are the usual 1 + 2 + 3.
        const int timeout = 20000;
        auto link = openOn(gateway, timeout);
        QVERIFY(link);
        QElapsedTimer elapsed;
        elapsed.start();
        int32_t value = 0;
        QVERIFY(!link->ReadInteger(10, value));
        // Three attempts, none of which waited for its time-out.
        QVERIFY(elapsed.elapsed() < timeout);
        QCOMPARE(gateway.frames, 6);
        QCOMPARE(link->RetryCount(), 3);
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            // Listening briefly obtains a port number from the system; leaving the block closes
            // the server again, so nothing of the test's own is listening when the link tries that
            // port.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        TMyTCPModbus link(TToolKind::Varnex);
        link.Configure(config(port, 100));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!link.Open());
        QVERIFY(elapsed.elapsed() < 5000);
        QCOMPARE(link.ConnectionState(), TMyTCPModbus::csDisconnected);
        // Nothing is sent on a link that is not open.
        int32_t value = 0;
        QVERIFY(!link.ReadInteger(10, value));
    }

    void peerDropsMidRequest()
    {
        FakeGateway gateway;
        gateway.setInt32(10, 99);
        gateway.mode = FakeGateway::Drop;
        const int timeout = 20000;
        auto link = openOn(gateway, timeout);
        QVERIFY(link);
        QElapsedTimer elapsed;
        elapsed.start();
        int32_t value = 0;
        QVERIFY(!link->ReadInteger(10, value));
        QVERIFY(elapsed.elapsed() < timeout);
        QCOMPARE(link->ConnectionState(), TMyTCPModbus::csDisconnected);
        // Each attempt after a drop connected again.
        QCOMPARE(gateway.connections, 3);

        // The next request connects again and works.
        gateway.mode = FakeGateway::Answer;
        QVERIFY(link->ReadInteger(10, value));
        QCOMPARE(gateway.connections, 4);
        QCOMPARE(value, 99);
    }

    void closeAndReopen()
    {
        FakeGateway gateway;
        auto link = openOn(gateway, 1000);
        QVERIFY(link);
        // Opening a link that is already open succeeds and keeps the existing connection.
        QVERIFY(link->Open());
        QCOMPARE(gateway.connections, 1);
        link->Close();
        QCOMPARE(link->ConnectionState(), TMyTCPModbus::csDisconnected);
        QVERIFY(link->Open());
        // Open can succeed before the gateway's accept has run, because the system completes the
        // connection first. The count is therefore polled.
        QTRY_COMPARE(gateway.connections, 2);
    }
};

// Supplies a main with a QCoreApplication, enough for sockets and timers without a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(tst_MyTCPModbus)
#include "tst_MyTCPModbus.moc"
