/*
 * Drives TModbusM through a real pty and checks what it sends, which signal ends a request and
 * what state it is left in. Every test gets a new master with spies on ResponseReady and Error,
 * while the pty pair and the ini that maps COM numbers to devices are shared. A typical test calls
 * openMaster and openPeer, then startRead, lets the peer send bytes and waits on a spy. That wait
 * runs the event loop in which the master works; the peer helpers block without it. Afterwards
 * LastError, Busy and ResponseData are compared.
 */
#include "link/ModbusM.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "support/PtyPair.h"
#include "support/TempDataHome.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// The master on a real pty; the other end is a plain port the test scripts byte by byte.
class tst_ModbusM : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // initTestCase runs once, but init and cleanup run around each test and also around each row
    // of a data table, so no row sees the master of the one before.
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void propertyRules();
    void openFailsWithoutDevice();
    void closedPortRefuses();
    void readAnswered();
    void writeFramesOnTheWire_data();
    void writeFramesOnTheWire();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void exactLengthOnly_data();
    void exactLengthOnly();
    void leftoversPurgedByNextRequest();
    void badAnswers_data();
    void badAnswers();
    void exceptions_data();
    void exceptions();
    void slaveNeedsTimeThenAnswers();
    void slaveNeedsTimeThenSilence();
    void busyRefusesSecondRequest();
    void answerTakenAsBytesArrive();
    void closeEndsRequest();
    void portVanishesAndReopens();
    void refusedSettingsDoNotFailOpen();
    void writePortAndOutputSpace();

private:
    // Opens the master on COM 1 (the link's pty end) with a time-out in ms.
    void openMaster(uint16_t timeout);
    void openPeer();
    // The request as the peer receives it.
    QByteArray peerReceives(qsizetype count);
    void peerSends(const QByteArray &bytes);
    // Starts a read of two registers at 2 from slave 17 and checks it on the wire.
    void startRead();

    // Also supplies the directory for a device path that does not exist, used for COM 2.
    TempDataHome m_home;
    PtyPair m_pty;
    // Built by init and destroyed by cleanup. The two spies below watch this object and are
    // replaced along with it.
    std::unique_ptr<TModbusM> m_master;
    std::unique_ptr<QSignalSpy> m_answered;
    std::unique_ptr<QSignalSpy> m_failed;
    // The far end of the pty, playing the slave. The object outlives the single test, so cleanup
    // closes it and openPeer opens it again.
    QSerialPort m_peer;
};

namespace {
// A read of two registers at 2 from slave 17 and pymodbus's answers to it.
const QByteArray ReadRequest = QByteArray::fromHex("110300020002675b");
// Slave 17, function 3, byte count 4, the data 00 00 42 41 and the CRC: nine bytes, the length
// that a read of two registers must have.
const QByteArray ReadAnswer = QByteArray::fromHex("110304000042411b62");
// Function 3 with the exception bit gives 83, followed by exception code 5. Unlike other
// exceptions, this one leaves the request running.
const QByteArray SlaveNeedsTime = QByteArray::fromHex("11830580f6");
constexpr int Long = 10000; // ms: an answer that must come never waits this long
} // namespace

// Writes the COM map before any master exists: port 1 is one pty end, port 2 a path that cannot be
// opened. The ini belongs to a tool kind, so it must be the same kind that init passes to the
// master.
void tst_ModbusM::initTestCase()
{
    QVERIFY(m_pty.start());
    IniFile ini(Places::ToolIni(TToolKind::Varnex));
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"), m_pty.deviceA()));
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("2"), m_home.path() + "/no-such-tty"));
}

void tst_ModbusM::init()
{
    m_master = std::make_unique<TModbusM>(TToolKind::Varnex);
    m_answered = std::make_unique<QSignalSpy>(m_master.get(), &TModbusM::ResponseReady);
    m_failed = std::make_unique<QSignalSpy>(m_master.get(), &TModbusM::Error);
}

// The spies go first, so nothing the master emits while it is destroyed is recorded.
void tst_ModbusM::cleanup()
{
    m_answered.reset();
    m_failed.reset();
    m_master.reset();
    m_peer.close();
}

