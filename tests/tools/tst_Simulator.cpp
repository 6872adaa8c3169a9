// The meter simulator against libmodbus's own master, the independent peer: what it serves, how the
// meter behaves, and each fault as bytes on the wire.

#include "link/ModbusFrame.h"
#include "support/LibModbusMaster.h"
#include "support/SimulatorProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Master = LibModbusMaster;

// A read request for slave 1 (without CRC).
QByteArray readRequest(int address, int count, uint8_t slave = 1)
{
    // Six bytes, high byte first: slave, function 3, start address, register count. For address
    // 1011 and count 2 they are 01 03 03 F3 00 02. An answer is 5 + 2 * count bytes long with its
    // CRC, so the callers that read two registers expect 9.
    QByteArray r;
    r.append(char(slave));
    r.append(char(3));
    r.append(char(address >> 8));
    r.append(char(address & 0xFF));
    r.append(char(count >> 8));
    r.append(char(count & 0xFF));
    return r;
}

// fromHex skips whatever is not a hex digit, so the expected bytes can be spaced into fields or
// registers.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The simulator writes plain files into its fixture's folder.
QString writeFile(const QString &path, const QByteArray &content)
{
    // Handing the path back lets a call stand inside an argument list, as passwords() and
    // modemDefaults() use it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// A macro and not a function, because QVERIFY leaves the function it stands in: from a helper it
// would return to the test, which would go on without a line. The simulator must be up first,
// since its link device is what the master opens.
#define START_SERIAL(sim, master)                                                                            \
    QVERIFY(sim.startSerial());                                                                              \
    QVERIFY(master.openSerial(sim.linkDevice()))
} // namespace

// QtTest runs each private slot as a test, and a slot named like a test plus _data fills the rows
// that test runs over. A simulator is started inside the test that uses it, so registers, clock
// and faults set in one test or row never reach the next.
class tst_Simulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void valuesFile();
    void firmwareOption();
    void commands();
    void passwords_data();
    void passwords();
    void modemDefaults();
    void statisticsPages();
    void datalogger_data();
    void datalogger();
    void dataloggerFill();
    void clock_data();
    void clock();
    void liveValues_data();
    void liveValues();
    void longReads();
    void otherSlave();
    void faultsOnTheWire_data();
    void faultsOnTheWire();
    void exceptions_data();
    void exceptions();
    void busyThenAnswer();
    void silent();
    void late();
    void faultScope();
    void randomFaults();
    void wireTime();
    void tcpGateway();
    void tcpDrop();
};

// Each row gives the arguments, the exit code and a piece of the output. Refused arguments end
// with code 2, and the piece of message shows that it was refused for the reason the row is about.
// Help ends with 0.
void tst_Simulator::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--fault";
    QTest::newRow("help: the option takes a rule") << QStringList{"--help"} << 0 << "--fault <rule>";
    QTest::newRow("help: the command takes a rule") << QStringList{"--help"} << 0 << "fault RULE";
    QTest::newRow("unknown fault") << QStringList{"--tcp", "0", "--fault", "bogus"} << 2 << "unknown fault";
    QTest::newRow("late without time")
        << QStringList{"--tcp", "0", "--fault", "late"} << 2 << "needs an argument";
    QTest::newRow("meter") << QStringList{"--tcp", "0", "--meter", "bogus"} << 2 << "varnex, korvel or lunor";
    QTest::newRow("no values file") << QStringList{"--tcp", "0", "--values", "/nonexistent/DemoValues.dat"}
                                    << 2 << "No values file";
    QTest::newRow("password without map")
        << QStringList{"--tcp", "0", "--password", "PASSWORD_USER=1"} << 2 << "No password register";
    QTest::newRow("nothing to serve") << QStringList{} << 2 << "Nothing to serve";
    QTest::newRow("fault rate above 100") << QStringList{"--tcp", "0", "--fault-rate", "101"} << 2 << "from 0 to 100";
    QTest::newRow("random fault with a scope")
        << QStringList{"--tcp", "0", "--fault-rate", "5:crc@1011"} << 2 << "meets any request";
    QTest::newRow("random boot loader fault")
        << QStringList{"--tcp", "0", "--boot-fault-rate", "5:can"} << 2 << "not a random boot loader fault";
    QTest::newRow("seed") << QStringList{"--tcp", "0", "--seed", "-1"} << 2 << "--seed takes";
    QTest::newRow("wire format") << QStringList{"--tcp", "0", "--wire", "19200"} << 2 << "BAUD,FORMAT";
}

void tst_Simulator::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess process;
    // Every row must make the program end by itself: if wrong arguments were accepted, it would go
    // on serving and the wait would run out after 15 seconds.
    process.start(QStringLiteral(FLOW_SIMULATOR_PATH), arguments);
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), exitCode);
    // Both streams are searched together, so a row need not say whether its text is help or an
    // error message.
    const QString text =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
}

