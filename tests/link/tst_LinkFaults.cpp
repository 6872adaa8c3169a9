// The Modbus links against the meter simulator misbehaving on purpose: the serial master's error
// codes and texts, the three-attempt transaction, answers that must never be taken as data, a port
// that vanishes and comes back (also on the Lunor link), and the TCP link behind the simulator's
// gateway with dropped connections and a gateway that restarts.

#include "link/MyCommPort.h"
#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "model/Errors.h"
#include "support/SimulatorProcess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <memory>

namespace {
constexpr int LinkTimeout = 300; // ms; short, yet ample for a pty on a loaded machine
constexpr int Long = 10000;      // ms: what must happen never waits this long
constexpr int Firmware = 2010;   // the simulated Varnex's version at 1011
constexpr int LunorFirmware = 106;
constexpr int LunorSerial = 1234567; // the simulator's serial number for a Lunor meter

// Whether a read failed, by its result or by the port error it raised, within Long.
bool failsInTime(const std::function<bool()> &read)
{
    QElapsedTimer elapsed;
    elapsed.start();
    bool failed = false;
    try {
        failed = !read();
    } catch (const ECommunicationPortError &) {
        failed = true;
    }
    return failed && elapsed.elapsed() < Long;
}
} // namespace

class tst_LinkFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void masterErrors_data();
    void masterErrors();
    void slaveNeedsTimeThenAnswers();
    void slaveNeedsTimeThenSilence();
    void recoversOnLaterAttempt_data();
    void recoversOnLaterAttempt();
    void writeRecovers();
    void failsAfterThreeAttempts_data();
    void failsAfterThreeAttempts();
    void exactlyThreeAttempts();
    void attemptsAsChosen_data();
    void attemptsAsChosen();
    void faultOnOneDataloggerBlock();
    void lateAnswersGoToNobody();
    void portVanishesAndComesBack();
    void lunorPortVanishesAndComesBack();
    void lunorLateAnswersGoToNobody();

    void tcpRecovers_data();
    void tcpRecovers();
    void tcpFailureThenTripleFrame();
    void tcpDroppedConnectionReconnects();
    void tcpBusyAnswerThenTheNextRequest();
    void tcpLateAnswerOfAnEarlierAttempt();
    void tcpIdleConnectionDropped();
    void tcpGatewayGoesAndComesBack();
    void tcpLateAnswersGoToNobody();

private:
    bool readFirmware(TMyCommunication &link, int32_t &value) { return link.ReadInteger(1011, value); }
    // Reads the firmware version, pulls the cable, checks that reads fail in time while it is out,
    // plugs it in again and reads again on the same link without opening it.
    void comesBack(TMyCommunication &link, int firmware);
    // The simulated Lunor meter on the proprietary protocol and a link open on it.
    std::unique_ptr<TMyCommPort> startLunor();
    // A serial port the owner closed is not opened again by the next read.
    void closedStaysClosed(TMyCommunication &link);

    std::unique_ptr<SimulatorProcess> m_sim;
    std::unique_ptr<TMyModbus> m_serial;
    std::unique_ptr<TMyTCPModbus> m_tcp;
};

void tst_LinkFaults::init()
{
    if (QByteArray(QTest::currentTestFunction()).startsWith("lunor"))
        return;
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    TLinkConfig config;
    config.DeviceAddress = 1;
    config.Timeout = LinkTimeout;
    if (QByteArray(QTest::currentTestFunction()).startsWith("tcp")) {
        QVERIFY(m_sim->startTcp());
        config.HostAddress = QStringLiteral("127.0.0.1");
        config.HostPort = m_sim->tcpPort();
        m_tcp = std::make_unique<TMyTCPModbus>(TToolKind::Varnex);
        m_tcp->Configure(config);
        QVERIFY(m_tcp->Open());
        return;
    }
    QVERIFY(m_sim->startSerial(3));
    config.ComPort = m_sim->comPort();
    config.Speed = br19200;
    m_serial = std::make_unique<TMyModbus>(TToolKind::Varnex);
    m_serial->Configure(config);
    QVERIFY(m_serial->Open());
}

void tst_LinkFaults::cleanup()
{
    m_serial.reset();
    m_tcp.reset();
    m_sim.reset();
}

