/*
 * Runs the serial link over a real pseudo-terminal pair and checks both the bytes it sends and the
 * values it decodes. initTestCase starts the pty pair and the meter's thread and enters the device
 * under ComPorts key 1 of each tool's ini. A test then loads replies with script(), opens a fresh
 * link, runs an operation and compares received() with the expected request bytes. The meter is
 * shared by the tests, so script() has to come before the operation: it clears the record of
 * earlier traffic. Frames are written out in hex, so the expected values do not depend on the
 * link's own encoding.
 */
#include "link/MyCommPort.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "support/PtyPair.h"
#include "support/SerialLink.h"
#include "support/TempDataHome.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

using TOperation = std::function<bool(TMyCommPort &)>;
using TRaising = std::function<void(TMyCommPort &)>;
// Lets the function types travel through the QVariant cells of the QTest data tables; addColumn
// and QFETCH need it.
Q_DECLARE_METATYPE(TOperation)
Q_DECLARE_METATYPE(TRaising)
Q_DECLARE_METATYPE(TToolKind)

namespace {
constexpr int Serial = 1234567; // 0x0012D687
constexpr int Short = 100;      // ms: the link's time-out where the meter keeps silent
constexpr int Normal = 1000;    // ms: the link's time-out where the meter answers

// The spaces only group a frame into its fields: serial number, length, command, a zero byte, 1
// for read or 2 for write, three address bytes, data, four-byte sum.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Twenty 0xFF bytes, expected after a failed read attempt. The scripted meter records them but
// does not take them for part of a request.
QByteArray resync()
{
    return QByteArray(20, char(0xFF));
}

// An answer of meter 1234567 with its data and the sum of the data, for data too long to write out.
QByteArray answer(uint8_t command, uint32_t address, const QByteArray &data)
{
    QByteArray frame = hex("0012D687");
    // The length has one byte, so the data may have at most 255 bytes; the longest page used here
    // has 252 (0xFC).
    frame += char(data.size());
    frame += char(command);
    frame += char(0);
    frame += char(1);
    // The address takes three bytes, high byte first: 0x026A00 becomes 02 6A 00.
    frame += char(address >> 16);
    frame += char(address >> 8);
    frame += char(address);
    frame += data;
    // The sum covers the data alone, not the header.
    uint32_t sum = 0;
    // The cast matters where char is signed: 0xFF must add 255, not subtract 1.
    for (const char c : data)
        sum += uint8_t(c);
    // High byte first: a sum of 0x1E0 is sent as 00 00 01 E0.
    for (const int shift : {24, 16, 8, 0})
        frame += char(sum >> shift);
    return frame;
}

// The meter's end of the pty pair, on its own thread because the link blocks the test's thread
// while it waits: each complete request is answered with the next scripted reply (an empty reply
// is silence). Every byte that arrives is kept, 0xFF runs of a resync included.
class ScriptedMeter
{
public:
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here even when a test run stops early.
    ~ScriptedMeter() { stop(); }

    bool start(const QString &device)
    {
        // O_NOCTTY keeps the pty from becoming the process's controlling terminal; with O_NONBLOCK
        // a read without data returns at once instead of holding up the thread.
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        // Cleared before the thread starts, or run() could see the flag of an earlier stop() and
        // leave immediately.
        m_stop = false;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // The order is flag, join, close: the descriptor may only be closed once the thread can no
    // longer poll it. A second call finds no joinable thread and m_fd at -1, so it does nothing.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Swaps the replies and empties both byte buffers under one lock, so the thread never sees new
    // replies beside old bytes. Bytes it reads after this call count towards the new script.
    void script(const QList<QByteArray> &replies)
    {
        const std::lock_guard lock(m_mutex);
        m_replies.assign(replies.begin(), replies.end());
        m_received.clear();
        m_pending.clear();
    }

    // Returns a snapshot. The bytes arrive on another thread, so a test that has not yet had an
    // answer must poll this with QTRY_COMPARE rather than look once.
    QByteArray received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms limit lets the loop notice m_stop while the line is quiet. Time-outs,
            // errors and a hang-up without data all just go round again.
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char bytes[512];
            const ssize_t count = ::read(m_fd, bytes, sizeof bytes);
            if (count <= 0)
                continue;
            // Held until the replies are written as well, because answerRequests() uses m_pending
            // and m_replies without locking.
            const std::lock_guard lock(m_mutex);
            m_received.append(bytes, count);
            m_pending.append(bytes, count);
            answerRequests();
        }
    }

