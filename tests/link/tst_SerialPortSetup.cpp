/*
 * Exercises SerialPortSetup on a pseudo-terminal pair instead of real hardware: device lookup by
 * COM number, baud rates, opening, line settings and the text for a failed open. The code under
 * test opens side A, while a plain QSerialPort on side B plays the peer. initTestCase starts the
 * pair and writes the INI entries that the lookup rows depend on. Ports are locals of their tests,
 * so leaving a test frees side A for the next one. The lock file test first opens the port to
 * learn where Qt keeps its lock, then plants a leftover at that path and opens again.
 */
#include "link/SerialPortSetup.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "support/PtyPair.h"
#include "support/TempDataHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <sys/file.h>
#include <unistd.h>

// Lets addColumn and QFETCH carry a TToolKind, since both go through Qt's meta-type system.
Q_DECLARE_METATYPE(TToolKind)

class tst_SerialPortSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void comPortDevice_data();
    void comPortDevice();
    void baudRates();
    void openKeepsWhatThePeerSent();
    void ptyTakesWhatItCan_data();
    void ptyTakesWhatItCan();
    void openFailureSaysWhatToDo();
    void abandonedLockFile_data();
    void abandonedLockFile();

private:
    TempDataHome m_home;
    // One pair serves the whole run, and a second open of side A is refused while the first lasts,
    // so a test must not leave it open.
    PtyPair m_pty;
};

void tst_SerialPortSetup::initTestCase()
{
    QVERIFY(m_pty.start());
    IniFile varnex(Places::ToolIni(TToolKind::Varnex));
    QVERIFY(
        varnex.WriteString(QStringLiteral("ComPorts"), QStringLiteral("3"), QStringLiteral("/dev/ttyUSB0")));
    // Outer blanks must go and the inner one must stay: " /tmp/my pty " has to come back as
    // "/tmp/my pty".
    QVERIFY(varnex.WriteString(QStringLiteral("ComPorts"), QStringLiteral("12"),
                               QStringLiteral(" /tmp/my pty ")));
    QVERIFY(varnex.WriteString(QStringLiteral("ComPorts"), QStringLiteral("4"), QString()));
    // Same key, 3, as in the Varnex INI but with another device, so a lookup that mixed up the
    // tools would show. The section is spelled in lower case here and must be found all the same.
    IniFile korvel(Places::ToolIni(TToolKind::Korvel));
    QVERIFY(
        korvel.WriteString(QStringLiteral("comports"), QStringLiteral("3"), QStringLiteral("/dev/ttyACM1")));
}

void tst_SerialPortSetup::comPortDevice_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("device");
    QTest::newRow("mapped") << TToolKind::Varnex << 3 << "/dev/ttyUSB0";
    QTest::newRow("mapped, blanks trimmed") << TToolKind::Varnex << 12 << "/tmp/my pty";
    QTest::newRow("each tool its own INI") << TToolKind::Korvel << 3 << "/dev/ttyACM1";
    // Without a usable entry COM n falls back to /dev/ttyS(n-1): 1 gives ttyS0, 4 gives ttyS3. An
    // entry with nothing in it counts as no entry.
    QTest::newRow("not mapped") << TToolKind::Varnex << 1 << "/dev/ttyS0";
    QTest::newRow("empty entry") << TToolKind::Varnex << 4 << "/dev/ttyS3";
    QTest::newRow("no INI") << TToolKind::Lunor << 3 << "/dev/ttyS2";
    // Numbering starts at COM1, so 0 has no fallback (it would be ttyS-1) and yields no device.
    QTest::newRow("COM0") << TToolKind::Lunor << 0 << QString();
}

void tst_SerialPortSetup::comPortDevice()
{
    QFETCH(TToolKind, tool);
    QFETCH(int, comPort);
    QFETCH(QString, device);
    QCOMPARE(SerialPortSetup::ComPortDevice(tool, comPort), device);
}