void tst_LinkFaults::masterErrors_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("crc") << "crc" << 9 << QString::fromUtf8(" 09-Error de comunicación");
    QTest::newRow("exception 1") << "exception:1" << 1 << QString::fromUtf8(" 01-Función ilegal");
    QTest::newRow("exception 2") << "exception:2" << 2 << QString::fromUtf8(" 02-Dirección ilegal");
    QTest::newRow("exception 3") << "exception:3" << 3 << QStringLiteral("  ");
    QTest::newRow("exception 4") << "exception:4" << 4
                                 << QString::fromUtf8(" 04-Error de trabajo del esclavo");
    QTest::newRow("exception 6") << "exception:6" << 6
                                 << QString::fromUtf8(" 06-El esclavo está ocupado y no atiende al query");
    QTest::newRow("exception 8") << "exception:8" << 8
                                 << QString::fromUtf8(" 08-Error de acceso a memoria del esclavo");
    // Codes without a text of their own still fail the request, as a slave failure.
    QTest::newRow("exception 7") << "exception:7" << 4
                                 << QString::fromUtf8(" 04-Error de trabajo del esclavo");
    QTest::newRow("exception 9") << "exception:9" << 4
                                 << QString::fromUtf8(" 04-Error de trabajo del esclavo");
    QTest::newRow("no answer") << "silent" << 7 << QStringLiteral(" 07-Time out");
    // Answers of the wrong length are never read: the request times out.
    QTest::newRow("noise before") << "noise-before" << 7 << QStringLiteral(" 07-Time out");
    QTest::newRow("noise after") << "noise-after" << 7 << QStringLiteral(" 07-Time out");
    QTest::newRow("truncated") << "truncate" << 7 << QStringLiteral(" 07-Time out");
}

void tst_LinkFaults::masterErrors()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, text);
    QVERIFY(m_sim->fault(fault));
    TModbusM &master = m_serial->Master();
    master.Request = ModbusFrame::TRequest{1, 3, 1011, 2, 2, {}};
    QSignalSpy answered(&master, &TModbusM::ResponseReady);
    QSignalSpy failed(&master, &TModbusM::Error);
    master.SendRequest();
    QTRY_VERIFY_WITH_TIMEOUT(!master.Busy(), Long);
    QCOMPARE(answered.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), text);
    QCOMPARE(int(master.LastError()), code);
}

void tst_LinkFaults::slaveNeedsTimeThenAnswers()
{
    QVERIFY(m_sim->fault("exception:5:150"));
    TModbusM &master = m_serial->Master();
    master.Request = ModbusFrame::TRequest{1, 3, 1011, 2, 2, {}};
    QSignalSpy answered(&master, &TModbusM::ResponseReady);
    QSignalSpy failed(&master, &TModbusM::Error);
    master.SendRequest();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, Long);
    QCOMPARE(failed.at(0).at(0).toString(), QString::fromUtf8(" 05-El esclavo requiere más tiempo"));
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, Long);
    QVERIFY(!master.Busy());
    QCOMPARE(master.ResponseData(), QByteArray::fromHex("07da0000"));
    QCOMPARE(failed.count(), 1);

    // Through the link the whole read succeeds at its first attempt.
    int32_t value = 0;
    QVERIFY(readFirmware(*m_serial, value));
    QCOMPARE(value, Firmware);
}

void tst_LinkFaults::slaveNeedsTimeThenSilence()
{
    // The real answer comes far too late: the time-out runs again after the exception.
    QVERIFY(m_sim->fault("exception:5:5000*1"));
    TModbusM &master = m_serial->Master();
    master.Request = ModbusFrame::TRequest{1, 3, 1011, 2, 2, {}};
    QSignalSpy answered(&master, &TModbusM::ResponseReady);
    QSignalSpy failed(&master, &TModbusM::Error);
    master.SendRequest();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, Long);
    QCOMPARE(failed.at(0).at(0).toString(), QString::fromUtf8(" 05-El esclavo requiere más tiempo"));
    QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral(" 07-Time out"));
    QVERIFY(!master.Busy());
    QCOMPARE(answered.count(), 0);
}

void tst_LinkFaults::recoversOnLaterAttempt_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("crc, 2nd attempt") << "crc*1";
    QTest::newRow("crc, 3rd attempt") << "crc*2";
    QTest::newRow("no answer, 3rd attempt") << "silent*2";
    QTest::newRow("noise before, 3rd attempt") << "noise-before:4*2";
    QTest::newRow("noise after, 2nd attempt") << "noise-after*1";
    QTest::newRow("truncated, 2nd attempt") << "truncate*1";
    QTest::newRow("illegal address, 2nd attempt") << "exception:2*1";
    QTest::newRow("slave busy, 3rd attempt") << "exception:6*2";
    QTest::newRow("needs more time") << "exception:5:100";
    QTest::newRow("late answer") << QStringLiteral("late:%1*1").arg(LinkTimeout + 150);
}

