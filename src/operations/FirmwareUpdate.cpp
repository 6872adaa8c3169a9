/*
 * Extracts a firmware image from a zip package, words the refusal or confirmation for the user,
 * and sends the image to the meter over XModem. ReadPackage reports its result as a status, and
 * only a Ready package holds an image for Send. Send restarts the meter over the existing link,
 * closes that link to free the port, then transfers through a sender of its own. Each outcome that
 * Send returns is also recorded in MeterChanges.
 */
#include "FirmwareUpdate.h"

#include "MeterChanges.h"
#include "MeterRestart.h"
#include "link/MyCommunicationClass.h"
#include "link/XModem.h"
#include "model/Errors.h"
#include "model/TranslationUnit.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace FirmwareUpdate {

// Only the last extension is replaced, so "fw_1.2.zip" leads to "fw_1.2.bin". Renaming a package
// therefore changes the image name that is looked for in it.
QString ImageName(const QString &packagePath)
{
    return QFileInfo(packagePath).completeBaseName() + QStringLiteral(".bin");
}

TPackage ReadPackage(const QString &packagePath)
{
    TPackage package;
    package.ImageName = ImageName(packagePath);
    QuaZip zip(packagePath);
    // On failure the status keeps its initial value.
    if (!zip.open(QuaZip::mdUnzip))
        return package;
    // Archives made on Windows may spell the name in another case.
    if (!zip.setCurrentFile(package.ImageName, QuaZip::csInsensitive)) {
        package.Status = TPackageStatus::NoImage;
        return package;
    }
    // Reads the archive's current file, so it depends on the successful setCurrentFile above.
    QuaZipFile member(&zip);
    package.Status = TPackageStatus::DamagedImage;
    // The status is set to damaged beforehand, so both early returns below report it, and only a
    // member that passes its check replaces it.
    if (!member.open(QIODevice::ReadOnly))
        return package;
    package.Image = member.readAll();
    member.close();
    // A damaged member reads short; its CRC check fails on close.
    if (member.getZipError() != UNZ_OK) {
        package.Image.clear();
        // The image is cleared first so that a caller never holds part of a firmware.
        return package;
    }
    package.Status = package.Image.isEmpty() ? TPackageStatus::EmptyImage : TPackageStatus::Ready;
    return package;
}

// Gives an empty text for a Ready package. The arguments follow the order of the markers in each
// message: the missing image text names the package first, the damaged image text the image first.
QString RefusalText(const TPackage &package, const QString &packagePath)
{
    switch (package.Status) {
    case TPackageStatus::Ready:
        break;
    case TPackageStatus::NotAPackage:
        return FillIn(Translate(QStringLiteral("FW_UPDATE_NOT_PACKAGE"),
                                QStringLiteral("The file \"%s\" is not a firmware package (zip archive).")),
                      {packagePath});
    case TPackageStatus::NoImage:
        return FillIn(
            Translate(QStringLiteral("FW_UPDATE_NO_IMAGE"),
                      QStringLiteral("The firmware package \"%s\" holds no firmware image \"%s\".")),
            {packagePath, package.ImageName});
    case TPackageStatus::DamagedImage:
        return FillIn(Translate(QStringLiteral("FW_UPDATE_DAMAGED_IMAGE"),
                                QStringLiteral("The firmware image \"%s\" in the package \"%s\" is damaged: it "
                                               "fails its check. Copy the package again from its source.")),
                      {package.ImageName, packagePath});
    case TPackageStatus::EmptyImage:
        return FillIn(Translate(QStringLiteral("FW_UPDATE_EMPTY_IMAGE"),
                                QStringLiteral("The firmware image \"%s\" in the package is empty.")),
                      {package.ImageName});
    }
    return {};
}