// The port number is set before opening, since it cannot be changed on an open port. A QVERIFY
// that fails in a helper like this one returns from the helper only; the test that called it
// carries on.
void tst_ModbusM::openMaster(uint16_t timeout)
{
    m_master->SetComPort(1);
    m_master->SetTimeout(timeout);
    m_master->Request.SlaveId = 17;
    QVERIFY(m_master->OpenPort());
    QVERIFY(m_master->IsPortOpen());
}

void tst_ModbusM::openPeer()
{
    m_peer.setPortName(m_pty.deviceB());
    QVERIFY(m_peer.open(QIODevice::ReadWrite));
    // Drops bytes that an earlier test may have left in the line, so that peerReceives starts with
    // this test's request.
    m_peer.clear();
}

QByteArray tst_ModbusM::peerReceives(qsizetype count)
{
    QByteArray bytes;
    QDeadlineTimer bound(Long);
    while (bytes.size() < count && !bound.hasExpired()) {
        // Reads no more than is still missing. Surplus bytes stay in the port, where a test can
        // look for them, as busyRefusesSecondRequest does.
        if (m_peer.bytesAvailable() > 0 || m_peer.waitForReadyRead(int(bound.remainingTime())))
            bytes += m_peer.read(count - bytes.size());
    }
    return bytes;
}

void tst_ModbusM::peerSends(const QByteArray &bytes)
{
    m_peer.write(bytes);
    // Waits until the bytes have left the port's buffer, because no event loop runs here to send
    // them later.
    QVERIFY(m_peer.waitForBytesWritten(Long));
}

// Needs both ends open and the slave number that openMaster sets. On return the request is on the
// wire and still unanswered, so the test decides how it ends.
void tst_ModbusM::startRead()
{
    m_master->Request.FunctionCode = 3;
    m_master->Request.Offset = 2;
    m_master->Request.Quantity = 2;
    m_master->SendRequest();
    // Busy must be set as soon as SendRequest returns, before any event is processed.
    QVERIFY(m_master->Busy());
    QCOMPARE(peerReceives(ReadRequest.size()).toHex(' '), ReadRequest.toHex(' '));
}

// Looks at a master that init has just built and nobody has touched. The other test functions rely
// on some of these values, such as the register size of 2.
void tst_ModbusM::defaults()
{
    const TModbusM &m = *m_master;
    QCOMPARE(m.ComPort(), uint8_t(0));
    QCOMPARE(m.ComPortSpeed(), br9600);
    QCOMPARE(m.ComPortDataBits(), db8BITS);
    QCOMPARE(m.ComPortStopBits(), sb1BITS);
    QCOMPARE(m.ComPortParity(), ptNONE);
    QCOMPARE(m.ComPortHwHandshaking(), hhNONE);
    QCOMPARE(m.ComPortRtsControl(), rcRTSEnable);
    QCOMPARE(m.EnableDTROnOpen(), false);
    QCOMPARE(m.Request.SlaveId, uint8_t(0));
    QCOMPARE(m.Request.FunctionCode, uint8_t(0));
    QCOMPARE(m.Request.Offset, uint16_t(0));
    QCOMPARE(m.Request.Quantity, uint16_t(0));
    QCOMPARE(m.Request.RegisterDim, uint8_t(2));
    QCOMPARE(m.Busy(), false);
    QCOMPARE(int(m.LastError()), 0);
    QCOMPARE(m.IsPortOpen(), false);
    // The default time-out depends on the tool kind: 3000 ms for Varnex, 1000 ms for the two
    // below.
    QCOMPARE(m.Timeout(), uint16_t(3000));
    QCOMPARE(TModbusM(TToolKind::Korvel).Timeout(), uint16_t(1000));
    QCOMPARE(TModbusM(TToolKind::Lunor).Timeout(), uint16_t(1000));
}

// Setters drop values they do not accept without an error: a time-out of 10 ms or less, and a new
// port number while the port is open.
void tst_ModbusM::propertyRules()
{
    // The limit lies between 10 and 11: the first leaves the 3000 ms in place, the second is
    // taken.
    m_master->SetTimeout(10);
    QCOMPARE(m_master->Timeout(), uint16_t(3000));
    m_master->SetTimeout(11);
    QCOMPARE(m_master->Timeout(), uint16_t(11));
    openMaster(500);
    m_master->SetComPort(2);
    QCOMPARE(m_master->ComPort(), uint8_t(1));
    m_master->ClosePort();
    QVERIFY(!m_master->IsPortOpen());
    // The same call that was ignored on the open port works once it is closed.
    m_master->SetComPort(2);
    QCOMPARE(m_master->ComPort(), uint8_t(2));
}