void tst_LinkFaults::recoversOnLaterAttempt()
{
    QFETCH(QString, fault);
    QVERIFY(m_sim->fault(fault));
    int32_t value = 0;
    QVERIFY(readFirmware(*m_serial, value));
    // Whatever arrived before, the value is the meter's: nothing broken was taken as data.
    QCOMPARE(value, Firmware);
}

void tst_LinkFaults::writeRecovers()
{
    QVERIFY(m_sim->fault("crc*2"));
    QVERIFY(m_serial->WriteInteger(2000, 0x12345678));
    QCOMPARE(m_sim->value(2000), 0x12345678);
}

void tst_LinkFaults::failsAfterThreeAttempts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("crc") << "crc";
    QTest::newRow("no answer") << "silent";
    // Noise is never read either (see masterErrors); a cut answer stands for both.
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("slave failure") << "exception:4";
}

void tst_LinkFaults::failsAfterThreeAttempts()
{
    QFETCH(QString, fault);
    QVERIFY(m_sim->fault(fault + "@1011"));
    int32_t value = 0;
    QVERIFY(!readFirmware(*m_serial, value));
    QVERIFY(!m_serial->Master().Busy());
    // The link stays usable for other registers.
    QVERIFY(m_serial->ReadInteger(1017, value));
    QCOMPARE(value, 1);
}

void tst_LinkFaults::exactlyThreeAttempts()
{
    // Three bad answers use the fault up: a fourth attempt would have succeeded, a second
    // transaction with fewer than three attempts before would still meet it.
    QVERIFY(m_sim->fault("crc*3"));
    int32_t value = 0;
    QVERIFY(!readFirmware(*m_serial, value));
    QVERIFY(m_sim->fault("crc*1"));
    QVERIFY(readFirmware(*m_serial, value));
    QCOMPARE(value, Firmware);
    QVERIFY(m_sim->fault("silent*1"));
    QVERIFY(m_sim->fault("crc*1"));
    QVERIFY(readFirmware(*m_serial, value));
}

void tst_LinkFaults::attemptsAsChosen_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("badAnswers");
    QTest::addColumn<bool>("read");
    QTest::newRow("one attempt, one bad answer") << 1 << 1 << false;
    QTest::newRow("one attempt, all good") << 1 << 0 << true;
    QTest::newRow("two attempts, one bad answer") << 2 << 1 << true;
    QTest::newRow("two attempts, two bad answers") << 2 << 2 << false;
    QTest::newRow("five attempts, four bad answers") << 5 << 4 << true;
}

// A caller that bounds its time (flowctl's --retries) chooses how often a request goes out: no more,
// no fewer.
void tst_LinkFaults::attemptsAsChosen()
{
    QFETCH(int, attempts);
    QFETCH(int, badAnswers);
    m_serial->SetRequestAttempts(attempts);
    if (badAnswers > 0)
        QVERIFY(m_sim->fault(QStringLiteral("crc*%1").arg(badAnswers)));
    QString before;
    QVERIFY(m_sim->command(QStringLiteral("requests"), &before));
    int32_t value = 0;
    QFETCH(bool, read);
    QCOMPARE(readFirmware(*m_serial, value), read);
    QString after;
    QVERIFY(m_sim->command(QStringLiteral("requests"), &after));
    QCOMPARE(after.toInt() - before.toInt(), read ? badAnswers + 1 : attempts);
}

void tst_LinkFaults::faultOnOneDataloggerBlock()
{
    QVERIFY(m_sim->fault("crc@10089")); // block 1 lies at 9999 + 90
    // Block bytes in wire order: record 0's total plus first, big-endian, its date at byte 10.
    QByteArray bytes;
    QVERIFY(m_serial->ReadDataloggerBlock(0, bytes));
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), 1000000u);
    QVERIFY(qFromBigEndian<quint32>(bytes.constData() + 10) != 0xFFFFFFFF);
    QVERIFY(!m_serial->ReadDataloggerBlock(1, bytes));
    QVERIFY(m_serial->ReadDataloggerBlock(2, bytes));
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), 1000000u + 20u * 12345u);
}

