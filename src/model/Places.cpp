#include "Places.h"

#include <QCoreApplication>
#include <QDir>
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
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
                         ToolName(tool) + QLatin1Char('/');
    QDir().mkpath(path);
    return path;
}

QString DataFile(TToolKind tool, const QString &name)
{
    return DataFolder(tool) + name;
}

QString ToolIni(TToolKind tool)
{
    return DataFile(tool, ToolName(tool) + QStringLiteral(".ini"));
}

void RedirectProgramFolder(const QString &folder)
{
    redirectedProgramFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

} // namespace Places
