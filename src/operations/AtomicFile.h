#pragma once

#include <QByteArray>
#include <QString>

// Writes a file so that a failure, or the program killed meanwhile, leaves any older file of that
// name as it was. Empty on success, otherwise why not.
QString WriteFileAtomically(const QString &path, const QByteArray &contents);
