#pragma once

#include "Progress.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TMyCommunication;

// Loading new firmware into a Korvel meter: the image comes out of a firmware package (a zip
// archive holding it under the package's own name with ".bin"), the meter is restarted into its
// boot loader through the link, and the image goes over the link's serial port with XMODEM-CRC.
// The meter is touched only once the package has given a non-empty image.
namespace FirmwareUpdate {

enum class TPackageStatus
{
    Ready,
    NotAPackage, // missing, unreadable or not a zip archive
    NoImage,     // no member of the image's name
    DamagedImage, // the member does not read whole or fails its CRC check
    EmptyImage
};

struct TPackage
{
    TPackageStatus Status = TPackageStatus::NotAPackage;
    QString ImageName;
    QByteArray Image;
};

// The member that holds the image: the package's file name (without its folder) with ".bin" in
// place of its extension.
QString ImageName(const QString &packagePath);
TPackage ReadPackage(const QString &packagePath);
// What is wrong with the package, for the user; empty when it is ready.
QString RefusalText(const TPackage &package, const QString &packagePath);
// The question before the update: the package and the size of its image.
QString ConfirmationText(const TPackage &package, const QString &packagePath);

enum class TOutcome
{
    Done,
    Failed, // the transfer failed; the meter was restarted and may wait in its boot loader
    Skipped // the port could not be opened for the transfer; the meter was restarted
};

// The step texts Send reports, in order.
inline const QString StepReset = QStringLiteral("Device reset ...");
inline const QString StepConnect = QStringLiteral("Connecting device ...");
inline const QString StepUpdate = QStringLiteral("Updating firmware ...");

using TStep = std::function<void(const QString &)>;

// Restarts the meter, closes the link and sends the image over the link's COM port at 115200 8N1
// with the link's time-out. progress gets the percentage of blocks acknowledged. The link stays
// closed afterwards in every outcome.
// The service journal names the image by imageName.
TOutcome Send(TMyCommunication &link, const QByteArray &image, const TStep &step = {},
              const TProgress &progress = {}, const QString &imageName = {});

} // namespace FirmwareUpdate