void tst_Simulator::valuesFile()
{
    SimulatorProcess sim;
    // The rows cover the ways a value can be written: decimal, negative, text, hex with 0x or $,
    // and a decimal above the signed 32-bit range. A number fills two registers, text as many as
    // its characters need: "Hello" has five and takes three, the last one padded with a zero byte.
    sim.writeValuesFile("[Demo]\n"
                        "1011=2139\n"
                        "1019=0\n"
                        "2000=Hello\n"
                        "2004=AB\n"
                        "2010=-2\n"
                        "2012=0x12345678\n"
                        "2014=4294967295\n"
                        "2016=$ff\n"
                        // Named by key: without an address map there is no register to check it at.
                        "[Passwords]\n"
                        "PASSWORD_USER=1111\n");
    Master master;
    START_SERIAL(sim, master);
    QCOMPARE(master.value(1011), 2139u);
    QCOMPARE(master.value(1017), 1u); // clock present unless the file says otherwise
    QCOMPARE(master.value(1019), 0u);
    // Two characters per register, the first in the low byte; the register travels high byte first.
    QCOMPARE(master.read(2000, 3), hex("6548 6c6c 006f"));
    QCOMPARE(master.read(2004, 1), hex("4241"));
    // -2 is served in two's complement over 32 bits.
    QCOMPARE(master.value(2010), 0xFFFFFFFEu);
    // Low word first: 0x12345678 travels as 56 78 12 34.
    QCOMPARE(master.read(2012, 2), hex("5678 1234"));
    QCOMPARE(master.value(2014), 0xFFFFFFFFu);
    QCOMPARE(master.value(2016), 0xFFu);
    // A register the file does not name reads as 0.
    QCOMPARE(master.value(3000), 0u);
    // Register 0 behaves as ordinary memory and gives back 1111. Were the unresolved key taken for
    // register 0, the read would give a password state such as 1 or 2 instead, see passwords().
    QVERIFY(master.write(0, 1111));
    QCOMPARE(master.value(0), 1111u);
}

void tst_Simulator::firmwareOption()
{
    SimulatorProcess sim(TToolKind::Korvel);
    sim.writeValuesFile("[Demo]\n1011=1030\n");
    Master master;
    START_SERIAL(sim, master);
    // Without the option the firmware comes from the values file; after the restart below, the
    // option wins over the same file.
    QCOMPARE(master.value(1011), 1030u);

    sim.setArguments({"--firmware", "1040"});
    QVERIFY(sim.restart());
    // The restart ends the process the first master was connected to, so a new master opens the
    // link device as it is named now.
    Master again;
    QVERIFY(again.openSerial(sim.linkDevice()));
    QCOMPARE(again.value(1011), 1040u);
}

void tst_Simulator::commands()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    // What a command sets the master reads, and below what the master writes the harness reads:
    // both work on the same registers.
    QVERIFY(sim.command("set 3000 42"));
    QCOMPARE(master.value(3000), 42u);
    QVERIFY(sim.command("set 3010 Hi there"));
    // The text runs to the end of the command, blank included: eight characters in four registers,
    // "Hi" as 69 48 and " t" as 74 20.
    QCOMPARE(master.read(3010, 4), hex("6948 7420 6568 6572"));
    QVERIFY(master.write(3002, 0xCAFE0007));
    // The harness gives values as signed, so the pattern with its top bit set is compared as a
    // negative number.
    QCOMPARE(sim.value(3002), int32_t(0xCAFE0007));
    QVERIFY(sim.command("clock 2030-01-02T03:04:05"));
    QCOMPARE(master.value(2085), 0x20300102u); // packed date below firmware 2139

    QString reply;
    // A refused command reports failure and, for these two, says why. The last two are refused for
    // their values: 70000 lies beyond the 16-bit register addresses, and "tomorrow" is no date.
    QVERIFY(!sim.command("fault bogus", &reply));
    QVERIFY2(reply.contains("unknown fault"), qPrintable(reply));
    QVERIFY(!sim.command("launch", &reply));
    QVERIFY2(reply.contains("not a command"), qPrintable(reply));
    QVERIFY(!sim.command("get 70000"));
    QVERIFY(!sim.command("clock tomorrow"));
}