    // The caller must hold m_mutex. One read may bring several requests or only part of one, so
    // this loops over the complete ones and leaves the rest in m_pending for the next read.
    void answerRequests()
    {
        for (;;) {
            // Skips resync bytes ahead of a request. This works because a request starts with the
            // high byte of the serial number, 00 for 0012D687; a serial number starting with FF
            // would be eaten too.
            while (!m_pending.isEmpty() && uint8_t(m_pending[0]) == 0xFF)
                m_pending.remove(0, 1);
            // The header is 11 bytes: 4 serial number, 1 length, 1 command, 2 more, 3 address. The
            // length and the read or write mark cannot be looked at before it is complete.
            if (m_pending.size() < 11)
                return;
            // A write carries its data and their sum; a read is the bare header.
            const qsizetype length = m_pending[7] == 2 ? 11 + uint8_t(m_pending[4]) + 4 : 11;
            // A write of four data bytes needs 11 + 4 + 4 = 19 bytes. Nothing is removed until
            // they are all there.
            if (m_pending.size() < length)
                return;
            // The request is removed before the replies are looked at, so one without a scripted
            // reply is used up as well and meets silence.
            m_pending.remove(0, length);
            if (m_replies.empty())
                continue;
            const QByteArray reply = m_replies.front();
            m_replies.pop_front();
            // An empty entry still takes its turn: after {}, {}, {}, X the first three requests
            // get nothing and the fourth gets X.
            if (!reply.isEmpty() && ::write(m_fd, reply.constData(), size_t(reply.size())) != reply.size())
                qWarning("the scripted meter could not answer");
        }
    }

    // -1 stands for no open descriptor. The field needs no lock: it is set before the thread
    // starts and closed after the join.
    int m_fd = -1;
    std::thread m_thread;
    // Atomic because the test's thread writes it while run() reads it without the mutex.
    std::atomic<bool> m_stop{false};
    // Guards m_received, m_pending and m_replies; mutable so that the const received() can lock
    // it.
    mutable std::mutex m_mutex;
    QByteArray m_received;
    QByteArray m_pending;
    std::deque<QByteArray> m_replies;
};
} // namespace

// The proprietary serial link on a real pty, against a scripted meter that answers with frames
// written out by hand.
class tst_MyCommPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void configuration();
    void exchanges_data();
    void exchanges();
    void recoversAfterBadAnswer_data();
    void recoversAfterBadAnswer();
    void silenceFailsAfterThreeAttempts();
    void firmwareVersion_data();
    void firmwareVersion();
    void statisticsPages_data();
    void statisticsPages();
    void streamedOnlineValues_data();
    void streamedOnlineValues();
    void closedPortSendsNothing();
    void refusedOperations_data();
    void refusedOperations();

private:
    // Gives a new link for meter Serial, or nullptr when it could not be opened, so callers check
    // the result before using it.
    std::unique_ptr<TMyCommPort> openLink(int timeout, TToolKind tool = TToolKind::Lunor);

    TempDataHome m_home;
    PtyPair m_pty;
    // Declared after m_pty and so destroyed before it: the thread is joined and its descriptor
    // closed while the pty pair still exists.
    ScriptedMeter m_meter;
};

