// The meter simulator as a Lunor meter of the proprietary protocol: hand-written request frames on
// the line and the answers expected byte for byte.
//
// Frames (big-endian): serial number (4), length, command, 0, direction (1 read, 2 write), address
// (3), then for writes and every answer the data and the 32-bit sum of the data bytes. The meter
// answers to 7654321 = 00 74 cb b1 here.

#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QtEndian>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int answerTimeoutMs = 5000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The link's end of the pty, raw, as the tool's link opens it.
class Line
{
public:
    ~Line()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    bool open(const QString &device)
    {
        m_descriptor = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios settings{};
        if (m_descriptor < 0 || tcgetattr(m_descriptor, &settings) < 0)
            return false;
        cfmakeraw(&settings);
        return tcsetattr(m_descriptor, TCSANOW, &settings) == 0;
    }

    void send(const QByteArray &bytes) { QCOMPARE(::write(m_descriptor, bytes.constData(), bytes.size()), bytes.size()); }

    // Up to count bytes, as many as arrive before the time-out.
    QByteArray receive(int count, int timeoutMs = answerTimeoutMs)
    {
        QByteArray bytes;
        const QDeadlineTimer deadline(timeoutMs);
        while (bytes.size() < count && !deadline.hasExpired()) {
            pollfd fd{m_descriptor, POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(m_descriptor, chunk, size_t(qMin<qsizetype>(count - bytes.size(), 512)));
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }

    QByteArray exchange(const QByteArray &request, int count)
    {
        send(request);
        return receive(count);
    }

private:
    int m_descriptor = -1;
};

// Read UNIT_NO (byte address 0) and its answer: the serial number.
const QByteArray readUnitNo = hex("0074cbb1 00 03 00 01 000000");
const QByteArray unitNoAnswer = hex("0074cbb1 04 03 00 01 000000 0074cbb1 000001f0");

// The first bytes after a request that the meter leaves unanswered answer the next request.
void verifySilence(Line &line, const QByteArray &request)
{
    line.send(request);
    QCOMPARE(line.exchange(readUnitNo, int(unitNoAnswer.size())), unitNoAnswer);
}

uint32_t dataSum(const QByteArray &data)
{
    uint32_t sum = 0;
    for (const char byte : data)
        sum += uint8_t(byte);
    return sum;
}

#define START(sim, line, ...)                                                                                \
    sim.setArguments(QStringList{"--serial-number", "7654321"} + QStringList(__VA_ARGS__));                \
    QVERIFY(sim.startSerial());                                                                              \
    QVERIFY(line.open(sim.linkDevice()))
} // namespace

class tst_LunorSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void answers_data();
    void answers();
    void writeThenRead();
    void statistics_data();
    void statistics();
    void clockWrites();
    void calibration();
    void onlineStream_data();
    void onlineStream();
    void faults_data();
    void faults();
    void streamedFrameFault();
};

void tst_LunorSimulator::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::newRow("no TCP") << QStringList{"--tcp", "0"} << "--device or --pty only";
    QTest::newRow("serial number") << QStringList{"--device", "/dev/null", "--serial-number", "x"}
                                   << "--serial-number takes";
    QTest::newRow("unknown key") << QStringList{"--device", "/dev/null", "--password", "NO_SUCH_KEY=1"}
                                 << "no parameter";
}

void tst_LunorSimulator::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QProcess process;
    process.start(QStringLiteral(FLOW_SIMULATOR_PATH), QStringList{"--meter", "lunor"} + arguments);
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), 2);
    const QString text = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
}