void tst_Simulator::passwords_data()
{
    QTest::addColumn<QByteArray>("addressMap");
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("password"); // -1: none known, every try is wrong

    // The map counts registers from 1, the wire from 0: PASSWORD_USER at 3001 is reached at
    // address 3000, PASSWORD_SERVICE at 3002. A register given directly, as in 3100=777, is the
    // wire address already.
    const QByteArray map = "FLOW_RANGE\r\n2001\r\nPASSWORD_USER\r\n3001\r\nPASSWORD_SERVICE\r\n3003\r\n";
    QTest::newRow("key of the address map")
        << map << QByteArray() << QStringList{"--password", "PASSWORD_USER=1234"} << 3000 << 1234;
    QTest::newRow("register") << QByteArray() << QByteArray() << QStringList{"--password", "3100=777"} << 3100
                              << 777;
    QTest::newRow("values file") << map << QByteArray("[Passwords]\nPASSWORD_SERVICE=4321\n") << QStringList()
                                 << 3002 << 4321;
    // The map alone makes the register a password register. With no password known for it, a try
    // is answered as wrong.
    QTest::newRow("map key without password") << map << QByteArray() << QStringList() << 3002 << -1;
}

void tst_Simulator::passwords()
{
    QFETCH(QByteArray, addressMap);
    QFETCH(QByteArray, values);
    QFETCH(QStringList, arguments);
    QFETCH(int, address);
    QFETCH(int, password);

    SimulatorProcess sim;
    if (!addressMap.isEmpty())
        arguments << "--address-map" << writeFile(sim.filePath("Modbus2010.dat"), addressMap);
    if (!values.isEmpty())
        sim.writeValuesFile(values);
    // The arguments have to be complete before START_SERIAL, as the map and the passwords are
    // passed when the simulator starts.
    sim.setArguments(arguments);
    Master master;
    START_SERIAL(sim, master);

    // A password register does not give back what was written but a state: 0 for no try, 2 after a
    // wrong password, 1 after the right one.
    QCOMPARE(master.value(address), 0u);
    // One more than the right password is a near miss: for 1234 it writes 1235. Without a known
    // password any number will do.
    QVERIFY(master.write(address, uint32_t(password == -1 ? 1234 : password + 1)));
    QCOMPARE(master.value(address), 2u);
    // The right password follows the wrong one, so this also shows that a failed try does not
    // block the next.
    if (password != -1) {
        QVERIFY(master.write(address, uint32_t(password)));
        QCOMPARE(master.value(address), 1u);
    }
    // Writing 0 takes the register back to its first state, from 1 as well as from 2.
    QVERIFY(master.write(address, 0));
    QCOMPARE(master.value(address), 0u);
    // An ordinary register keeps what was written.
    QVERIFY(master.write(2000, 1234));
    QCOMPARE(master.value(2000), 1234u);
}

// A Varnex carries a modem that is set up; the values file still has the last word.
void tst_Simulator::modemDefaults()
{
    SimulatorProcess sim;
    // Map numbers are one above the addresses read below: GSM_PORT at 2641 is address 2640, the
    // one the values file sets to 7000.
    const QByteArray map = "GSM_PRESSENT\r\n1016\r\nGSM_USER0\r\n2683\r\nGSM_PHONE_1_H\r\n2621\r\n"
                           "GSM_PHONE_1_L\r\n2623\r\nGSM_PORT\r\n2641\r\n";
    sim.writeValuesFile("[Demo]\n2640=7000\n");
    sim.setArguments({"--firmware", "2139", "--address-map", writeFile(sim.filePath("Modbus2139.dat"), map)});
    Master master;
    START_SERIAL(sim, master);
    // One byte per part of the IP address, the first in the highest: 0A is 10, 40 is 64.
    QCOMPARE(master.value(1021), 0x0A400307u); // 10.64.3.7
    QCOMPARE(master.value(1015), 1u);
    QCOMPARE(master.read(2682, 3), hex("7067 7372 0000")); // "gprs"
    // The phone number is split over two values, the prefix 420 and the remaining nine digits.
    QCOMPARE(master.value(2620), 420u);
    QCOMPARE(master.value(2622), 603123456u);
    QCOMPARE(master.value(2640), 7000u);
    // The preset number is only a starting value; a master can overwrite it.
    QVERIFY(master.write(2622, 12345678));
    QCOMPARE(master.value(2622), 12345678u);
}