void tst_ModbusM::openFailsWithoutDevice()
{
    m_master->SetComPort(2); // mapped to a path that does not exist
    QVERIFY(!m_master->OpenPort());
    QVERIFY(!m_master->IsPortOpen());
    m_master->SetComPort(0); // no COM0 anywhere
    QVERIFY(!m_master->OpenPort());
    // Two failed attempts leave nothing behind that would stop a valid port from opening on the
    // same object.
    m_master->SetComPort(1);
    QVERIFY(m_master->OpenPort());
    QVERIFY(m_master->OpenPort()); // already open: nothing to do
}

void tst_ModbusM::closedPortRefuses()
{
    m_master->Request.FunctionCode = 3;
    m_master->SendRequest();
    // Checked without waiting, so Error has to be emitted inside SendRequest itself.
    QCOMPARE(m_failed->count(), 1);
    QCOMPARE(m_failed->at(0).at(0).toString(), QStringLiteral(" 11-Puerto no iniciado"));
    QCOMPARE(int(m_master->LastError()), 11);
    QVERIFY(!m_master->Busy());
}

// The plain good case: one request, one whole answer, one ResponseReady and no Error.
void tst_ModbusM::readAnswered()
{
    openMaster(Long);
    openPeer();
    startRead();
    peerSends(ReadAnswer);
    // The master gets its turn in this wait. peerSends does not run the event loop, so the signal
    // cannot slip by before the spy starts waiting.
    QVERIFY(m_answered->wait(Long));
    QCOMPARE(m_failed->count(), 0);
    // ResponseData holds the four data bytes alone, without slave, function, byte count and CRC.
    QCOMPARE(m_master->ResponseData().toHex(' '), QByteArray("00 00 42 41"));
    QCOMPARE(int(m_master->LastError()), 0);
    QVERIFY(!m_master->Busy());
}

void tst_ModbusM::writeFramesOnTheWire_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QByteArray>("writeData");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // Frames as libmodbus builds and answers them (CRCs from pymodbus).
    QTest::newRow("16 write registers")
        << 16 << 2 << QByteArray::fromHex("56781234") << QByteArray::fromHex("1110000200020456781234ba50")
        << QByteArray::fromHex("111000020002e298");
    // The answer to a single write is an exact echo, so request and answer are the same bytes.
    QTest::newRow("6 write register")
        << 6 << 0 << QByteArray::fromHex("1234") << QByteArray::fromHex("11060002123427ed")
        << QByteArray::fromHex("11060002123427ed");
}

void tst_ModbusM::writeFramesOnTheWire()
{
    QFETCH(int, function);
    QFETCH(int, quantity);
    QFETCH(QByteArray, writeData);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    openMaster(Long);
    openPeer();
    m_master->Request.FunctionCode = uint8_t(function);
    m_master->Request.Offset = 2;
    m_master->Request.Quantity = uint16_t(quantity);
    m_master->Request.WriteData = writeData;
    m_master->SendRequest();
    QCOMPARE(peerReceives(request.size()).toHex(' '), request.toHex(' '));
    peerSends(answer);
    QVERIFY(m_answered->wait(Long));
    // Bytes 4 and 5 follow slave, function and address. They hold the count 00 02 for function 16
    // and the value 12 34 for function 6.
    QCOMPARE(m_master->ResponseData(), answer.mid(4, 2));
}

void tst_ModbusM::refusedBeforeSending_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("writeData");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown function") << 7 << QByteArray() << 1 << QString::fromUtf8(" 01-Función ilegal");
    // With the quantity of 2 set in the test, function 16 needs four bytes and gets two. The text
    // for code 3 consists of two spaces.
    QTest::newRow("too little write data") << 16 << QByteArray("\x01\x02", 2) << 3 << QStringLiteral("  ");
}

// No peer is opened because nothing should be sent. As on a closed port, the error comes from
// within SendRequest and the master stays free.
void tst_ModbusM::refusedBeforeSending()
{
    QFETCH(int, function);
    QFETCH(QByteArray, writeData);
    QFETCH(int, code);
    QFETCH(QString, text);
    openMaster(Long);
    m_master->Request.FunctionCode = uint8_t(function);
    m_master->Request.Quantity = 2;
    m_master->Request.WriteData = writeData;
    m_master->SendRequest();
    QCOMPARE(m_failed->count(), 1);
    QCOMPARE(m_failed->at(0).at(0).toString(), text);
    QCOMPARE(int(m_master->LastError()), code);
    QVERIFY(!m_master->Busy());
}

