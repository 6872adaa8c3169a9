// One 256 KiB image sent to lrzsz's receiver (rx -c) on a pty, by our XModem sender and by lrzsz's
// own sender (sx) on the same kind of pty, in one run, round by round in turn; the medians are
// compared. Both wait for the same receiver, which starts when the pty is opened and acknowledges
// EOT about a second late, so what differs is the senders' own cost per block.

#include "link/XModem.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "support/FirmwarePackage.h"
#include "support/TempDataHome.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int ImageSize = 256 * 1024;
constexpr int LongMs = 120000;
constexpr int Rounds = 3;

// socat with rx behind a pty in folder, rx started once the sender opens the pty (its first 'C' is not
// lost); false when the pty did not come up.
bool startReceiver(QProcess &socat, const QTemporaryDir &folder, const QString &device)
{
    socat.setWorkingDirectory(folder.path());
    socat.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0,wait-slave").arg(device),
                                          QStringLiteral("EXEC:rx -q -c out.bin")});
    if (!socat.waitForStarted(LongMs))
        return false;
    const QDeadlineTimer bound(LongMs);
    while (!QFileInfo::exists(device)) {
        if (bound.hasExpired() || socat.state() != QProcess::Running)
            return false;
        QThread::msleep(1);
    }
    return true;
}

bool received(const QTemporaryDir &folder, const QByteArray &image)
{
    QFile file(folder.filePath(QStringLiteral("out.bin")));
    return file.open(QIODevice::ReadOnly) && file.readAll() == FirmwarePackage::Padded(image);
}

double ours(const QByteArray &image)
{
    const QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("tty"));
    QProcess socat;
    if (!startReceiver(socat, folder, device))
        return -1;
    IniFile ini(Places::ToolIni(TToolKind::Korvel));
    ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"), device);
    TXModem sender(TToolKind::Korvel);
    sender.SetComPort(1);
    sender.SetComPortSpeed(br115200);
    sender.SetComPortRtsControl(rcRTSDISABLE);
    sender.SetTimeout(1000);
    QBuffer stream;
    stream.setData(image);
    stream.open(QIODevice::ReadOnly);
    QElapsedTimer timer;
    timer.start();
    if (!sender.OpenPort() || !sender.SendStream(stream))
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sender.ClosePort();
    socat.waitForFinished(LongMs);
    return received(folder, image) ? seconds : -1;
}

double lrzsz(const QByteArray &image)
{
    const QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("tty"));
    const QString source = folder.filePath(QStringLiteral("image.bin"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return -1;
    file.close();
    QProcess socat;
    if (!startReceiver(socat, folder, device))
        return -1;
    QProcess sx;
    sx.setStandardInputFile(device);
    sx.setStandardOutputFile(device, QIODevice::Append);
    sx.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    sx.start(QStringLiteral("sx"), {QStringLiteral("-q"), source});
    if (!sx.waitForFinished(LongMs) || sx.exitCode() != 0)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    socat.waitForFinished(LongMs);
    return received(folder, image) ? seconds : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const TempDataHome home;
    const QByteArray image = FirmwarePackage::Image(ImageSize);
    std::vector<double> ourTimes, theirTimes;
    for (int round = 0; round < Rounds; ++round) {
        ourTimes.push_back(ours(image));
        theirTimes.push_back(lrzsz(image));
        if (ourTimes.back() < 0 || theirTimes.back() < 0) {
            std::fprintf(stderr, "bench_xmodem: a transfer failed (ours %.3f, sx %.3f)\n", ourTimes.back(),
                         theirTimes.back());
            return 1;
        }
    }
    const double ourTime = median(ourTimes);
    const double theirTime = median(theirTimes);
    std::printf("xmodem 256 KiB: ours %.3f s, sx %.3f s, ratio %.2f\n", ourTime, theirTime,
                ourTime / theirTime);
    return 0;
}