void tst_Simulator::statisticsPages()
{
    SimulatorProcess sim;
    sim.writeValuesFile("[Statistics]\n601=01 02 03 04 05\n");
    sim.setArguments({"--clock", "2024-06-15T10:00:00"});
    Master master;
    START_SERIAL(sim, master);
    // The window holds 126 registers; the links read it in pieces.
    const auto page = [&master](int number) {
        // Writing the page number to 49997 selects what the window from 49999 shows, so the write
        // must come before the reads. 64 + 62 registers make 252 bytes. A failed write gives an
        // empty array, which the comparisons then report.
        if (!master.write(49997, uint32_t(number)))
            return QByteArray();
        return master.read(49999, 64) + master.read(50063, 62);
    };

    // A page given in the values file is served byte for byte, with zeros after the bytes listed.
    QCOMPARE(page(601).left(7), hex("01020304050000"));

    // A month owns 300 page numbers from month * 300 on. As used here, offsets 0 to 247 hold
    // five-minute records, 247 + day the hours of a day, 279 and 280 the days, and 281 the month
    // itself. May is therefore page 1781.
    const QByteArray month = page(5 * 300 + 281);
    QCOMPARE(month.size(), 252);
    QCOMPARE(month.mid(1, 2), hex("0518")); // May, 2024
    // December has not come yet.
    QCOMPARE(page(12 * 300 + 281).left(21), QByteArray(21, '\xFF'));

    // Thirteen bytes a day, beginning with day, month and year - 2000. Sixteen days fit on the
    // first page and the rest follow on the next: its record 0 is the 17th and record 14 the 31st.
    const QByteArray days = page(1 * 300 + 279);
    for (int r = 0; r < 16; ++r)
        QCOMPARE(days.mid(13 * r, 3), char(r + 1) + hex("0118"));
    const QByteArray laterDays = page(1 * 300 + 280);
    QCOMPARE(uint8_t(laterDays[0]), uint8_t(17));
    QCOMPARE(uint8_t(laterDays[13 * 14]), uint8_t(31));

    // Five-minute records of 3 February, hours 6 to 8: stamp bytes name the day; in hour h slot
    // h mod 12 holds no data and slot (h + 6) mod 12 the flow -(1000 + 100 h) in 31 bits.
    const QByteArray fiveMinutes = page(2 * 300 + (3 - 1) * 8 + 6 / 3);
    for (int r = 0; r < 36; ++r) {
        QCOMPARE(fiveMinutes.mid(7 * r, 3), hex("030218"));
        // Four big-endian bytes after the three stamp bytes. In hour 6, slot 6 reads 7FFFFFFF for
        // no data, and slot 0 holds -1600 as 80000000 - 640 hex = 7FFFF9C0.
        const uint32_t flow = qFromBigEndian<uint32_t>(fiveMinutes.constData() + 7 * r + 3);
        const int hour = 6 + r / 12;
        if (r % 12 == hour % 12)
            QCOMPARE(flow, 0x7FFFFFFFu);
        else if (r % 12 == (hour + 6) % 12)
            QCOMPARE(flow, 0x80000000u - uint32_t(1000 + 100 * hour));
        else
            QVERIFY(flow < 15000);
    }
    // Hours of 10 May, page 1757: 24 records of ten bytes, each beginning with the forward volume.
    const QByteArray hours = page(5 * 300 + 10 + 247);
    for (int r = 0; r < 24; ++r) {
        const uint32_t forward = qFromBigEndian<uint32_t>(hours.constData() + 10 * r);
        QVERIFY(forward >= 50 && forward < 100);
    }
    // Fixed by the page: the same page twice gives the same bytes, another page others.
    QCOMPARE(page(5 * 300 + 10 + 247), hours);
    QVERIFY(page(5 * 300 + 11 + 247) != hours);
}

// The Korvel rows stand on both sides of a format change: up to firmware 1026 the totals are
// integers in thousandths, from 1027 on they are singles. Slot 4 shows the step per record,
// (1049380 - 1000000) / 4 = 12345 forward and 100 reverse.
void tst_Simulator::datalogger_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("slot0Totals");
    QTest::addColumn<QByteArray>("slot4Totals");
    // Thousandths big-endian: 1000000 and 0; 1049380 and 400.
    const QByteArray plain0 = hex("000f4240 00000000");
    const QByteArray plain4 = hex("00100324 00000190");
    QTest::newRow("Varnex") << TToolKind::Varnex << 2010 << plain0 << plain4;
    QTest::newRow("Korvel 1026") << TToolKind::Korvel << 1026 << plain0 << plain4;
    // Singles low word first: 1000.0 = 0x447A0000, 1049.38 = 0x44832C29, 0.4 = 0x3ECCCCCD.
    QTest::newRow("Korvel 1027") << TToolKind::Korvel << 1027 << hex("0000447a 00000000")
                                 << hex("2c294483 cccd3ecc");
}