void tst_SerialPortSetup::baudRates()
{
    // Indexed by the enumerator's value, so the order must match TComPortBaudRate from br110 at 0.
    // A rate added to the enum needs its entry at the same position, or the loop compares the
    // wrong pair or reads past the end.
    const int32_t expected[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int speed = br110; speed <= br256000; ++speed)
        QCOMPARE(SerialPortSetup::BaudRate(TComPortBaudRate(speed)), expected[speed]);
    // The table's last index is 14, so 15 stands for a value outside the enum; it must give 0
    // rather than some rate.
    QCOMPARE(SerialPortSetup::BaudRate(TComPortBaudRate(15)), 0);
}

void tst_SerialPortSetup::openKeepsWhatThePeerSent()
{
    // An XMODEM receiver sends its 'C' before the sender opens; the open must not flush it.
    QSerialPort peer;
    peer.setPortName(m_pty.deviceB());
    QVERIFY(peer.open(QIODevice::ReadWrite));
    peer.write("C");
    // The byte has to leave the peer's own buffer before side A opens. Otherwise it could arrive
    // after the open, and the test would pass even if the open flushed its input.
    QVERIFY(peer.waitForBytesWritten(5000));

    QSerialPort port;
    QVERIFY(SerialPortSetup::Open(port, m_pty.deviceA()));
    // Applying settings comes after the open and may not drop waiting input either, so the check
    // covers both steps.
    SerialPortSetup::Apply(port, TSerialSettings());
    // QSerialPort takes in data while events are processed; the QTRY macro keeps the event loop
    // running until the byte shows up or ten seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), 1, 10000);
    QCOMPARE(port.readAll(), QByteArray("C"));
}

void tst_SerialPortSetup::ptyTakesWhatItCan_data()
{
    // The enums travel as int, which needs no meta-type declaration; the test casts them back.
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("rts");
    QTest::addColumn<int>("handshake");
    QTest::newRow("8N1, RTS on") << int(ptNONE) << int(db8BITS) << int(rcRTSEnable) << int(hhNONE);
    QTest::newRow("7E1, RTS toggle") << int(ptEVEN) << int(db7BITS) << int(rcRTSToggle) << int(hhNONE);
    QTest::newRow("8O1, RTS off") << int(ptODD) << int(db8BITS) << int(rcRTSDISABLE) << int(hhNONE);
    QTest::newRow("RTS/CTS") << int(ptNONE) << int(db8BITS) << int(rcRTSToggle) << int(hhRTSCTS);
}

void tst_SerialPortSetup::ptyTakesWhatItCan()
{
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, rts);
    QFETCH(int, handshake);
    TSerialSettings settings;
    settings.Speed = br19200;
    settings.Parity = TComPortParity(parity);
    settings.DataBits = TComPortDataBits(dataBits);
    settings.RtsControl = TComPortRtsControl(rts);
    settings.HwHandshaking = TComPortHwHandshaking(handshake);
    settings.EnableDTROnOpen = true;

    QSerialPort port;
    QVERIFY(SerialPortSetup::Open(port, m_pty.deviceA()));
    // A pty has no modem lines: RTS is never toggled on it.
    QCOMPARE(SerialPortSetup::Apply(port, settings), TRtsSend::Untouched);
    // Settings a pty cannot honour must neither close the port nor leave an error behind, because
    // callers would take that for a failed open.
    QVERIFY(port.isOpen());
    QCOMPARE(port.error(), QSerialPort::NoError);
    QCOMPARE(port.baudRate(), 19200);

    QSerialPort peer;
    peer.setPortName(m_pty.deviceB());
    QVERIFY(peer.open(QIODevice::ReadWrite));
    // A sender brackets its write with these two calls. With Untouched they must leave the data
    // alone: all four bytes of "ping" still reach the peer.
    SerialPortSetup::BeginSend(port, TRtsSend::Untouched);
    port.write("ping");
    SerialPortSetup::EndSend(port, TRtsSend::Untouched);
    QTRY_COMPARE_WITH_TIMEOUT(peer.bytesAvailable(), 4, 10000);
}

