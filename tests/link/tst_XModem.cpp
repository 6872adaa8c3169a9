/*
 * Runs the XMODEM sender over a pseudo-terminal, first against a receiver scripted in this process
 * and then against the external rx program. COM1 of the Korvel INI is mapped to side A, and init
 * builds a fresh TXModem for each test row. A test opens the sender, loads the script, sends the
 * starting 'C' and calls send, which returns when the transfer is over. The scripted receiver
 * lives on the same thread and reacts to readyRead, so it can answer only while the sender lets
 * events run. Outcomes are checked by result, error code, progress and the units that arrived.
 */
#include "link/XModem.h"
#include "link/XModemBlock.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "support/FirmwarePackage.h"
#include "support/PtyPair.h"
#include "support/TempDataHome.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Kept short because several rows wait for it to run out.
constexpr int SenderTimeout = 100; // ms
constexpr int Long = 20000;        // ms: what must happen never waits this long
const QByteArray ACK("\x06");
const QByteArray NAK("\x15");
const QByteArray CAN("\x18");
const QByteArray EOT("\x04");
// No answer to this unit.
const QByteArray Silence;

QList<QByteArray> repeated(const QByteArray &answer, int count)
{
    return QList<QByteArray>(count, answer);
}

// The receiving end on the other side of the pty: it answers each block (133 bytes) or control
// byte it receives with the next scripted answer, and with nothing once the script is used up.
class ScriptedReceiver : public QObject
{
public:
    explicit ScriptedReceiver(const QString &device)
    {
        m_port.setPortName(device);
        m_port.open(QIODevice::ReadWrite);
        // A failed open is not reported here, so tests check isOpen before relying on the
        // receiver.
        connect(&m_port, &QSerialPort::readyRead, this, &ScriptedReceiver::take);
    }
    bool isOpen() const { return m_port.isOpen(); }
    void send(const QByteArray &bytes)
    {
        m_port.write(bytes);
        // Pushes the answer out at once instead of leaving it for a later turn of the event loop.
        m_port.flush();
    }
    // To be filled before the starting 'C' is sent, since the first unit to arrive takes the first
    // entry.
    QList<QByteArray> Answers;
    QList<QByteArray> Units; // what arrived: blocks and control bytes

private:
    void take()
    {
        m_pending += m_port.readAll();
        while (!m_pending.isEmpty()) {
            // The first byte decides the length: SOH opens a whole block, anything else stands
            // alone. This works because m_pending always begins at the start of a unit.
            const qsizetype size = uint8_t(m_pending[0]) == XModemBlock::SOH ? XModemBlock::BlockSize : 1;
            // The pty may deliver a block in pieces; with 100 of 133 bytes here, they wait for the
            // next readyRead.
            if (m_pending.size() < size)
                return;
            // Recorded whether or not an answer is left, so units sent after the script ran out
            // show up too.
            Units << m_pending.left(size);
            m_pending.remove(0, size);
            if (!Answers.isEmpty())
                send(Answers.takeFirst());
        }
    }

    QSerialPort m_port;
    QByteArray m_pending;
};
} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

// The sender on a real pty: against a receiver scripted byte by byte, and against lrzsz's rx.
class tst_XModem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusedStarts();
    void transfers_data();
    void transfers();
    void blocksOnTheWire();
    void blockNumbersWrap();
    void lrzszReceives_data();
    void lrzszReceives();

private:
    void openSender(int comPort);
    bool send(const QByteArray &bytes, QList<int> *progress = nullptr);

    TempDataHome m_home;
    PtyPair m_pty;
    std::unique_ptr<TXModem> m_sender;
};

void tst_XModem::initTestCase()
{
    QVERIFY(m_pty.start());
    IniFile ini(Places::ToolIni(TToolKind::Korvel));
    // The sender is built for the same tool kind, so its COM1 leads to side A.
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"), m_pty.deviceA()));
}

void tst_XModem::init()
{
    m_sender = std::make_unique<TXModem>(TToolKind::Korvel);
}

void tst_XModem::cleanup()
{
    // Tests leave the port open, and the next openSender needs side A again, so the sender is
    // destroyed after each row.
    m_sender.reset();
}

void tst_XModem::openSender(int comPort)
{
    m_sender->SetComPort(uint8_t(comPort));
    m_sender->SetComPortSpeed(br115200);
    m_sender->SetComPortRtsControl(rcRTSDISABLE);
    m_sender->SetTimeout(SenderTimeout);
    QVERIFY(m_sender->OpenPort());
}

// Sends from memory. The buffer is a local handed over by reference, which is enough because the
// transfer ends before SendStream returns. Without a progress list the percentages are dropped.
bool tst_XModem::send(const QByteArray &bytes, QList<int> *progress)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    return m_sender->SendStream(stream, [progress](int percent) {
        if (progress)
            *progress << percent;
    });
}

