#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A whole file as bytes; empty when it cannot be read.
inline QByteArray ReadFileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fixture file with exactly these bytes.
inline bool WriteFileContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