void tst_Simulator::datalogger()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    QFETCH(QByteArray, slot0Totals);
    QFETCH(QByteArray, slot4Totals);

    SimulatorProcess sim(meter);
    sim.setArguments(
        {"--firmware", QString::number(firmware), "--clock", "2024-03-07T12:34:00", "--log-records", "15"});
    Master master;
    START_SERIAL(sim, master);

    // Block n lies at 9999 + 90 n: ten 18-byte records. Hourly records, the last at 12:00.
    const QByteArray block0 = master.read(9999, 90);
    // The size is checked first, because a failed read gives no bytes and would otherwise show up
    // as a wrong total.
    QCOMPARE(block0.size(), 180);
    QCOMPARE(block0.left(8), slot0Totals);
    // After eight bytes of totals come two bytes that read 0 here and 4 in slots 4 and 14, then
    // the packed date and time. Fifteen hourly records ending at 12:00 on the 7th begin at 22:00
    // on the 6th.
    QCOMPARE(block0.mid(8, 10), hex("0000 20240306 00220000")); // 14 hours before
    QCOMPARE(block0.mid(4 * 18, 8), slot4Totals);
    QCOMPARE(block0.mid(4 * 18 + 8, 2), hex("0004"));

    const QByteArray block1 = master.read(9999 + 90, 90);
    QCOMPARE(block1.mid(4 * 18 + 8, 10), hex("0004 20240307 00120000")); // slot 14, the last
    // Slots never written read as FF, both the rest of a block begun and a block far behind the
    // last record.
    QCOMPARE(block1.mid(5 * 18), QByteArray(5 * 18, '\xFF'));
    QCOMPARE(master.read(9999 + 90 * 181, 90), QByteArray(180, '\xFF'));
}

void tst_Simulator::dataloggerFill()
{
    SimulatorProcess sim;
    // Each --log option names the slot it alters: 3 is left empty, 5 is the first after the
    // overflow, 7 gets the impossible date. The neighbours are read as well, to show that only
    // that slot changed.
    sim.setArguments({"--clock", "2024-03-07T12:34:00", "--log-records", "20", "--log-empty", "3",
                      "--log-wrap", "5", "--log-bad-stamp", "7"});
    Master master;
    START_SERIAL(sim, master);
    const QByteArray block = master.read(9999, 90);
    QCOMPARE(block.size(), 180);
    const auto record = [&block](int slot) { return block.mid(18 * slot, 18); };
    QCOMPARE(record(3), QByteArray(18, '\xFF'));
    // The forward counter runs over 2^32 between slots 4 and 5.
    QCOMPARE(record(4).left(4), hex("ffffd1bb"));
    QCOMPARE(record(5).left(4), hex("000001f4"));
    QCOMPARE(record(6).left(4), hex("0000322d"));
    // Month 0x13 is no month.
    QCOMPARE(record(7).mid(10, 4), hex("20241307"));
    QCOMPARE(record(8).mid(10, 4), hex("20240307"));
}

// Date and time move to other addresses at firmware 2139 for a Varnex and at 1034 for a Korvel;
// the rows take the last version before and the first one after. The single fields at 2083 to 2091
// stay where they are.
void tst_Simulator::clock_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("dateAddress");
    QTest::addColumn<int>("timeAddress");
    QTest::newRow("Varnex 2138") << TToolKind::Varnex << 2138 << 2085 << 2087;
    QTest::newRow("Varnex 2139") << TToolKind::Varnex << 2139 << 3033 << 3035;
    QTest::newRow("Korvel 1033") << TToolKind::Korvel << 1033 << 2039 << 2041;
    QTest::newRow("Korvel 1034") << TToolKind::Korvel << 1034 << 4053 << 4055;
}

void tst_Simulator::clock()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    QFETCH(int, dateAddress);
    QFETCH(int, timeAddress);

    SimulatorProcess sim(meter);
    sim.setArguments({"--firmware", QString::number(firmware), "--clock", "2024-03-07T12:34:00"});
    Master master;
    START_SERIAL(sim, master);
    // The clock runs on from the time given; a minute leaves room for a slow machine.
    QCOMPARE(master.value(dateAddress), 0x20240307u);
    QCOMPARE(master.value(timeAddress) >> 8, 0x1234u);
    // The single fields are plain numbers, not packed digits: 12 and not 0x12.
    QCOMPARE(master.value(2083), 12u); // hours field
    QCOMPARE(master.value(2089), 3u);  // month field
    QCOMPARE(master.value(2091), 24u); // year - 2000

    QVERIFY(master.write(dateAddress, 0x20251231));
    QCOMPARE(master.value(dateAddress), 0x20251231u);
    // From here the clock is one minute from midnight. The date check below has to come within
    // that minute, or the date would rightly have moved on.
    QVERIFY(master.write(timeAddress, 0x00235900));
    QCOMPARE(master.value(timeAddress) >> 8, 0x2359u);
    QCOMPARE(master.value(2083), 23u);
    // A date that is none leaves the clock alone.
    QVERIFY(master.write(dateAddress, 0x20251331));
    QCOMPARE(master.value(dateAddress), 0x20251231u);
    // The single fields set the clock as well.
    QVERIFY(master.write(2083, 7));
    // Hour 7 replaces the 23 set before; only the hours are compared.
    QCOMPARE(master.value(timeAddress) >> 16, 0x07u);
}

void tst_Simulator::liveValues_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    QTest::newRow("Varnex") << TToolKind::Varnex << 2010;
    QTest::newRow("Korvel 1026") << TToolKind::Korvel << 1026;
    QTest::newRow("Korvel 1027") << TToolKind::Korvel << 1027;
}

