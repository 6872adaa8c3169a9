#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

// The readers under test take a path: each input is written to the same file of a folder that
// lives as long as the fuzzer. The copies an INI reader keeps of a damaged file go with each input.
inline QString FuzzFile(const uint8_t *data, size_t size, const QString &name)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QDir here(folder.path());
    for (const QString &copy : here.entryList({name + QStringLiteral(".damaged-*")}, QDir::Files))
        here.remove(copy);
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}