void tst_MyCommPort::initTestCase()
{
    QVERIFY(m_pty.start());
    QVERIFY(m_meter.start(m_pty.deviceB()));
    for (const TToolKind tool : {TToolKind::Varnex, TToolKind::Korvel, TToolKind::Lunor}) {
        // An ini file for every tool kind, since refusedOperations opens links for all three.
        // ComPort 1 then leads to the pty.
        IniFile ini(Places::ToolIni(tool));
        QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"), m_pty.deviceA()));
    }
}

void tst_MyCommPort::cleanupTestCase()
{
    m_meter.stop();
}

std::unique_ptr<TMyCommPort> tst_MyCommPort::openLink(int timeout, TToolKind tool)
{
    auto link = std::make_unique<TMyCommPort>(tool);
    if (!OpenSerialLink(*link, Serial, timeout))
        return nullptr;
    return link;
}

// A round trip through Configure and GetConfiguration. The port is never opened, so no device has
// to exist for number 4.
void tst_MyCommPort::configuration()
{
    TMyCommPort link(TToolKind::Varnex);
    QCOMPARE(link.ProtocolKind, uint8_t(pkLunorSerial));
    TLinkConfig config;
    config.ComPort = 4;
    config.DeviceAddress = 7654321;
    config.Speed = 12;
    config.DataBits = 2;
    config.StopBits = 2;
    config.Parity = 2;
    config.RtsControl = 2;
    config.EnableDTR = true;
    config.Timeout = 2500;
    config.HostAddress = QStringLiteral("10.0.0.1");
    config.HostPort = 502;
    link.Configure(config);
    TLinkConfig back;
    back.HostAddress = QStringLiteral("untouched");
    back.HostPort = 1;
    link.GetConfiguration(back);
    QCOMPARE(link.GetComPort(), 4);
    QCOMPARE(back.ComPort, 4);
    QCOMPARE(back.DeviceAddress, 7654321);
    QCOMPARE(back.Speed, uint8_t(12));
    QCOMPARE(back.DataBits, uint8_t(2));
    QCOMPARE(back.StopBits, uint8_t(2));
    QCOMPARE(back.Parity, uint8_t(2));
    QCOMPARE(back.RtsControl, uint8_t(2));
    QVERIFY(back.EnableDTR);
    QCOMPARE(back.Timeout, 2500);
    QCOMPARE(back.HostAddress, QStringLiteral("untouched"));
    QCOMPARE(back.HostPort, 1);
}

// Each row gives an operation that returns true on the right result, the meter's reply and the
// exact bytes the link must send. An empty reply means the operation must not wait.
void tst_MyCommPort::exchanges_data()
{
    QTest::addColumn<TOperation>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("request");
    // Address 140 is 0x8C and the value 0x102 is 258. The request has length 00, the answer 04;
    // the sum is 1 + 2 = 3.
    QTest::newRow("read integer: big-endian value") << TOperation([](TMyCommPort &link) {
        int32_t value = 0;
        return link.ReadInteger(140, value) && value == 258;
    }) << hex("0012D687 04 03 00 01 00008C 00000102 00000003")
                                                    << hex("0012D687 00 03 00 01 00008C");
    // The reply to a write repeats the whole request. The sum is 1 + 2 + 3 + 4 = 0x0A.
    QTest::newRow("write integer") << TOperation([](TMyCommPort &link) {
        return link.WriteInteger(258, 0x01020304);
    }) << hex("0012D687 04 03 00 02 000102 01020304 0000000A")
                                   << hex("0012D687 04 03 00 02 000102 01020304 0000000A");
    QTest::newRow("write clock field: the low byte of the value")
        << TOperation([](TMyCommPort &link) { return link.WriteClockField(3, 0x117); })
        << hex("0012D687 01 05 00 02 000003 17 00000017") << hex("0012D687 01 05 00 02 000003 17 00000017");
    QTest::newRow("read clock field") << TOperation([](TMyCommPort &link) {
        int value = 0;
        return link.ReadClockField(4, value) && value == 0x1F;
    }) << hex("0012D687 01 05 00 01 000004 1F 0000001F")
                                      << hex("0012D687 00 05 00 01 000004");
    // 1000 is 0x3E8 and 1010 is 0x3F2; the sum is 03 + E8 + 03 + F2 = 0x1E0. Both values go out in
    // a single frame of eight data bytes.
    QTest::newRow("calibration pair 2 at address 5")
        << TOperation([](TMyCommPort &link) { return link.WriteCalibrationPair(2, 1000, 1010); })
        << hex("0012D687 08 07 00 02 000005 000003E8 000003F2 000001E0")
        << hex("0012D687 08 07 00 02 000005 000003E8 000003F2 000001E0");
    QTest::newRow("memory module present") << TOperation([](TMyCommPort &link) {
        bool present = false;
        return link.ReadMemoryModulePresent(present) && present;
    }) << hex("0012D687 01 01 00 01 000000 01 00000001")
                                           << hex("0012D687 01 01 00 01 000000");
    // Address 4043 is 0xFCB. The operation succeeds as soon as the request is sent.
    QTest::newRow("restart: sent, nothing awaited")
        << TOperation([](TMyCommPort &link) { return link.SendInteger(4043, 0x01010101); }) << QByteArray()
        << hex("0012D687 04 03 00 02 000FCB 01010101 00000004");
    // Marked 01 like a read and without data, so the scripted meter takes it as a bare 11-byte
    // header.
    QTest::newRow("select total kind: 11 bytes, nothing awaited")
        << TOperation([](TMyCommPort &link) { return link.SelectTotalKind(1); }) << QByteArray()
        << hex("0012D687 00 09 00 01 000001");
}