void tst_Simulator::liveValues()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    SimulatorProcess sim(meter);
    // The nominal flow of the demo values drives the live values: -5.000 m3/h.
    sim.writeValuesFile(meter == TToolKind::Varnex ? "[Demo]\n2015=-5000\n" : "[Demo]\n2005=-5000\n");
    sim.setArguments({"--firmware", QString::number(firmware)});
    Master master;
    START_SERIAL(sim, master);
    if (meter == TToolKind::Varnex) {
        // Flow, then whole and thousandths of total, aux, forward, reverse; temperature; error word.
        QCOMPARE(int32_t(master.value(99)), -5000);
        const uint32_t forward = master.value(109);
        // The upper bound leaves room for the counter to move while the simulator runs.
        QVERIFY(forward >= 1234 && forward < 1300);
        QCOMPARE(master.value(105), forward);
        QVERIFY(master.value(113) >= 2);
        // The thousandths are held apart from the whole part and so stay below 1000.
        QVERIFY(master.value(111) < 1000);
        QCOMPARE(master.value(117), 215u);
        QCOMPARE(master.value(119), 0u);
        return;
    }
    // Korvel: flow magnitude and sign, then total, forward, reverse, aux, error word.
    QCOMPARE(master.value(99), 5000u);
    // The sign has its own register, and 1 stands for a negative flow.
    QCOMPARE(master.value(101), 1u);
    const uint32_t forwardBits = master.value(105);
    double forward = forwardBits / 1000.0;
    // The same 32 bits are thousandths up to firmware 1026 and a single above it. memcpy takes the
    // bits over unchanged, where a cast would convert the number.
    if (firmware > 1026) {
        float single;
        std::memcpy(&single, &forwardBits, sizeof single);
        forward = single;
    }
    QVERIFY2(forward >= 1234.5 && forward < 1300, qPrintable(QString::number(forward)));
    // The aux counter equals the forward one and is compared as bits, which holds in either
    // format.
    QCOMPARE(master.value(109), forwardBits);
    QCOMPARE(master.value(111), 0u);
}

void tst_Simulator::longReads()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    // The meters answer up to 127 registers, whose byte count still fits in one byte.
    const QByteArray answer = master.exchange(readRequest(99, 127), 259);
    QCOMPARE(answer.size(), 259);
    QCOMPARE(answer.left(3), hex("0103fe"));
    QVERIFY(ModbusFrame::CrcMatches(answer));
    QCOMPARE(answer.mid(3, 4), master.read(99, 2));
    // 128 cannot be answered: illegal data value.
    const QByteArray refused = master.exchange(readRequest(99, 128), 5);
    // An exception answer is the function with its top bit set, 03 becoming 83, and then the code;
    // with slave and CRC it has 5 bytes.
    QCOMPARE(refused.left(3), hex("018303"));
}

void tst_Simulator::otherSlave()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    const QByteArray firmware = master.exchange(readRequest(1011, 2), 9);
    // Four data bytes, low word first: 07DA is 2010, the firmware served when nothing else is
    // given.
    QCOMPARE(firmware.left(7), hex("010304 07da 0000"));
    // A request for slave 2 stays unanswered; the next one for slave 1 is answered as usual.
    master.send(readRequest(1011, 2, 2));
    QCOMPARE(master.exchange(readRequest(1011, 2), 9), firmware);
}

// The expected bytes are built from a clean answer: before goes in front, cut bytes are taken off
// its end, after is added. The noise repeats FF 00 A5 5A, so five bytes end in FF again. Without a
// number, noise-before sends 3 bytes and truncate drops 3.
void tst_Simulator::faultsOnTheWire_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("badCrc");
    QTest::newRow("crc") << "crc" << QByteArray() << QByteArray() << 0 << true;
    QTest::newRow("noise before") << "noise-before" << hex("ff00a5") << QByteArray() << 0 << false;
    QTest::newRow("noise before 5") << "noise-before:5" << hex("ff00a55aff") << QByteArray() << 0 << false;
    QTest::newRow("noise after 2") << "noise-after:2" << QByteArray() << hex("ff00") << 0 << false;
    QTest::newRow("truncate") << "truncate" << QByteArray() << QByteArray() << 3 << false;
    QTest::newRow("truncate 1") << "truncate:1" << QByteArray() << QByteArray() << 1 << false;
}