// A port that is not there is named; one another program holds is refused like one the user may not
// open, and the text tells which.
void tst_SerialPortSetup::openFailureSaysWhatToDo()
{
    QSerialPort missing;
    QVERIFY(!SerialPortSetup::Open(missing, m_pty.deviceA() + QStringLiteral(".gone")));
    // The text is worked out from the port object alone, so it has to be the very object whose
    // open failed.
    QCOMPARE(SerialPortSetup::OpenFailureText(missing),
             m_pty.deviceA() + QStringLiteral(".gone: no such device. Is the adapter plugged in?"));

    // A path typed by hand that is a file or a device of another kind.
    for (const QString &other : {QStringLiteral("/dev/null"), QCoreApplication::applicationFilePath()}) {
        // Both paths exist, so "no such device" would be wrong: one is a character device that is
        // no terminal, the other this test's own executable, a regular file.
        QSerialPort notSerial;
        QVERIFY(!SerialPortSetup::Open(notSerial, other));
        QCOMPARE(SerialPortSetup::OpenFailureText(notSerial), other + QStringLiteral(" is not a serial port."));
    }

    QSerialPort holder;
    QVERIFY(SerialPortSetup::Open(holder, m_pty.deviceA()));
    QSerialPort second;
    QVERIFY(!SerialPortSetup::Open(second, m_pty.deviceA()));
    // QSerialPort reports PermissionError both for a port held elsewhere and for a missing access
    // right. The error code cannot tell them apart, which is why the text is checked separately.
    QCOMPARE(second.error(), QSerialPort::PermissionError);
    const QString text = SerialPortSetup::OpenFailureText(second);
    // The "in use" wording is demanded only if this user may read and write the device; without
    // that right the refusal has a second cause.
    if (::geteuid() == 0 || ::access(QFile::encodeName(m_pty.deviceA()).constData(), R_OK | W_OK) == 0)
        QCOMPARE(text, m_pty.deviceA() + QStringLiteral(" is in use by another program. Close that program, or "
                                                        "choose another COM port."));
    // Released before the next part, so that the refusal there can come only from the access
    // rights.
    holder.close();

    // Without the right to the device (not testable as root, who has every right).
    if (::geteuid() == 0)
        return;
    QFile device(m_pty.deviceA());
    // Side A's name is a symbolic link; the rights that count are those of the device it points
    // to, and they are kept for restoring below.
    const QFile::Permissions before = QFileInfo(QFileInfo(device).symLinkTarget()).permissions();
    QVERIFY(QFile::setPermissions(QFileInfo(device).symLinkTarget(), QFile::ReadOwner));
    QSerialPort refused;
    QVERIFY(!SerialPortSetup::Open(refused, m_pty.deviceA()));
    QVERIFY(SerialPortSetup::OpenFailureText(refused).contains(QStringLiteral("\"dialout\"")));
    // Later tests open the same pair, so the old rights have to return.
    QFile::setPermissions(QFileInfo(device).symLinkTarget(), before);
}

// The lock file Qt holds while the port is open, found where Qt left it.
QString heldLockFile(const QString &device)
{
    // Closed by its destructor on return, which also removes the lock file. The caller gets a path
    // where nothing exists any more.
    QSerialPort holder;
    if (!SerialPortSetup::Open(holder, device))
        return {};
    // Every slash becomes an underscore: /dev/ttyS0 gives LCK.._dev_ttyS0.
    const QString name =
        QStringLiteral("LCK..") + QString(device).replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
                                  QStringLiteral("/tmp"), QDir::tempPath()}) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return folder + QLatin1Char('/') + name;
    }
    // An empty result covers both a failed open and a lock file in none of these folders; the
    // caller fails the test on it.
    return {};
}