void tst_LunorSimulator::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // empty: silence
    QTest::addColumn<bool>("taken");        // a request of this meter, answered or not

    QTest::newRow("read UNIT_NO") << QStringList() << readUnitNo << unitNoAnswer << true;
    QTest::newRow("read PASSWORD_SERVICE") << QStringList() << hex("0074cbb1 00 03 00 01 000008")
                                           << hex("0074cbb1 04 03 00 01 000008 000008ae 000000b6") << true;
    QTest::newRow("firmware 106 by command 11") << QStringList() << hex("0074cbb1 00 0b 00 01 000000")
                                                << hex("0074cbb1 04 0b 00 01 000000 0000006a 0000006a") << true;
    QTest::newRow("firmware 105 knows no command 11")
        << QStringList{"--firmware", "105"} << hex("0074cbb1 00 0b 00 01 000000") << QByteArray() << true;
    QTest::newRow("firmware 105 at address 140") << QStringList{"--firmware", "105"}
                                                 << hex("0074cbb1 00 03 00 01 00008c")
                                                 << hex("0074cbb1 04 03 00 01 00008c 00000069 00000069") << true;
    QTest::newRow("another meter's serial number")
        << QStringList() << hex("0012d687 00 03 00 01 000000") << QByteArray() << false;
    QTest::newRow("bad checksum") << QStringList() << hex("0074cbb1 04 03 00 02 000014 00000003 00000004")
                                  << QByteArray() << false;
    QTest::newRow("unknown command") << QStringList() << hex("0074cbb1 00 04 00 01 000000") << QByteArray() << false;
    QTest::newRow("read with data length") << QStringList() << hex("0074cbb1 04 03 00 01 000000")
                                           << QByteArray() << true;
    QTest::newRow("clock: RTC present") << QStringList() << hex("0074cbb1 00 05 00 01 000000")
                                        << hex("0074cbb1 01 05 00 01 000000 01 00000001") << true;
    QTest::newRow("clock: month") << QStringList() << hex("0074cbb1 00 05 00 01 000005")
                                  << hex("0074cbb1 01 05 00 01 000005 06 00000006") << true;
    QTest::newRow("clock: year") << QStringList() << hex("0074cbb1 00 05 00 01 000006")
                                 << hex("0074cbb1 01 05 00 01 000006 18 00000018") << true;
    QTest::newRow("clock: no field 7") << QStringList() << hex("0074cbb1 00 05 00 01 000007") << QByteArray() << true;
    QTest::newRow("memory module") << QStringList() << hex("0074cbb1 01 01 00 01 000000")
                                   << hex("0074cbb1 01 01 00 01 000000 01 00000001") << true;
    QTest::newRow("no memory module") << QStringList{"--no-memory-module"} << hex("0074cbb1 01 01 00 01 000000")
                                      << hex("0074cbb1 01 01 00 01 000000 00 00000000") << true;
}

void tst_LunorSimulator::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, taken);
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, arguments << "--clock" << "2024-06-15T10:20:30");
    if (answer.isEmpty()) {
        verifySilence(line, request);
        QCOMPARE(sim.requests(), taken ? 2 : 1);
        return;
    }
    QCOMPARE(line.exchange(request, int(answer.size())), answer);
    QCOMPARE(sim.requests(), 1);
}

void tst_LunorSimulator::writeThenRead()
{
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {});
    // FLOW_RANGE is the ninth key of Values106.dat: byte address 32.
    const QByteArray write = hex("0074cbb1 04 03 00 02 000020 00001234 00000046");
    QCOMPARE(line.exchange(write, 19), write);
    QCOMPARE(line.exchange(hex("0074cbb1 00 03 00 01 000020"), 19),
             hex("0074cbb1 04 03 00 01 000020 00001234 00000046"));
    QCOMPARE(sim.value(32), 0x1234);
    QString reply;
    QVERIFY(sim.command("get FLOW_RANGE", &reply));
    QCOMPARE(reply, "4660");
    // A value set by command is what the next read answers.
    QVERIFY(sim.command("set FLOW_RANGE 0x10"));
    QCOMPARE(line.exchange(hex("0074cbb1 00 03 00 01 000020"), 19),
             hex("0074cbb1 04 03 00 01 000020 00000010 00000010"));
}

void tst_LunorSimulator::statistics_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");

    // Five minutes of 2 February, hours 0..2: page 2 x 300 + 8 = 608 at 608 x 512 = 0x04c000.
    // Slot h mod 12 holds no data, slot (h + 6) mod 12 a negative flow -(1000 + 100 h).
    const QByteArray fiveMinutes = hex("0074cbb1 fc 01 00 01 04c000");
    QTest::newRow("five minutes: no data") << fiveMinutes << 608 << 0 << hex("020218 7fffffff");
    QTest::newRow("five minutes: -1000") << fiveMinutes << 608 << 6 * 7 << hex("020218 7ffffc18");
    QTest::newRow("five minutes: hour 1 no data") << fiveMinutes << 608 << 13 * 7 << hex("020218 7fffffff");
    QTest::newRow("five minutes: -1100") << fiveMinutes << 608 << 19 * 7 << hex("020218 7ffffbb4");
    // Days 1..16 of June, the clock's month: the 15th has data, the 16th not yet.
    const QByteArray june = hex("0074cbb1 d0 01 00 01 103e00");
    QTest::newRow("days: today") << june << 2079 << 14 * 13 << hex("0f0618");
    QTest::newRow("days: tomorrow") << june << 2079 << 15 * 13 << QByteArray(13, '\xFF');
    // Days 17..31 of February 2024: the 29th exists, the 30th and 31st do not.
    const QByteArray february = hex("0074cbb1 c3 01 00 01 06e000");
    QTest::newRow("days: 29 February") << february << 880 << 12 * 13 << hex("1d0218");
    QTest::newRow("days: 30 and 31 February") << february << 880 << 13 * 13 << QByteArray(26, '\xFF');
    // Hours of 3 June: hour 2 lacks its reverse total.
    QTest::newRow("hours: reverse missing") << hex("0074cbb1 f0 01 00 01 100400") << 2050 << 2 * 10 + 4
                                            << hex("ffffffff 0000");
    // The month record of July, later than the clock's month.
    QTest::newRow("month: later") << hex("0074cbb1 15 01 00 01 129a00") << 2381 << 0 << QByteArray(21, '\xFF');
}