void tst_Simulator::faultsOnTheWire()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, cut);
    QFETCH(bool, badCrc);

    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    const QByteArray request = readRequest(1011, 2);
    // Taken before the fault is set, as the measure for both exchanges that follow.
    const QByteArray clean = master.exchange(request, 9);
    QCOMPARE(clean.size(), 9);

    QByteArray expected = before + clean.left(clean.size() - cut) + after;
    // The crc fault inverts the last byte of the frame and leaves the data intact.
    if (badCrc)
        expected[expected.size() - 1] = char(expected.back() ^ 0xFF);
    // The suffix *1 limits a fault to one answer; without a count it stays until it is cleared.
    QVERIFY(sim.fault(fault + "*1"));
    // The number of bytes awaited is that of the damaged answer: 6 for truncate, 14 for
    // noise-before:5.
    QCOMPARE(master.exchange(request, int(expected.size())), expected);
    // Used up, and nothing more was sent: the next answer is clean again.
    QCOMPARE(master.exchange(request, 9), clean);
}

void tst_Simulator::exceptions_data()
{
    QTest::addColumn<int>("code");
    // Code 5 is missing because the answer itself follows it, see busyThenAnswer(). Codes 0 and 9
    // are checked on the wire only.
    for (int code : {1, 2, 3, 4, 6, 7, 8, 0, 9})
        QTest::newRow(qPrintable(QStringLiteral("code %1").arg(code))) << code;
}

void tst_Simulator::exceptions()
{
    QFETCH(int, code);
    SimulatorProcess sim;
    // Set at the start and without a count, so the fault still holds for the write after the read.
    sim.setArguments({"--fault", QStringLiteral("exception:%1").arg(code)});
    Master master;
    START_SERIAL(sim, master);
    const QByteArray answer = master.exchange(readRequest(1011, 2), 5);
    QCOMPARE(answer.left(3), hex("0183") + char(code));
    QVERIFY(ModbusFrame::CrcMatches(answer));
    // A write is refused the same way, and libmodbus reads the code.
    uint16_t registers[2] = {1, 0};
    // errno has to be read right after this call, before another one can change it.
    QCOMPARE(modbus_write_registers(master.context(), 2000, 2, registers), -1);
    if (code >= 1 && code <= 8)
        QCOMPARE(errno, int(MODBUS_ENOBASE) + code);
}

void tst_Simulator::busyThenAnswer()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    const QByteArray request = readRequest(1011, 2);
    const QByteArray clean = master.exchange(request, 9);
    // "Needs more time", then the answer itself.
    QVERIFY(sim.fault("exception:5:200*1"));
    QElapsedTimer timer;
    timer.start();
    const QByteArray answer = master.exchange(request, 5 + 9);
    QVERIFY(timer.elapsed() >= 200);
    QCOMPARE(answer.left(3), hex("018305"));
    QVERIFY(ModbusFrame::CrcMatches(answer.left(5)));
    QCOMPARE(answer.mid(5), clean);
}

void tst_Simulator::silent()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    // Register 1017 holds 1 and 1011 holds 2010, so the bytes tell which request was answered.
    const QByteArray clock = master.exchange(readRequest(1017, 2), 9);
    QVERIFY(sim.fault("silent*1"));
    // The first request is never answered: the first bytes back answer the second.
    master.send(readRequest(1011, 2));
    QCOMPARE(master.exchange(readRequest(1017, 2), 9), clock);
}