// A meter that answers every attempt after its time-out, one request after the other: whatever the
// read of the first register makes of its answers, the next read never takes one of them.
void tst_LinkFaults::lateAnswersGoToNobody()
{
    TMyCommunication &link = *m_serial;
    QVERIFY(m_sim->command(QStringLiteral("set 2000 111")));
    QVERIFY(m_sim->command(QStringLiteral("set 2002 222")));
    QVERIFY(m_sim->fault(QStringLiteral("late:%1@2000*3").arg(LinkTimeout + 100)));
    int32_t value = 0;
    if (link.ReadInteger(2000, value))
        QCOMPARE(value, 111); // an earlier attempt's answer: the same register
    QVERIFY(link.ReadInteger(2002, value));
    QCOMPARE(value, 222);
    QVERIFY(link.ReadInteger(2000, value));
    QCOMPARE(value, 111);
}

// Every frame of a read (six, over three attempts) is answered after the link gave the read up,
// while the next read waits for its own answer: that read takes none of them.
void tst_LinkFaults::tcpLateAnswersGoToNobody()
{
    QVERIFY(m_sim->command(QStringLiteral("set 2000 111")));
    QVERIFY(m_sim->command(QStringLiteral("set 2002 222")));
    // The three attempts give up after 300 + 500 + 700 ms.
    QVERIFY(m_sim->fault(QStringLiteral("late:1550@2000*6")));
    QVERIFY(m_sim->fault(QStringLiteral("late:%1@2002*1").arg(LinkTimeout - 50)));
    int32_t value = 0;
    QVERIFY(!m_tcp->ReadInteger(2000, value));
    QVERIFY(m_tcp->ReadInteger(2002, value));
    QCOMPARE(value, 222);
}

void tst_LinkFaults::comesBack(TMyCommunication &link, int firmware)
{
    int version = 0;
    QVERIFY(link.ReadFirmwareVersion(version));
    QCOMPARE(version, firmware);
    m_sim->stop(); // the simulator and socat: the device is gone
    // The first read finds the port gone, the next one cannot open it.
    for (int i = 0; i < 2; ++i)
        QVERIFY(failsInTime([&] { return link.ReadFirmwareVersion(version); }));

    QVERIFY(m_sim->restart());
    version = 0;
    QVERIFY(link.ReadFirmwareVersion(version));
    QCOMPARE(version, firmware);
}

void tst_LinkFaults::closedStaysClosed(TMyCommunication &link)
{
    link.Close();
    int version = 0;
    QVERIFY(failsInTime([&] { return link.ReadFirmwareVersion(version); }));
}

void tst_LinkFaults::portVanishesAndComesBack()
{
    comesBack(*m_serial, Firmware);
    closedStaysClosed(*m_serial);
}

std::unique_ptr<TMyCommPort> tst_LinkFaults::startLunor()
{
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    if (!m_sim->startSerial(2))
        return nullptr;
    auto link = std::make_unique<TMyCommPort>(TToolKind::Lunor);
    TLinkConfig config;
    config.ComPort = m_sim->comPort();
    config.DeviceAddress = LunorSerial;
    config.Timeout = LinkTimeout;
    link->Configure(config);
    if (!link->Open())
        return nullptr;
    return link;
}

void tst_LinkFaults::lunorPortVanishesAndComesBack()
{
    const auto link = startLunor();
    QVERIFY(link);
    comesBack(*link, LunorFirmware);
    closedStaysClosed(*link);
}

// Every attempt of a read is answered after the link gave the read up, while the next read waits
// for its own answer: on the Lunor protocol, whose integer answers do not name their address, that
// read takes none of them.
void tst_LinkFaults::lunorLateAnswersGoToNobody()
{
    const auto link = startLunor();
    QVERIFY(link);
    QVERIFY(m_sim->command(QStringLiteral("set 2000 111")));
    QVERIFY(m_sim->command(QStringLiteral("set 2004 222")));
    QVERIFY(m_sim->fault(QStringLiteral("late:%1@2000*3").arg(4 * LinkTimeout)));
    QVERIFY(m_sim->fault(QStringLiteral("late:%1@2004*1").arg(LinkTimeout - 50)));
    int32_t value = 0;
    QVERIFY(!link->ReadInteger(2000, value));
    QVERIFY(link->ReadInteger(2004, value));
    QCOMPARE(value, 222);
}

