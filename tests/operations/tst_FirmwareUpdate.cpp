#include "support/FirmwarePackage.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "model/IniFile.h"
#include "operations/FirmwareUpdate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace FirmwareUpdate;

Q_DECLARE_METATYPE(TPackageStatus)
Q_DECLARE_METATYPE(TOutcome)

namespace {
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Packages made by the zip program; the whole update against the simulated Korvel meter, whose
// boot loader stores the image it receives.
class tst_FirmwareUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readPackage_data();
    void readPackage();
    void confirmation();
    void update_data();
    void update();
    void portMissingSkipsTheTransfer();
};

void tst_FirmwareUpdate::readPackage_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("member"); // empty: a file that is no zip archive
    QTest::addColumn<int>("size"); // negative: that size, with a byte of the image damaged in the archive
    QTest::addColumn<TPackageStatus>("status");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("image named after the package")
        << "KV1034.qzt"
        << "KV1034.bin" << 1000 << TPackageStatus::Ready << QString();
    QTest::newRow("name in another case") << "kv1034.QZT"
                                          << "KV1034.BIN" << 5 << TPackageStatus::Ready << QString();
    QTest::newRow("only the last extension goes")
        << "kv.10.34.qzt"
        << "kv.10.34.bin" << 5 << TPackageStatus::Ready << QString();
    QTest::newRow("member of another name")
        << "KV1034.qzt"
        << "KV1022.bin" << 10 << TPackageStatus::NoImage
        << "The firmware package \"%1\" holds no firmware image \"KV1034.bin\".";
    QTest::newRow("empty image") << "KV1034.qzt"
                                 << "KV1034.bin" << 0 << TPackageStatus::EmptyImage
                                 << "The firmware image \"KV1034.bin\" in the package is empty.";
    QTest::newRow("not a zip archive") << "KV1034.qzt" << QString() << 0 << TPackageStatus::NotAPackage
                                       << "The file \"%1\" is not a firmware package (zip archive).";
    // A valid archive whose image bytes were damaged on the way: its CRC check fails.
    QTest::newRow("damaged image") << "KV1034.qzt"
                                   << "KV1034.bin" << -1000 << TPackageStatus::DamagedImage
                                   << "The firmware image \"KV1034.bin\" in the package \"%1\" is damaged: it fails "
                                      "its check. Copy the package again from its source.";
}

void tst_FirmwareUpdate::readPackage()
{
    QFETCH(QString, package);
    QFETCH(QString, member);
    QFETCH(int, size);
    QFETCH(QString, refusal);
    const QTemporaryDir folder;
    const QByteArray image = FirmwarePackage::Image(qAbs(size));
    QString path = folder.filePath(package);
    if (member.isEmpty()) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("KV1034.bin\r\nnot an archive\r\n");
    } else {
        path = FirmwarePackage::Make(folder.path(), package, member, image);
        QVERIFY(!path.isEmpty());
    }
    if (size < 0) {
        // A byte in the middle of the member's data, which follow its local header: 30 bytes, the
        // name and the extra field, their lengths at 26 and 28, the compressed size at 18.
        QFile archive(path);
        QVERIFY(archive.open(QIODevice::ReadWrite));
        const QByteArray header = archive.read(30);
        const auto le = [&header](int at, int bytes) {
            qint64 value = 0;
            for (int i = bytes - 1; i >= 0; --i)
                value = value << 8 | uchar(header.at(at + i));
            return value;
        };
        const qint64 at = 30 + le(26, 2) + le(28, 2) + le(18, 4) / 2;
        QVERIFY(archive.seek(at));
        const char byte = archive.read(1).at(0);
        QVERIFY(archive.seek(at));
        archive.write(QByteArray(1, char(byte ^ 0x5A)));
    }
    const TPackage read = ReadPackage(path);
    QTEST(read.Status, "status");
    if (read.Status == TPackageStatus::Ready)
        QCOMPARE(read.Image, image);
    QCOMPARE(RefusalText(read, path), refusal.contains(QLatin1String("%1")) ? refusal.arg(path) : refusal);
    // A path that leads nowhere is no package either.
    QCOMPARE(ReadPackage(folder.filePath(QStringLiteral("missing.qzt"))).Status, TPackageStatus::NotAPackage);
}