void tst_XModem::refusedStarts()
{
    QSignalSpy errors(m_sender.get(), &TXModem::Error);
    // No port has been opened yet, so this must fail with xePortClosed before any waiting for a
    // receiver.
    QVERIFY(!send(FirmwarePackage::Image(10)));
    QCOMPARE(m_sender->LastError(), TXModem::xePortClosed);

    openSender(1);
    ScriptedReceiver receiver(m_pty.deviceB());
    QVERIFY(receiver.isOpen());
    // Ten bytes make one block, so the script needs one ACK for it and one for the EOT.
    receiver.Answers = {ACK, ACK};
    receiver.send("C");
    // A second transfer started while the first runs (from its progress step) is refused.
    bool second = true;
    QBuffer stream;
    stream.setData(FirmwarePackage::Image(10));
    stream.open(QIODevice::ReadOnly);
    QVERIFY(m_sender->SendStream(stream, [&](int) { second = send(FirmwarePackage::Image(5)); }));
    QVERIFY(!second);
    // One error for each refused start; the running transfer reports none and still succeeds.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).at(0).value<uint8_t>(), uint8_t(TXModem::xePortClosed));
    QCOMPARE(errors.at(1).at(0).value<uint8_t>(), uint8_t(TXModem::xeBusy));
    QVERIFY(!m_sender->Busy());
}

void tst_XModem::transfers_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("error");
    // 01 marks a block and 04 an EOT, so this column shows how often each was sent.
    QTest::addColumn<QByteArray>("units"); // the first byte of each unit received, in order
    const QByteArray none;
    QTest::newRow("empty stream: EOT at once")
        << 0 << QByteArray("C") << QList<QByteArray>{ACK} << true << 0 << QByteArray("\x04");
    QTest::newRow("noise before C") << 1 << QByteArray("\x15zC") << QList<QByteArray>{ACK, ACK} << true << 0
                                    << QByteArray("\x01\x04");
    // 129 bytes need two blocks. The first is refused and repeated, then come the second and the
    // EOT: 01 01 01 04.
    QTest::newRow("NAK once, block sent again")
        << 129 << QByteArray("C") << QList<QByteArray>{NAK, ACK, ACK, ACK} << true << 0
        << QByteArray("\x01\x01\x01\x04");
    QTest::newRow("other byte counts as a refusal")
        << 1 << QByteArray("C") << QList<QByteArray>{"?", ACK, ACK} << true << 0
        << QByteArray("\x01\x01\x04");
    // A silent receiver makes the sender repeat the EOT after the timeout, unlike a data block,
    // which is not repeated on silence (see "silent mid-transfer").
    QTest::newRow("EOT acknowledged late") << 1 << QByteArray("C") << QList<QByteArray>{ACK, Silence, ACK}
                                           << true << 0 << QByteArray("\x01\x04\x04");
    QTest::newRow("EOT refused once") << 1 << QByteArray("C") << QList<QByteArray>{ACK, NAK, ACK} << true << 0
                                      << QByteArray("\x01\x04\x04");
    QTest::newRow("C never comes") << 1 << none << QList<QByteArray>{} << false << 1 << none;
    QTest::newRow("only other bytes") << 1 << QByteArray("\x15") << QList<QByteArray>{} << false << 1 << none;
    // 300 bytes make three blocks. The second gets no answer, is sent just once, and the transfer
    // ends with error 2.
    QTest::newRow("silent mid-transfer")
        << 300 << QByteArray("C") << QList<QByteArray>{ACK} << false << 2 << QByteArray("\x01\x01");
    QTest::newRow("CAN") << 300 << QByteArray("C") << QList<QByteArray>{ACK, CAN} << false << 3
                         << QByteArray("\x01\x01");
    // An EOT in answer to a block ends the transfer like a CAN, with the same error 3.
    QTest::newRow("EOT from the receiver")
        << 300 << QByteArray("C") << QList<QByteArray>{EOT} << false << 3 << QByteArray("\x01");
    // The tenth refusal of the same block ends the transfer: ten copies on the wire, no eleventh.
    QTest::newRow("ten refusals") << 1 << QByteArray("C") << repeated(NAK, 10) << false << 5
                                  << QByteArray(10, '\x01');
    // Attempts for the EOT are limited to ten as well, giving one block and ten EOTs.
    QTest::newRow("EOT never acknowledged")
        << 1 << QByteArray("C") << QList<QByteArray>{ACK} + repeated(NAK, 10) << false << 5
        << QByteArray("\x01") + QByteArray(10, '\x04');
}

// The outcome and what went over the wire; the port stays open for the caller to close.
void tst_XModem::transfers()
{
    QFETCH(int, size);
    QFETCH(QByteArray, start);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QByteArray, units);
    openSender(1);
    ScriptedReceiver receiver(m_pty.deviceB());
    QVERIFY(receiver.isOpen());
    receiver.Answers = answers;
    // The start bytes wait in the pty until the sender looks for them; rows without any leave it
    // to time out.
    if (!start.isEmpty())
        receiver.send(start);
    QTEST(send(FirmwarePackage::Image(size)), "sent");
    QTEST(int(m_sender->LastError()), "error");
    QByteArray firstBytes;
    for (const QByteArray &unit : std::as_const(receiver.Units))
        firstBytes.append(unit.front());
    // Compared as hex so that a failure prints readable control bytes.
    QCOMPARE(firstBytes.toHex(' '), units.toHex(' '));
    QVERIFY(!m_sender->Busy());
    QVERIFY(m_sender->IsPortOpen());
}