// The read expects 9 bytes, or 5 for an exception. These rows give 12, 10, 6 and 14, and the good
// answer inside three of them is not searched for.
void tst_ModbusM::exactLengthOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("noise before") << QByteArray::fromHex("00ff00") + ReadAnswer;
    QTest::newRow("noise after") << ReadAnswer + QByteArray::fromHex("00");
    QTest::newRow("truncated") << ReadAnswer.left(6);
    QTest::newRow("exception and answer together") << SlaveNeedsTime + ReadAnswer;
}

// The time-out is short because each row has to run into it. The outcome is 7 and not 9: bytes of
// a wrong length are never judged as an answer.
void tst_ModbusM::exactLengthOnly()
{
    QFETCH(QByteArray, bytes);
    openMaster(300);
    openPeer();
    startRead();
    peerSends(bytes);
    QVERIFY(m_failed->wait(Long));
    QCOMPARE(m_failed->at(0).at(0).toString(), QStringLiteral(" 07-Time out"));
    QCOMPARE(int(m_master->LastError()), 7);
    QCOMPARE(m_answered->count(), 0);
    QVERIFY(!m_master->Busy());
}

void tst_ModbusM::leftoversPurgedByNextRequest()
{
    openMaster(300);
    openPeer();
    startRead();
    QVERIFY(m_failed->wait(Long));
    QCOMPARE(int(m_master->LastError()), 7);
    // A late answer and some noise arrive while nothing is asked; the master leaves them alone.
    peerSends(ReadAnswer + QByteArray::fromHex("0102"));
    // Nine bytes of answer and two of noise. The check keeps the event loop running while it
    // waits, so the master has had its chance to take them by mistake.
    QTRY_COMPARE_WITH_TIMEOUT(m_master->InputWaiting(), int(ReadAnswer.size() + 2), Long);
    QCOMPARE(m_answered->count(), 0);
    // Raised for the second read, which should be answered and not cut off after 300 ms.
    m_master->SetTimeout(Long);
    // Sending must empty the input first. Otherwise the 11 old bytes and the 9 new ones would make
    // 20, which matches no answer length.
    startRead();
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
    QCOMPARE(m_answered->count(), 1);
    // Still the one time-out from the first read.
    QCOMPARE(m_failed->count(), 1);
}

// All rows are nine bytes long, as the read expects, so they pass the length check and are refused
// for their content.
void tst_ModbusM::badAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString communication = QString::fromUtf8(" 09-Error de comunicación");
    QTest::newRow("CRC") << QByteArray::fromHex("110304000042411b63") << 9 << communication;
    QTest::newRow("another slave") << QByteArray::fromHex("120304000042412862") << 9 << communication;
    QTest::newRow("another function")
        << QByteArray::fromHex("110404000042411ad5") << 1 << QString::fromUtf8(" 01-Función ilegal");
    QTest::newRow("byte count") << QByteArray::fromHex("110302000042419362") << 4
                                << QStringLiteral(" 04-Error de trabajo del esclavo");
}

void tst_ModbusM::badAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QString, text);
    openMaster(Long);
    openPeer();
    startRead();
    peerSends(answer);
    QVERIFY(m_failed->wait(Long));
    QCOMPARE(m_failed->at(0).at(0).toString(), text);
    QCOMPARE(int(m_master->LastError()), code);
    QCOMPARE(m_answered->count(), 0);
    QVERIFY(!m_master->Busy());
}