void tst_MyCommPort::exchanges()
{
    QFETCH(TOperation, operation);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, request);
    m_meter.script({reply});
    // The silent rows would wait this long if they waited at all.
    auto link = openLink(reply.isEmpty() ? 60000 : Normal);
    QVERIFY(link);
    QVERIFY(operation(*link));
    // The link must be free for the next operation, whether or not an answer was awaited.
    QVERIFY(!link->InOperation());
    // Polled, because an operation that awaits nothing can return before the meter's thread has
    // read the bytes. Hex text makes a mismatch readable.
    QTRY_COMPARE(m_meter.received().toHex(' '), request.toHex(' '));
}

void tst_MyCommPort::recoversAfterBadAnswer_data()
{
    QTest::addColumn<QByteArray>("bad");
    // The data add up to 3 but the frame says 4.
    QTest::newRow("checksum") << hex("0012D687 04 03 00 01 00008C 00000102 00000004");
    // The sum is right, so the serial number, one higher than the link's, is the only ground for
    // rejecting it.
    QTest::newRow("another meter") << hex("0012D688 04 03 00 01 00008C 00000102 00000003");
    // Ends after two of the four announced data bytes and has no sum, so the frame never becomes
    // complete.
    QTest::newRow("cut short") << hex("0012D687 04 03 00 01 00008C 0000");
}

void tst_MyCommPort::recoversAfterBadAnswer()
{
    QFETCH(QByteArray, bad);
    const QByteArray request = hex("0012D687 00 03 00 01 00008C");
    // The good answer carries 7, while the bad frames carry 258 or a part of it; a bad frame taken
    // as valid would show in the value.
    m_meter.script({bad, hex("0012D687 04 03 00 01 00008C 00000007 00000007")});
    auto link = openLink(Normal);
    QVERIFY(link);
    int32_t value = 0;
    QVERIFY(link->ReadInteger(140, value));
    QCOMPARE(value, 7);
    // One failed attempt means one resync. None follows the good answer.
    QTRY_COMPARE(m_meter.received().toHex(' '), (request + resync() + request).toHex(' '));
}

