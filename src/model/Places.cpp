/*
 * Works out where the program's own files and each tool's data files live. Program files sit
 * beside the executable unless RedirectProgramFolder names another folder; data files go to a
 * folder per tool under the user's generic data location.
 */
#include "Places.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &redirectedProgramFolder()
{
    static QString folder;
    return folder;
}

} // namespace

namespace Places {

QString ProgramFolder()
{
    if (!redirectedProgramFolder().isEmpty())
        return redirectedProgramFolder();
    Q_ASSERT_X(QCoreApplication::instance(), "Places::ProgramFolder", "asked before the application exists");
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString &name)
{
    return ProgramFolder() + QLatin1Char('/') + name;
}

QString DataFolder(TToolKind tool)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QLatin1Char('/') + ToolName(tool) + QLatin1Char('/');
    // Created on every request, so callers can open a file there straight away.
    QDir().mkpath(path);
    return path;
}

QString DataFile(TToolKind tool, const QString &name)
{
    return DataFolder(tool) + name;
}

QString NewDataFile(TToolKind tool, const QString &base, const QString &extension)
{
    const QString stem =
        DataFile(tool, base + QLatin1Char('_') +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = stem + extension;
    // If the name with the bare time stamp is taken, -2, -3 and so on are tried. The file is not
    // created here.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1").arg(n) + extension;
    return path;
}

QString ToolIni(TToolKind tool)
{
    return DataFile(tool, ToolName(tool) + QStringLiteral(".ini"));
}

void RedirectProgramFolder(const QString &folder)
{
    // An empty folder ends the redirection. It is kept apart because cleanPath need not be asked
    // about it.
    redirectedProgramFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

} // namespace Places