QString ConfirmationText(const TPackage &package, const QString &packagePath)
{
    return FillIn(Translate(QStringLiteral("FW_UPDATE_CONF"),
                            QStringLiteral("Do you really want to update firmware from \"%s\" file?")),
                  {packagePath}) +
           QLatin1Char('\n') +
           FillIn(Translate(QStringLiteral("FW_UPDATE_IMAGE_SIZE"),
                            QStringLiteral("Firmware image \"%s\": %d bytes")),
                  {package.ImageName, QString::number(package.Image.size())});
}

namespace {

// Returns the outcome unchanged, so Send can record and return in one statement. A 1024 byte
// "a.bin" is noted as "a.bin (1024 bytes)".
TOutcome recorded(TOutcome outcome, const QString &imageName, qsizetype bytes)
{
    TChange change;
    change.Key = QStringLiteral("FIRMWARE");
    change.Name = QStringLiteral("Firmware");
    change.New.Text = QStringLiteral("%1 (%2 bytes)")
                          .arg(imageName.isEmpty() ? QStringLiteral("image") : imageName)
                          .arg(bytes);
    switch (outcome) {
    case TOutcome::Done:
        change.Outcome = TChangeOutcome::Written;
        break;
    case TOutcome::Failed:
        change.Outcome = TChangeOutcome::Failed;
        change.Message = QStringLiteral("the transfer failed; the meter may wait in its boot loader");
        break;
    // Recorded as failed although no byte of the image was sent, with a message that tells it
    // apart from a broken transfer.
    case TOutcome::Skipped:
        change.Outcome = TChangeOutcome::Failed;
        change.Message = QStringLiteral("the port could not be opened for the transfer");
        break;
    }
    MeterChanges::Record(change);
    return outcome;
}

} // namespace

TOutcome Send(TMyCommunication &link, const QByteArray &image, const TStep &step, const TProgress &progress,
              const QString &imageName)
{
    // The step callback is optional; an empty one is skipped.
    const auto show = [&step](const QString &text) {
        if (step)
            step(text);
    };
    show(StepReset);
    TLinkConfig config;
    // Read for its timeout, which the sender takes over. The other line settings are fixed below
    // and do not follow the link's.
    link.GetConfiguration(config);
    TXModem sender(link.Tool);
    sender.SetComPort(uint8_t(link.GetComPort()));
    sender.SetComPortSpeed(br115200);
    sender.SetComPortDataBits(db8BITS);
    sender.SetComPortStopBits(sb1BITS);
    sender.SetComPortParity(ptNONE);
    sender.SetComPortRtsControl(rcRTSDISABLE);
    sender.SetComPortHwHandshaking(hhNONE);
    sender.SetEnableDTROnOpen(false);
    // Clamped before the cast because 16 bits would wrap: 70000 becomes 65535 instead of 4464.
    sender.SetTimeout(uint16_t(std::clamp(config.Timeout, 0, 0xFFFF)));

    // A port that takes no byte fails the step like any other fault: the meter may have been
    // restarted, and the caller must still learn the outcome.
    try {
        // Must come before the close below, since the restart request travels over the link. Only
        // port errors are swallowed; other exceptions leave Send without a recorded outcome.
        RestartMeter(link);
    } catch (const ECommunicationPortError &) {
    }
    // The sender needs the port the link holds.
    link.Close();

    show(StepConnect);
    // Skipped means that the transfer did not start, not that the meter was left alone: the
    // restart was already attempted.
    if (!sender.OpenPort())
        return recorded(TOutcome::Skipped, imageName, image.size());
    show(StepUpdate);
    QBuffer stream;
    // The data has to be set before opening, because QBuffer ignores setData while it is open.
    stream.setData(image);
    stream.open(QIODevice::ReadOnly);
    bool sent = false;
    try {
        sent = sender.SendStream(stream, progress);
    } catch (const ECommunicationPortError &) {
        // A port error during the transfer ends the same way as a false result, as Failed.
        sent = false;
    }
    // Runs after success and after a port error alike. The link is still closed on return, so the
    // caller has to open it again before using it.
    sender.ClosePort();
    return recorded(sent ? TOutcome::Done : TOutcome::Failed, imageName, image.size());
}

} // namespace FirmwareUpdate
