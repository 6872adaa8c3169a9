#pragma once

#include <QByteArray>
#include <QString>

// Firmware packages for tests, made by the zip program (Info-ZIP), not by the library the tools
// read them with.
namespace FirmwarePackage {

// A zip archive folder/packageName holding content as the member memberName; its path, or an
// empty text when zip failed.
QString Make(const QString &folder, const QString &packageName, const QString &memberName,
             const QByteArray &content);

// An image of size bytes that no two blocks share.
QByteArray Image(int size);

// The image as an XMODEM receiver stores it: filled with 0x1A up to a whole 128-byte block.
QByteArray Padded(const QByteArray &image);

} // namespace FirmwarePackage