// Two blocks (the second filled), the progress after each answer, a refusal included.
void tst_XModem::blocksOnTheWire()
{
    openSender(1);
    ScriptedReceiver receiver(m_pty.deviceB());
    QVERIFY(receiver.isOpen());
    // In order: block 1 accepted, block 2 refused, block 2 accepted, EOT accepted. Progress is 50
    // after the first, 50 again after the refusal and 100 after the third; the EOT adds no step.
    receiver.Answers = {ACK, NAK, ACK, ACK};
    receiver.send("C");
    const QByteArray data = QByteArray(128, 'a') + "bc";
    QList<int> progress;
    QVERIFY(send(data, &progress));
    QCOMPARE(progress, (QList<int>{50, 50, 100}));
    QCOMPARE(receiver.Units.size(), 4);
    const QByteArray block1 = QByteArray::fromHex("0101FE") + QByteArray(128, 'a');
    // The header is SOH, the block number and its complement (255 - 2 = FD). Two data bytes leave
    // 126 to fill with 1A.
    const QByteArray block2 = QByteArray::fromHex("0102FD") + "bc" + QByteArray(126, '\x1A');
    // 131 is the 3 header bytes plus 128 of data. The last two of the 133 hold the check value,
    // which rx verifies in lrzszReceives.
    QCOMPARE(receiver.Units[0].first(131).toHex(), block1.toHex());
    // Compared in full: a repeated block must be identical, number and check value included.
    QCOMPARE(receiver.Units[1].toHex(), receiver.Units[2].toHex());
    QCOMPARE(receiver.Units[1].first(131).toHex(), block2.toHex());
    QCOMPARE(receiver.Units[3], EOT);
}

void tst_XModem::blockNumbersWrap()
{
    openSender(1);
    ScriptedReceiver receiver(m_pty.deviceB());
    QVERIFY(receiver.isOpen());
    // 257 full blocks and one EOT make 258 units.
    receiver.Answers = repeated(ACK, 258);
    receiver.send("C");
    QVERIFY(send(FirmwarePackage::Image(257 * 128)));
    QCOMPARE(receiver.Units.size(), 258);
    // Units count from 0 and blocks from 1, so index 254 is block 255. The next number is 0, not
    // 1, and after it comes 1 again.
    QCOMPARE(receiver.Units[254].mid(1, 2).toHex(), QByteArray("ff00"));
    QCOMPARE(receiver.Units[255].mid(1, 2).toHex(), QByteArray("00ff"));
    QCOMPARE(receiver.Units[256].mid(1, 2).toHex(), QByteArray("01fe"));
}

void tst_XModem::lrzszReceives_data()
{
    QTest::addColumn<int>("size");
    // Covers the empty stream, both sides of a block boundary, and 32769 = 256 * 128 + 1, whose
    // 257 blocks make the number wrap with a real receiver.
    for (const int size : {0, 1, 127, 128, 129, 32769})
        QTest::addRow("%d bytes", size) << size;
}

// lrzsz's receiver keeps the fill of the last block: the file is the stream up to a whole block.
void tst_XModem::lrzszReceives()
{
    QFETCH(int, size);
    const QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("ttyRx"));
    QProcess socat;
    // rx gets a relative file name, so this puts out.bin into the temporary folder.
    socat.setWorkingDirectory(folder.path());
    socat.setStandardErrorFile(QProcess::nullDevice());
    socat.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0,wait-slave").arg(device),
                                          QStringLiteral("EXEC:rx -q -c out.bin")});
    QVERIFY(socat.waitForStarted(Long));
    // The link appears only after socat has made its pty; opening earlier would find no device.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(device), Long);
    IniFile ini(Places::ToolIni(TToolKind::Korvel));
    // Each row has its own temporary folder, so the mapping is rewritten before the port is
    // opened.
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("2"), device));
    openSender(2);
    // rx starts once the pty is open (wait-slave), so its first 'C' is not lost; it may take half a
    // second to come.
    m_sender->SetTimeout(1000);

    const QByteArray data = FirmwarePackage::Image(size);
    const bool sent = send(data);
    // Checked before the result so that a failure names the error and not just false.
    QCOMPARE(m_sender->LastError(), TXModem::xeNone);
    QVERIFY(sent);
    m_sender->ClosePort();
    // Reading waits until socat has ended, when the file is no longer being written.
    QTRY_COMPARE_WITH_TIMEOUT(socat.state(), QProcess::NotRunning, Long);
    QFile received(folder.filePath(QStringLiteral("out.bin")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    // For 129 bytes the file holds 256, the last 127 of them fill; for 0 bytes it is empty.
    QCOMPARE(received.readAll(), FirmwarePackage::Padded(data));
}

QTEST_GUILESS_MAIN(tst_XModem)
#include "tst_XModem.moc"