void tst_MyCommPort::silenceFailsAfterThreeAttempts()
{
    const QByteArray request = hex("0012D687 00 03 00 01 00008C");
    m_meter.script({});
    auto link = openLink(Short);
    QVERIFY(link);
    QElapsedTimer elapsed;
    // Started after the link is open, so only the read is measured.
    elapsed.start();
    int32_t value = 0;
    QVERIFY(!link->ReadInteger(140, value));
    // Three short time-outs, not the tool's default of one second each.
    QVERIFY2(elapsed.elapsed() < 3 * TMeterFacts::Of(TToolKind::Lunor).DefaultTimeoutMs,
             qPrintable(QString::number(elapsed.elapsed())));
    // The last failed attempt is followed by a resync too: 3 x (11 + 20) = 93 bytes.
    QTRY_COMPARE(m_meter.received().toHex(' '), (request + resync()).repeated(3).toHex(' '));
}

// The version is asked for with command 11 first and, after three silent attempts, read from
// address 140. The last column holds all bytes sent along the way.
void tst_MyCommPort::firmwareVersion_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("requests");
    const QByteArray command11 = hex("0012D687 00 0B 00 01 000000");
    const QByteArray at140 = hex("0012D687 00 03 00 01 00008C");
    QTest::newRow("command 11") << QList<QByteArray>{hex("0012D687 04 0B 00 01 000000 0000006B 0000006B")}
                                << true << 107 << command11;
    // The three empty replies use up the command 11 attempts, between which no resync is sent; the
    // fourth answers the read with 0x69 = 105.
    QTest::newRow("firmware 105 through address 140")
        << QList<QByteArray>{{}, {}, {}, hex("0012D687 04 03 00 01 00008C 00000069 00000069")} << true << 105
        << command11.repeated(3) + at140;
    // 0x6A is 106: a well-formed answer, but not one this way of asking accepts as a version.
    QTest::newRow("address 140 holds something else")
        << QList<QByteArray>{{}, {}, {}, hex("0012D687 04 03 00 01 00008C 0000006A 0000006A")} << false << 0
        << command11.repeated(3) + at140;
    // Both ways fail: three bare command 11 requests, three reads each with its resync, then one
    // more resync, 33 + 93 + 20 = 146 bytes.
    QTest::newRow("no answer at all") << QList<QByteArray>{} << false << 0
                                      << command11.repeated(3) + (at140 + resync()).repeated(3) + resync();
}

void tst_MyCommPort::firmwareVersion()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, found);
    QFETCH(int, version);
    QFETCH(QByteArray, requests);
    m_meter.script(replies);
    auto link = openLink(Short);
    QVERIFY(link);
    // Starts at 0, and rows without a version expect it to hold 0 afterwards.
    int read = 0;
    QCOMPARE(link->ReadFirmwareVersion(read), found);
    QCOMPARE(read, version);
    QTRY_COMPARE(m_meter.received().toHex(' '), requests.toHex(' '));
}

void tst_MyCommPort::statisticsPages_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<QByteArray>("request");
    // Page x 512 as the byte address, the page's byte count in the length byte.
    QTest::newRow("five minutes: January 2, hours 3..5, page 309")
        << "five minutes" << 1 << 2 << 5 << 251 << hex("0012D687 FC 01 00 01 026A00");
    // 2 x 300 + 247 + 3 = 850, and 850 x 512 = 0x6A400. The length F0 is 240 bytes, index 0..239.
    QTest::newRow("hours: February 3, page 850")
        << "hours" << 2 << 3 << 0 << 239 << hex("0012D687 F0 01 00 01 06A400");
    QTest::newRow("days 1..16: December, page 3879")
        << "days" << 12 << 10 << 0 << 207 << hex("0012D687 D0 01 00 01 1E4E00");
    // The second half of a month has its own page, 3 x 300 + 280 = 1180. It holds 0xC3 = 195
    // bytes, so bytes 195..207 of the buffer must be zero.
    QTest::newRow("days 17..31: March 20, page 1180")
        << "days" << 3 << 20 << 0 << 207 << hex("0012D687 C3 01 00 01 093800");
    // 0x15 = 21 bytes against a last index of 21, so the buffer has one byte more than the page.
    QTest::newRow("month: July, page 2381")
        << "month" << 7 << 0 << 0 << 21 << hex("0012D687 15 01 00 01 129A00");
}

