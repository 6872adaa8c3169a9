#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the per-user data folder (XDG_DATA_HOME) at a fresh temporary folder for the lifetime
// of the object, and restores the previous value afterwards.
class TempDataHome
{
public:
    TempDataHome();
    ~TempDataHome();
    QString path() const { return m_dir.path(); }
    // The tool's folder inside it, as Places::DataFolder() gives it, with a trailing separator.
    QString toolFolder(const QString &toolName) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};