void tst_LinkFaults::tcpRecovers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("crc, 2nd attempt") << "crc*1";
    QTest::newRow("no answer, 3rd attempt") << "silent*2";
    QTest::newRow("truncated, 2nd attempt") << "truncate*1";
    QTest::newRow("illegal address, 3rd attempt") << "exception:2*2";
    QTest::newRow("needs more time") << "exception:5:100*1";
}

void tst_LinkFaults::tcpRecovers()
{
    QFETCH(QString, fault);
    QVERIFY(m_sim->fault(fault));
    int32_t value = 0;
    QVERIFY(readFirmware(*m_tcp, value));
    QCOMPARE(value, Firmware);
    QCOMPARE(m_tcp->RetryCount(), 0);
}

void tst_LinkFaults::tcpFailureThenTripleFrame()
{
    QVERIFY(m_sim->fault("crc"));
    int32_t value = 0;
    QVERIFY(!readFirmware(*m_tcp, value));
    QCOMPARE(m_tcp->RetryCount(), 3);
    // The next transaction sends its frame three times in one attempt: one good answer of three
    // is enough, and the spare answers do not spill into the transaction after.
    QVERIFY(m_sim->clearFaults());
    QVERIFY(m_sim->fault("crc*2"));
    QVERIFY(readFirmware(*m_tcp, value));
    QCOMPARE(value, Firmware);
    QCOMPARE(m_tcp->RetryCount(), 0);
    QVERIFY(m_tcp->ReadInteger(1017, value));
    QCOMPARE(value, 1);
}

void tst_LinkFaults::tcpDroppedConnectionReconnects()
{
    QVERIFY(m_sim->fault("drop*1"));
    int32_t value = 0;
    // The attempt after the drop connects again, within the same transaction.
    QVERIFY(readFirmware(*m_tcp, value));
    QCOMPARE(value, Firmware);
    QCOMPARE(int(m_tcp->ConnectionState()), int(TMyTCPModbus::csConnected));
}

// A slave that asks for more time (exception 5) sends the real answer after it; that answer must
// not be left over for the next request, whose answer has the same form.
void tst_LinkFaults::tcpBusyAnswerThenTheNextRequest()
{
    QVERIFY(m_sim->command(QStringLiteral("set 2000 111")));
    QVERIFY(m_sim->command(QStringLiteral("set 2002 222")));
    QVERIFY(m_sim->fault(QStringLiteral("exception:5:50@2000*1")));
    int32_t value = 0;
    QVERIFY(m_tcp->ReadInteger(2000, value));
    QCOMPARE(value, 111);
    QVERIFY(m_tcp->ReadInteger(2002, value));
    QCOMPARE(value, 222);
    QVERIFY(m_tcp->ReadInteger(2000, value));
    QCOMPARE(value, 111);
}

// The first attempt times out and its answer comes during the second one, which sent its frame
// twice: both copies' answers are still due, and neither is the next request's answer.
void tst_LinkFaults::tcpLateAnswerOfAnEarlierAttempt()
{
    QVERIFY(m_sim->command(QStringLiteral("set 2000 111")));
    QVERIFY(m_sim->command(QStringLiteral("set 2002 222")));
    QVERIFY(m_sim->fault(QStringLiteral("late:%1@2000*1").arg(LinkTimeout + 100)));
    int32_t value = 0;
    QVERIFY(m_tcp->ReadInteger(2000, value));
    QCOMPARE(value, 111);
    QVERIFY(m_tcp->ReadInteger(2002, value));
    QCOMPARE(value, 222);
}

void tst_LinkFaults::tcpIdleConnectionDropped()
{
    int32_t value = 0;
    QVERIFY(readFirmware(*m_tcp, value));
    QVERIFY(m_sim->command("drop")); // the gateway hangs up between requests
    QTRY_COMPARE(int(m_tcp->ConnectionState()), int(TMyTCPModbus::csDisconnected));
    // No failed transaction: the request connects again first.
    QVERIFY(readFirmware(*m_tcp, value));
    QCOMPARE(value, Firmware);
    QCOMPARE(m_tcp->RetryCount(), 0);
}

QTEST_GUILESS_MAIN(tst_LinkFaults)
#include "tst_LinkFaults.moc"

void tst_LinkFaults::tcpGatewayGoesAndComesBack()
{
    comesBack(*m_tcp, Firmware);
}