namespace {
// What lies at the lock path before the open. Empty and EmptyCompanion must be cleared away;
// EmptyLocked and LiveOwner must be respected.
enum class TLeftover
{
    Empty,          // a program killed between creating the file and writing its name into it
    EmptyCompanion, // one killed while it took over the file of a program gone before it
    EmptyLocked,    // a live program that has just created the file and locked it
    LiveOwner       // a program that holds the port
};
}
Q_DECLARE_METATYPE(TLeftover)

void tst_SerialPortSetup::abandonedLockFile_data()
{
    QTest::addColumn<TLeftover>("leftover");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty, a minute old") << TLeftover::Empty << 60 << true;
    QTest::newRow("empty, just left") << TLeftover::Empty << 0 << true;
    QTest::newRow("empty companion, just left") << TLeftover::EmptyCompanion << 0 << true;
    // As old as the first row's file but locked, so age alone may not decide that a file is
    // abandoned.
    QTest::newRow("empty, its owner at work") << TLeftover::EmptyLocked << 60 << false;
    QTest::newRow("its owner holds the port") << TLeftover::LiveOwner << 0 << false;
}

// The lock file a killed program left does not keep the port refused as in use.
void tst_SerialPortSetup::abandonedLockFile()
{
    QFETCH(TLeftover, leftover);
    QFETCH(int, ageSeconds);
    QFETCH(bool, opens);
    const QString path = heldLockFile(m_pty.deviceA());
    QVERIFY2(!path.isEmpty(), "no lock file found for an open port");
    QVERIFY(!QFileInfo::exists(path));
    // QLockFile guards the removal of a stale lock with a second lock file of this name.
    const QString companion = path + QStringLiteral(".rmlock");

    // For LiveOwner this object keeps the lock until the function returns, and its destructor then
    // removes the file.
    QLockFile owner(path);
    QFile empty(leftover == TLeftover::EmptyCompanion ? companion : path);
    if (leftover == TLeftover::LiveOwner || leftover == TLeftover::EmptyCompanion)
        QVERIFY(owner.tryLock());
    if (leftover == TLeftover::EmptyCompanion) {
        // The owner's name in the file, its process gone.
        QProcess gone;
        // A process that ends at once supplies a process id that no longer runs. The id must be
        // read before waitForFinished, after which QProcess no longer reports it.
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        // The id is the first line of the file, so the position of the first newline is its
        // length: in "4711\n..." that is 4, and only those digits are replaced. The other lines
        // stay as QLockFile wrote them.
        content.replace(0, content.indexOf('\n'), QByteArray::number(pid));
        // Unlocking deletes the file, so its content is read before this and written back as a new
        // file after it.
        owner.unlock();
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    if (leftover != TLeftover::LiveOwner) {
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(empty.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
        // The handle stays open in this case because closing it would drop the flock. Such locks
        // belong to the open file, not the process, so the test can play the other program itself.
        if (leftover == TLeftover::EmptyLocked)
            QCOMPARE(::flock(empty.handle(), LOCK_EX | LOCK_NB), 0);
        else
            empty.close();
    }

    QSerialPort port;
    QCOMPARE(SerialPortSetup::Open(port, m_pty.deviceA()), opens);
    if (opens) {
        // Closing drops the new lock, so anything still at either path would be the leftover, not
        // cleared.
        port.close();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(companion));
    } else {
        QCOMPARE(port.error(), QSerialPort::PermissionError);
        // A refused open must not delete the file of an owner still at work.
        QVERIFY(QFileInfo::exists(path));
        // No QLockFile owns this one, so it is removed by hand; otherwise it would be in the way
        // of the next row.
        if (leftover == TLeftover::EmptyLocked)
            QFile::remove(path);
    }
}

QTEST_GUILESS_MAIN(tst_SerialPortSetup)
#include "tst_SerialPortSetup.moc"