void tst_Simulator::late()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    const QByteArray request = readRequest(1011, 2);
    const QByteArray clean = master.exchange(request, 9);
    QVERIFY(sim.fault("late:300*1"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(master.exchange(request, 9), clean);
    QVERIFY(timer.elapsed() >= 300);
    // While an answer is due, the simulator still takes commands.
    QVERIFY(sim.fault("late:400*1"));
    // Sent without waiting, so that the command arrives while the answer is still held back; the
    // answer must then come undamaged.
    master.send(request);
    QVERIFY(sim.command("get 1011"));
    QCOMPARE(master.receive(9), clean);
}

void tst_Simulator::faultScope()
{
    SimulatorProcess sim;
    Master master;
    START_SERIAL(sim, master);
    // The scope is a register: reads that do not include 1017 stay clean.
    QVERIFY(sim.fault("crc@1017"));
    QCOMPARE(master.value(1011), 2010u);
    uint32_t value;
    QVERIFY(!master.value(1017, value));
    QCOMPARE(errno, int(EMBBADCRC));
    // A request that touches the register meets the fault too.
    QVERIFY(master.read(1015, 4).isEmpty());
    // A fault without a count does not run out, so it has to be cleared before the next one is
    // tried.
    QVERIFY(sim.clearFaults());
    QCOMPARE(master.value(1017), 1u);

    // Without a scope the count takes the requests as they come, whatever they read: two are
    // damaged, the third is clean.
    QVERIFY(sim.fault("crc*2"));
    QVERIFY(!master.value(1011, value));
    QVERIFY(!master.value(1019, value));
    QCOMPARE(master.value(1011), 2010u);
}

// Half the answers damaged at random: the same seed damages the same ones, the command counts
// them, and a rate of 0 ends them.
void tst_Simulator::randomFaults()
{
    const QByteArray request = readRequest(1011, 2);
    // One character per answer, x for damaged. The CRC travels low byte first behind the seven
    // bytes it covers, so it is put together from bytes 7 and 8 in that order.
    const auto damaged = [&request](Master &master) {
        QString pattern;
        for (int i = 0; i < 40; ++i) {
            const QByteArray answer = master.exchange(request, 9);
            pattern += ModbusFrame::Crc16(answer.first(7)) == (uint8_t(answer[7]) | uint8_t(answer[8]) << 8)
                           ? QLatin1Char('.')
                           : QLatin1Char('x');
        }
        return pattern;
    };
    QStringList patterns;
    // Each run starts a new process with the same seed, so the random sequence begins again from
    // the start.
    for (int run = 0; run < 2; ++run) {
        SimulatorProcess sim;
        sim.setArguments({QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--fault-rate"),
                          QStringLiteral("50:crc")});
        Master master;
        START_SERIAL(sim, master);
        patterns << damaged(master);
        const QString count = QString::number(patterns.last().count(QLatin1Char('x')));
        QString reply;
        QVERIFY(sim.command(QStringLiteral("faults"), &reply));
        QCOMPARE(reply, count);
        // A refused rate is an error; only the valid one after it ends the damage. The count then
        // stays as it was, since the 40 clean answers add nothing.
        QVERIFY(!sim.command(QStringLiteral("fault-rate 5:nothing")));
        QVERIFY(sim.command(QStringLiteral("fault-rate 0")));
        QCOMPARE(damaged(master), QString(40, QLatin1Char('.')));
        QVERIFY(sim.command(QStringLiteral("faults"), &reply));
        QCOMPARE(reply, count);
    }
    // Two patterns that were all clean or all damaged would be equal with any seed, so the first
    // must hold both kinds.
    QVERIFY2(patterns.first().contains(QLatin1Char('x')) && patterns.first().contains(QLatin1Char('.')),
             qPrintable(patterns.first()));
    QCOMPARE(patterns.last(), patterns.first());
}

void tst_Simulator::wireTime()
{
    SimulatorProcess sim;
    sim.setArguments({"--wire", "9600,8N1"});
    Master master;
    START_SERIAL(sim, master);
    // 8 request bytes, 3.5 characters of silence and 185 answer bytes of 10 bits at 9600 baud.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(master.read(9999, 90).size(), 180);
    // (8 + 185) * 10 * 1000 / 9600 is 201 ms in whole numbers, and the silence adds 3. Only the
    // lower limit is checked, as a busy machine may take longer.
    QVERIFY2(timer.elapsed() >= (8 + 185) * 10 * 1000 / 9600 + 3,
             qPrintable(QString::number(timer.elapsed())));
}

void tst_Simulator::tcpGateway()
{
    SimulatorProcess sim;
    QVERIFY(sim.startTcp());
    QVERIFY(sim.tcpPort() > 0);
    // Two masters are connected at once and share one meter: what the second writes, the first
    // reads.
    Master first;
    Master second;
    QVERIFY(first.openTcp(sim.tcpPort()));
    QVERIFY(second.openTcp(sim.tcpPort()));
    QCOMPARE(first.value(1011), 2010u);
    QVERIFY(second.write(2000, 77));
    QCOMPARE(first.value(2000), 77u);
    // Faults act on the gateway as on the line.
    QVERIFY(sim.fault("noise-after:2*1"));
    const QByteArray request = readRequest(1011, 2);
    // 9 + 2 bytes: the answer is as long as on the serial line, CRC included, with the noise
    // behind it.
    QCOMPARE(first.exchange(request, 11).right(2), hex("ff00"));
    QVERIFY(sim.fault("exception:6*1"));
    uint32_t value;
    QVERIFY(!second.value(1011, value));
    // Exception 6 reaches the caller as libmodbus's error for a busy slave.
    QCOMPARE(errno, int(EMBXSBUSY));
}

void tst_Simulator::tcpDrop()
{
    SimulatorProcess sim;
    QVERIFY(sim.startTcp());
    Master master;
    QVERIFY(master.openTcp(sim.tcpPort()));
    QVERIFY(sim.fault("drop*1"));
    master.send(readRequest(1011, 2));
    // The request is met by a closed connection instead of an answer.
    QVERIFY(master.waitForClose());

    // Only the connection was lost: the simulator still accepts a new one on the same port and
    // answers there.
    Master again;
    QVERIFY(again.openTcp(sim.tcpPort()));
    QCOMPARE(again.value(1011), 2010u);
    // The command closes connections between requests.
    QVERIFY(sim.command("drop"));
    QVERIFY(again.waitForClose());
}

// Guiless, so the tests run without a display. The moc include must follow, because a class with
// Q_OBJECT in a source file has its generated code compiled here.
QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_Simulator.moc"