void tst_ModbusM::exceptions_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Five bytes where the read expects nine: taken all the same.
    QTest::newRow("1") << QByteArray::fromHex("1183018135") << 1 << QString::fromUtf8(" 01-Función ilegal");
    QTest::newRow("2") << QByteArray::fromHex("118302c134") << 2 << QString::fromUtf8(" 02-Dirección ilegal");
    // Code 3 is passed on like the others, though its text is just two spaces.
    QTest::newRow("3") << QByteArray::fromHex("11830300f4") << 3 << QStringLiteral("  ");
    QTest::newRow("4") << QByteArray::fromHex("1183044136") << 4
                       << QStringLiteral(" 04-Error de trabajo del esclavo");
    QTest::newRow("6") << QByteArray::fromHex("118306c0f7") << 6
                       << QString::fromUtf8(" 06-El esclavo está ocupado y no atiende al query");
    QTest::newRow("8") << QByteArray::fromHex("1183084133") << 8
                       << QStringLiteral(" 08-Error de acceso a memoria del esclavo");
    QTest::newRow("0: slave failure")
        << QByteArray::fromHex("11830040f5") << 4 << QStringLiteral(" 04-Error de trabajo del esclavo");
    QTest::newRow("9: slave failure")
        << QByteArray::fromHex("11830980f3") << 4 << QStringLiteral(" 04-Error de trabajo del esclavo");
}

void tst_ModbusM::exceptions()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QString, text);
    openMaster(Long);
    openPeer();
    startRead();
    peerSends(answer);
    QVERIFY(m_failed->wait(Long));
    // A single Error, and Busy is off afterwards: these exceptions end the request, so no time-out
    // follows them.
    QCOMPARE(m_failed->count(), 1);
    QCOMPARE(m_failed->at(0).at(0).toString(), text);
    QCOMPARE(int(m_master->LastError()), code);
    QVERIFY(!m_master->Busy());
}

// Exception 5 is reported through Error at once, but the request stays open and a later answer
// completes it.
void tst_ModbusM::slaveNeedsTimeThenAnswers()
{
    openMaster(Long);
    openPeer();
    startRead();
    peerSends(SlaveNeedsTime);
    QVERIFY(m_failed->wait(Long));
    QCOMPARE(m_failed->at(0).at(0).toString(), QString::fromUtf8(" 05-El esclavo requiere más tiempo"));
    QCOMPARE(int(m_master->LastError()), 5);
    QVERIFY(m_master->Busy());
    // The answer is accepted only if the five exception bytes were already taken out of the input;
    // together they would make 14 bytes, a length that is refused.
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
    QCOMPARE(m_master->ResponseData().toHex(' '), QByteArray("00 00 42 41"));
    QCOMPARE(m_failed->count(), 1);
    QVERIFY(!m_master->Busy());
}

// The time-out keeps guarding a request after exception 5, so a slave that then falls silent ends
// it with a second error.
void tst_ModbusM::slaveNeedsTimeThenSilence()
{
    openMaster(300);
    openPeer();
    startRead();
    peerSends(SlaveNeedsTime);
    // Waits for the count to reach 2, since a single wait on the spy would return at the first
    // error.
    QTRY_COMPARE_WITH_TIMEOUT(m_failed->count(), 2, Long);
    QCOMPARE(m_failed->at(0).at(0).toString(), QString::fromUtf8(" 05-El esclavo requiere más tiempo"));
    QCOMPARE(m_failed->at(1).at(0).toString(), QStringLiteral(" 07-Time out"));
    QVERIFY(!m_master->Busy());
    QCOMPARE(m_answered->count(), 0);
}

void tst_ModbusM::busyRefusesSecondRequest()
{
    openMaster(Long);
    openPeer();
    startRead();
    // Refused at once with code 10. LastError now tells of the refused call, while Busy still
    // belongs to the first request.
    m_master->SendRequest();
    QCOMPARE(m_failed->count(), 1);
    QCOMPARE(m_failed->at(0).at(0).toString(), QStringLiteral(" 10-Controlador ocupado"));
    QCOMPARE(int(m_master->LastError()), 10);
    QVERIFY(m_master->Busy());
    // The running request goes on: it was never purged or resent.
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
    // peerReceives took exactly the first request, so anything left here would be a second one on
    // the wire.
    QCOMPARE(m_peer.bytesAvailable(), 0);
}

void tst_ModbusM::answerTakenAsBytesArrive()
{
    openMaster(Long);
    openPeer();
    // Without the poll tick only arriving bytes can complete the answer.
    auto *poll = m_master->findChild<QTimer *>(QStringLiteral("PollTimer"));
    // The timer is found by its object name. If it were renamed or not running, the test would
    // stop here and not pass without having proved its point.
    QVERIFY(poll && poll->isActive());
    poll->stop();
    startRead();
    peerSends(ReadAnswer.left(4));
    // An incomplete answer stays in the input and is not consumed piece by piece; the other five
    // bytes then bring it to nine.
    QTRY_COMPARE_WITH_TIMEOUT(m_master->InputWaiting(), 4, Long);
    QCOMPARE(m_answered->count(), 0);
    peerSends(ReadAnswer.mid(4));
    QVERIFY(m_answered->wait(Long));
    QCOMPARE(m_master->ResponseData().toHex(' '), QByteArray("00 00 42 41"));
}

