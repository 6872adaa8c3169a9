#pragma once

#include <QByteArray>
#include <QString>

// Writes a file so that a failure, or the program killed meanwhile, leaves any older file of that
// name as it was. Empty on success, otherwise why not.
QString WriteFileAtomically(const QString &path, const QByteArray &contents);

// Whether WriteFileAtomically could write path now, without touching it: a command that reads a
// meter for minutes asks first. Empty when it could, otherwise why not, in the same words.
QString CheckFileWritable(const QString &path);