void tst_MyCommPort::statisticsPages()
{
    QFETCH(QString, level);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, lastIndex);
    QFETCH(QByteArray, request);
    // The reply is built from the expected request: its length byte sets the page size and its
    // last three bytes the address.
    const int count = uint8_t(request[4]);
    const uint32_t address = uint8_t(request[8]) << 16 | uint8_t(request[9]) << 8 | uint8_t(request[10]);
    QByteArray page;
    // Steps of 7 do not repeat within 256 bytes, so a shifted or doubled part of the page shows
    // up.
    for (int i = 0; i < count; ++i)
        page += char(i * 7 + 1);
    m_meter.script({answer(1, address, page)});
    auto link = openLink(Normal);
    QVERIFY(link);
    // Old content that must be gone after the read.
    QByteArray buffer("stale");
    bool ok = false;
    if (level == QLatin1String("five minutes"))
        ok = link->ReadFiveMinuteRecords(buffer, lastIndex, month, day, hour);
    else if (level == QLatin1String("hours"))
        ok = link->ReadHourRecords(buffer, lastIndex, month, day);
    else if (level == QLatin1String("days"))
        ok = link->ReadDayRecords(buffer, lastIndex, month, day);
    else
        ok = link->ReadMonthRecord(buffer, lastIndex, month);
    QVERIFY(ok);
    // The caller's buffer has lastIndex + 1 bytes; what the page does not fill stays zero.
    QCOMPARE(buffer.size(), lastIndex + 1);
    QCOMPARE(buffer.left(count).toHex(' '), page.left(lastIndex + 1).toHex(' '));
    // For days 17..31 this compares 208 - 195 = 13 zero bytes; where the page fills the buffer
    // both sides are empty.
    QCOMPARE(buffer.mid(count), QByteArray(std::max(0, lastIndex + 1 - count), '\0'));
    QTRY_COMPARE(m_meter.received().toHex(' '), request.toHex(' '));
}

void tst_MyCommPort::streamedOnlineValues_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("flow");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("totalDecimals");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("totalUnit");
    // 13 data bytes: flow FFFFFB2E = -1234, total 00BC614E = 12345678, temperature D7 = 215. The
    // single byte 5D yields both the 6 decimals and unit 3.
    QTest::newRow("firmware 105") << 105
                                  << hex("0012D687 0D 09 00 01 000002 FFFFFB2E 00BC614E 000000D7 5D 000005C6")
                                  << -1234 << 12345678.0 << 6 << 215 << 3;
    // 14 data bytes: the decimals have a byte of their own (03) ahead of the temperature FFFFFFCC
    // = -52, and A2 yields unit 4. The firmware number passed in decides which layout is used.
    QTest::newRow("firmware 107")
        << 107 << hex("0012D687 0E 09 00 01 000002 FFFFFB2E 00BC614E 03 FFFFFFCC A2 00000900") << -1234
        << 12345678.0 << 3 << -52 << 4;
}

void tst_MyCommPort::streamedOnlineValues()
{
    QFETCH(int, firmware);
    QFETCH(QByteArray, stream);
    // The meter answers the selection with a frame of its stream.
    m_meter.script({stream});
    auto link = openLink(Normal);
    QVERIFY(link);
    QVERIFY(link->SelectTotalKind(1));
    QTRY_COMPARE(m_meter.received().toHex(' '), hex("0012D687 00 09 00 01 000001").toHex(' '));
    // Starts as the kind that was selected; the frame's address field 000002 must replace it.
    int kind = 1;
    TLunorOnlineValues values;
    QVERIFY(link->ReadLunorOnlineValues(firmware, kind, values));
    // The meter reports the kind it streams.
    QCOMPARE(kind, 2);
    QTEST(int(values.Flow), "flow");
    QTEST(values.Total, "total");
    QTEST(int(values.TotalDecimals), "totalDecimals");
    QTEST(int(values.Temperature), "temperature");
    QTEST(int(values.TotalUnit), "totalUnit");
    // Nothing more is sent to read the stream.
    QCOMPARE(m_meter.received().toHex(' '), hex("0012D687 00 09 00 01 000001").toHex(' '));
    // The next frame of the stream does not come: the read fails within the time-out.
    QVERIFY(!link->ReadLunorOnlineValues(firmware, kind, values));
}