void tst_LunorSimulator::statistics()
{
    QFETCH(QByteArray, request);
    QFETCH(int, page);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {"--clock", "2024-06-15T10:00:00"});
    const int count = uint8_t(request[4]);
    const QByteArray answer = line.exchange(request, count + 15);
    QCOMPARE(answer.size(), count + 15);
    QCOMPARE(answer.left(11), request);
    const QByteArray data = answer.mid(11, count);
    QCOMPARE(qFromBigEndian<uint32_t>(answer.constData() + 11 + count), dataSum(data));
    QCOMPARE(data.mid(offset, bytes.size()), bytes);
    // The page the meter reports is the one it served.
    QCOMPARE(sim.page(page).left(count), data);
}

void tst_LunorSimulator::clockWrites()
{
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {"--clock", "2024-02-10T10:00:00"});
    const auto field = [&line](int kind) {
        const QByteArray answer = line.exchange(hex("0074cbb1 00 05 00 01 0000") + char(kind), 16);
        return answer.size() == 16 ? int(uint8_t(answer[11])) : -1;
    };
    // Each write is answered with its byte.
    const QByteArray hours = hex("0074cbb1 01 05 00 02 000003 07 00000007");
    QCOMPARE(line.exchange(hours, 16), hours);
    QCOMPARE(field(3), 7);
    // Day 31 while it is February stands as the 29th until March is written.
    const QByteArray day = hex("0074cbb1 01 05 00 02 000004 1f 0000001f");
    QCOMPARE(line.exchange(day, 16), day);
    QCOMPARE(field(4), 29);
    const QByteArray month = hex("0074cbb1 01 05 00 02 000005 03 00000003");
    QCOMPARE(line.exchange(month, 16), month);
    QCOMPARE(field(4), 31);
    QCOMPARE(field(5), 3);
    QCOMPARE(field(6), 24);
}

void tst_LunorSimulator::calibration()
{
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {});
    // Point 2 = 5100, then pair 3 (index 6) = 10000 and its measured value 10010.
    const QByteArray point = hex("0074cbb1 04 07 00 02 000002 000013ec 000000ff");
    QCOMPARE(line.exchange(point, 19), point);
    const QByteArray pair = hex("0074cbb1 08 07 00 02 000006 00002710 0000271a 00000078");
    QCOMPARE(line.exchange(pair, 23), pair);
    // A read of command 7 is no request of the meter.
    verifySilence(line, hex("0074cbb1 00 07 00 01 000001"));
    QString reply;
    QVERIFY(sim.command("calibration", &reply));
    QCOMPARE(reply, "2=5100 6=10000,10010");
    // The tool reads them back as parameters: CALIBRATION_POINT_TWO 112, _THREE 116, MEASURED_POINT_THREE 128.
    QCOMPARE(line.exchange(hex("0074cbb1 00 03 00 01 000070"), 19),
             hex("0074cbb1 04 03 00 01 000070 000013ec 000000ff"));
    QCOMPARE(sim.value(116), 10000);
    QCOMPARE(sim.value(128), 10010);
}