void tst_FirmwareUpdate::confirmation()
{
    TPackage package;
    package.ImageName = QStringLiteral("KV1034.bin");
    package.Image = QByteArray(40000, 'x');
    QCOMPARE(ConfirmationText(package, QStringLiteral("/fw/KV1034.qzt")),
             QStringLiteral("Do you really want to update firmware from \"/fw/KV1034.qzt\" file?\n"
                            "Firmware image \"KV1034.bin\": 40000 bytes"));
}

void tst_FirmwareUpdate::update_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("bootFaults");
    QTest::addColumn<TOutcome>("outcome");
    QTest::newRow("one block") << 1 << QStringList() << TOutcome::Done;
    QTest::newRow("several blocks, the last one short") << 3000 << QStringList() << TOutcome::Done;
    QTest::newRow("block refused once") << 1000 << QStringList{"nak:3"} << TOutcome::Done;
    QTest::newRow("late C") << 300 << QStringList{"late-c:1500"} << TOutcome::Done;
    QTest::newRow("block refused ten times") << 1000 << QStringList{"nak:2:10"} << TOutcome::Failed;
    QTest::newRow("cancelled") << 1000 << QStringList{"can:4"} << TOutcome::Failed;
    QTest::newRow("silent mid-transfer") << 1000 << QStringList{"silent:2"} << TOutcome::Failed;
    QTest::newRow("never asks") << 1000 << QStringList{"no-c"} << TOutcome::Failed;
}

// The steps, the outcome, the link closed afterwards; a complete transfer leaves the image in the
// meter byte for byte, and the meter answers Modbus again.
void tst_FirmwareUpdate::update()
{
    QFETCH(int, size);
    QFETCH(QStringList, bootFaults);
    QFETCH(TOutcome, outcome);
    SimulatorProcess sim(TToolKind::Korvel);
    QStringList arguments;
    for (const QString &fault : bootFaults)
        arguments << QStringLiteral("--boot-fault") << fault;
    sim.setArguments(arguments);
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Korvel);
    QVERIFY(OpenSerialLink(link));

    const QByteArray image = FirmwarePackage::Image(size);
    QStringList steps;
    QList<int> progress;
    QCOMPARE(Send(
                 link, image, [&steps](const QString &step) { steps << step; },
                 [&progress](int percent) { progress << percent; }),
             outcome);
    QCOMPARE(steps, (QStringList{StepReset, StepConnect, StepUpdate}));
    QVERIFY(!link.Master().IsPortOpen());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    QString mode;
    if (outcome == TOutcome::Done) {
        QCOMPARE(progress.last(), 100);
        const QTemporaryDir folder;
        const QString received = folder.filePath(QStringLiteral("image.bin"));
        QString reply;
        QVERIFY(sim.command(QStringLiteral("image ") + received, &reply));
        QCOMPARE(fileContent(received), FirmwarePackage::Padded(image));
        QVERIFY(sim.command(QStringLiteral("mode"), &mode));
        QCOMPARE(mode, QStringLiteral("modbus"));
        QVERIFY(link.Open());
        int firmware = 0;
        QVERIFY(link.ReadFirmwareVersion(firmware));
    } else {
        QVERIFY(!sim.command(QStringLiteral("image ") + sim.filePath(QStringLiteral("none.bin"))));
    }
}

// The meter has been told to restart, but its port cannot be had for the transfer.
void tst_FirmwareUpdate::portMissingSkipsTheTransfer()
{
    SimulatorProcess sim(TToolKind::Korvel);
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Korvel);
    QVERIFY(OpenSerialLink(link));
    IniFile ini(sim.toolIniPath());
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"),
                            sim.filePath(QStringLiteral("no-tty"))));
    QStringList steps;
    QCOMPARE(Send(link, FirmwarePackage::Image(200), [&steps](const QString &step) { steps << step; }),
             TOutcome::Skipped);
    QCOMPARE(steps, (QStringList{StepReset, StepConnect}));
    QVERIFY(!link.Master().IsPortOpen());
    // The restart command went out before the port closed; the simulator may take it a moment later.
    QString mode;
    QTRY_VERIFY(sim.command(QStringLiteral("mode"), &mode) && mode == QLatin1String("boot"));
}

QTEST_GUILESS_MAIN(tst_FirmwareUpdate)
#include "tst_FirmwareUpdate.moc"