// Operations on a link that was configured but not opened must fail without opening the port or
// sending bytes.
void tst_MyCommPort::closedPortSendsNothing()
{
    // Scripted before the failing calls: a request sent by one of them would use up this answer
    // and show in the record.
    m_meter.script({hex("0012D687 04 03 00 01 00008C 00000102 00000003")});
    TMyCommPort link(TToolKind::Lunor);
    TLinkConfig config;
    config.ComPort = 1;
    config.DeviceAddress = Serial;
    config.Timeout = Normal; // a closed port fails at once; the meter answers after the open
    link.Configure(config);
    int32_t value = 0;
    int version = 0;
    QVERIFY(!link.ReadInteger(140, value));
    QVERIFY(!link.ReadFirmwareVersion(version));
    QVERIFY(!link.WriteInteger(140, 1));
    QVERIFY(!link.SelectTotalKind(1));
    // Had the link opened the port behind the caller's back, the request would be here by now.
    QVERIFY(link.Open());
    QVERIFY(link.ReadInteger(140, value));
    QCOMPARE(value, 258);
    // No polling needed: the answer has arrived, so the meter has already recorded the request.
    // Exactly one request means the four earlier calls sent nothing.
    QCOMPARE(m_meter.received().toHex(' '), hex("0012D687 00 03 00 01 00008C").toHex(' '));
}

// Each row names the tool as well, because a refusal can depend on it.
void tst_MyCommPort::refusedOperations_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<TRaising>("operation");
    QTest::addColumn<QString>("message");
    QTest::newRow("read text") << TToolKind::Lunor << TRaising([](TMyCommPort &link) {
        QString text;
        link.ReadText(10, text, 8);
    }) << "Not implemented for COM port!";
    QTest::newRow("write text") << TToolKind::Varnex << TRaising([](TMyCommPort &link) {
        link.WriteText(10, QStringLiteral("AB"), 8);
    }) << "Not implemented for COM port!";
    QTest::newRow("read calibration point") << TToolKind::Lunor << TRaising([](TMyCommPort &link) {
        int32_t value = 0;
        link.ReadCalibrationPoint(1, value);
    }) << "Function disabled!";
    QTest::newRow("read calibration pair") << TToolKind::Varnex << TRaising([](TMyCommPort &link) {
        int32_t value = 0;
        int32_t measured = 0;
        link.ReadCalibrationPair(1, value, measured);
    }) << "Function disabled!";
    // The same call goes through for Lunor in exchanges(); for Korvel it is refused.
    QTest::newRow("Korvel restart") << TToolKind::Korvel
                                    << TRaising([](TMyCommPort &link) { link.SendInteger(4043, 0x01010101); })
                                    << "Not implemented!";
    QTest::newRow("datalogger") << TToolKind::Varnex << TRaising([](TMyCommPort &link) {
        QByteArray block;
        link.ReadDataloggerBlock(0, block);
    }) << "Not implemented!";
}

void tst_MyCommPort::refusedOperations()
{
    QFETCH(TToolKind, tool);
    QFETCH(TRaising, operation);
    QFETCH(QString, message);
    m_meter.script({});
    auto link = openLink(Short, tool);
    QVERIFY(link);
    // Caught by hand because the message is compared, not just the type of the exception.
    try {
        operation(*link);
        QFAIL("no exception");
    } catch (const EToolError &e) {
        QCOMPARE(e.Message(), message);
    }
    // The refusal has to come before anything is written to the port.
    QVERIFY(m_meter.received().isEmpty());
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_MyCommPort)
#include "tst_MyCommPort.moc"