void tst_LunorSimulator::onlineStream_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // Flow 6.531 l/s, forward total 1601.5 m3 (+ 653 millionths per 100 ms frame), 21.5 degrees,
    // units l/s, m3, C.
    QTest::newRow("107: kind, thousandths, decimals")
        << "107" << hex("0074cbb1 0e 09 00 01 000003 00001983 00186fdc 03 000000d7 14 000002ed")
        << hex("0074cbb1 0e 09 00 01 000003 00001983 00186fdc 03 000000d7 14 000002ed");
    QTest::newRow("106: kind - 1") << "106"
                                   << hex("0074cbb1 0e 09 00 01 000002 00001983 00186fdc 03 000000d7 14 000002ed")
                                   << hex("0074cbb1 0e 09 00 01 000002 00001983 00186fdc 03 000000d7 14 000002ed");
    QTest::newRow("105: millionths") << "105"
                                     << hex("0074cbb1 0d 09 00 01 000002 00001983 5f74f360 000000d7 14 000003ad")
                                     << hex("0074cbb1 0d 09 00 01 000002 00001983 5f74f5ed 000000d7 14 0000043c");
}

void tst_LunorSimulator::onlineStream()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {"--firmware", firmware, "--stream-ms", "100"});
    // Kind 3, the forward total: the first frame answers, the next ones follow on their own.
    QCOMPARE(line.exchange(hex("0074cbb1 00 09 00 01 000003"), int(first.size())), first);
    QCOMPARE(line.receive(int(second.size())), second);
    const auto streamKind = [&sim] {
        QString reply;
        return sim.command("stream", &reply) ? reply : QString();
    };
    QCOMPARE(streamKind(), "3");

    // Kind 0 stops the stream without an answer; frames already under way may still come.
    line.send(hex("0074cbb1 00 09 00 01 000000"));
    QTRY_COMPARE_WITH_TIMEOUT(streamKind(), QString("0"), answerTimeoutMs);
    line.send(readUnitNo);
    QByteArray bytes;
    while (!bytes.endsWith(unitNoAnswer)) {
        const QByteArray more = line.receive(1);
        QVERIFY2(!more.isEmpty(), bytes.toHex(' ').constData());
        bytes += more;
    }
    QCOMPARE(bytes.size() % second.size(), unitNoAnswer.size() % second.size());
    QCOMPARE(line.exchange(readUnitNo, int(unitNoAnswer.size())), unitNoAnswer);
}

void tst_LunorSimulator::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("wrong id") << "wrong-id" << hex("0074cbb2 04 03 00 01 000000 0074cbb1 000001f0");
    QTest::newRow("wrong id given") << "wrong-id:1234567" << hex("0012d687 04 03 00 01 000000 0074cbb1 000001f0");
    QTest::newRow("truncate 4") << "truncate:4" << hex("0074cbb1 04 03 00 01 000000 0074cbb1");
    QTest::newRow("checksum") << "checksum" << hex("0074cbb1 04 03 00 01 000000 0074cbb1 0000010f");
    QTest::newRow("noise before") << "noise-before:2" << hex("ff00 0074cbb1 04 03 00 01 000000 0074cbb1 000001f0");
    QTest::newRow("at its address") << "crc@0" << hex("0074cbb1 04 03 00 01 000000 0074cbb1 0000010f");
}

void tst_LunorSimulator::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, answer);
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {});
    // A request the meter does not answer leaves the fault for the next answer.
    QVERIFY(sim.fault(fault + "*1"));
    line.send(hex("0074cbb1 00 05 00 01 000007"));
    QCOMPARE(line.exchange(readUnitNo, int(answer.size())), answer);
    QCOMPARE(line.exchange(readUnitNo, int(unitNoAnswer.size())), unitNoAnswer);
}

// A rule that names command 9 meets the streamed frames, a plain one only answers.
void tst_LunorSimulator::streamedFrameFault()
{
    SimulatorProcess sim(TToolKind::Lunor);
    Line line;
    START(sim, line, {"--firmware", "107", "--stream-ms", "50"});
    const QByteArray frame = hex("0074cbb1 0e 09 00 01 000001 00001983 00183800 03 000000d7 14 000001da");
    QCOMPARE(line.exchange(hex("0074cbb1 00 09 00 01 000001"), int(frame.size())), frame);
    QVERIFY(sim.fault("wrong-id#9*1"));
    QVERIFY(sim.fault("truncate"));
    QCOMPARE(line.receive(4), hex("0074cbb2"));
    QCOMPARE(line.receive(int(frame.size()) - 4), frame.mid(4));
    QCOMPARE(line.receive(int(frame.size())), frame);
}

QTEST_GUILESS_MAIN(tst_LunorSimulator)
#include "tst_LunorSimulator.moc"