// Closing the port in the middle of a request ends it with code 11, emitted within ClosePort
// itself, and the port can be opened again afterwards.
void tst_ModbusM::closeEndsRequest()
{
    openMaster(Long);
    openPeer();
    startRead();
    m_master->ClosePort();
    QCOMPARE(m_failed->count(), 1);
    QCOMPARE(int(m_master->LastError()), 11);
    QVERIFY(!m_master->Busy());
    QCOMPARE(m_master->OutputSpace(), -1);
    QVERIFY(m_master->OpenPort());
}

void tst_ModbusM::portVanishesAndReopens()
{
    openMaster(Long);
    openPeer();
    startRead();
    m_peer.close();
    // Takes the device away from under the open port. The master must notice this itself, report
    // code 9 and close the port, not wait for its time-out.
    m_pty.stop();
    QVERIFY(m_failed->wait(Long));
    QCOMPARE(m_failed->at(0).at(0).toString(), QString::fromUtf8(" 09-Error de comunicación"));
    QVERIFY(!m_master->Busy());
    QVERIFY(!m_master->IsPortOpen());
    m_master->SendRequest();
    QCOMPARE(int(m_master->LastError()), 11);

    // The cable is back: the same COM port opens again and works.
    QVERIFY(m_pty.start());
    // The port number was not set again and the ini still holds the device name from initTestCase,
    // so the restarted pair has to come up under that name. The tests declared after this one need
    // the pair running too.
    QVERIFY(m_master->OpenPort());
    openPeer();
    m_answered->clear();
    startRead();
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
}

// Settings that the device refuses must neither stop the port from opening nor raise Error,
// whether they are made before opening or while it is open.
void tst_ModbusM::refusedSettingsDoNotFailOpen()
{
    // A pty refuses parity, data bits, RTS, DTR and RS485; the port opens all the same.
    m_master->SetComPortSpeed(br19200);
    m_master->SetComPortParity(ptEVEN);
    m_master->SetComPortDataBits(db7BITS);
    m_master->SetComPortStopBits(sb2BITS);
    m_master->SetComPortRtsControl(rcRTSToggle);
    m_master->SetEnableDTROnOpen(true);
    openMaster(Long);
    openPeer();
    startRead();
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
    // Changes while open are applied the same way.
    m_master->SetComPortParity(ptODD);
    m_master->SetComPortRtsControl(rcRTSDISABLE);
    m_master->SetComPortHwHandshaking(hhRTSCTS);
    // Hardware handshaking is switched off again before the next read, so that read runs without
    // it.
    m_master->SetComPortHwHandshaking(hhNONE);
    m_master->SetComPortSpeed(br256000);
    QVERIFY(m_master->IsPortOpen());
    // The property keeps the value that was asked for, even though the pty did not accept it.
    QCOMPARE(m_master->ComPortParity(), ptODD);
    startRead();
    peerSends(ReadAnswer);
    QVERIFY(m_answered->wait(Long));
    QCOMPARE(m_failed->count(), 0);
}

// On a closed port the two queries give -1, which sets it apart from an open port with an empty
// queue, and WritePort reports 0 bytes written.
void tst_ModbusM::writePortAndOutputSpace()
{
    QCOMPARE(m_master->OutputSpace(), -1);
    QCOMPARE(m_master->WritePort("abc"), 0);
    QCOMPARE(m_master->InputWaiting(), -1);
    openMaster(Long);
    openPeer();
    // Nothing has been written yet, so the whole queue is free.
    QCOMPARE(m_master->OutputSpace(), TModbusM::QueueSize);
    // WritePort sends raw bytes: the peer gets abc as it is, with no framing or CRC, and no
    // request is started.
    QCOMPARE(m_master->WritePort("abc"), 3);
    QCOMPARE(peerReceives(3), QByteArray("abc"));
}

QTEST_GUILESS_MAIN(tst_ModbusM)
#include "tst_ModbusM.moc"
