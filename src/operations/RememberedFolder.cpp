/*
 * Reads the starting folder from the tool's INI before each file dialog and writes it back in
 * Remember. The dialogs store nothing themselves, so a caller must call Remember once the chosen
 * file was used.
 */
#include "RememberedFolder.h"

#include "model/IniFile.h"
#include "model/Places.h"

#include <QFileInfo>

TRememberedFolder::TRememberedFolder(TToolKind tool, QString section, QString key)
    : m_tool(tool), m_section(std::move(section)), m_key(std::move(key))
{
}

QString TRememberedFolder::folder() const
{
    return IniFile(Places::ToolIni(m_tool)).ReadString(m_section, m_key, Places::DataFolder(m_tool));
}

QString TRememberedFolder::OpenFile(TFileChoice choice) const
{
    choice.Folder = folder();
    return Dialogs::OpenFile(choice);
}

QString TRememberedFolder::SaveFile(TFileChoice choice) const
{
    // Overwrites whatever folder the caller set in its choice.
    choice.Folder = folder();
    return Dialogs::SaveFile(choice);
}

void TRememberedFolder::Remember(const QString &path) const
{
    IniFile(Places::ToolIni(m_tool)).WriteString(m_section, m_key, QFileInfo(path).absolutePath() + QLatin1Char('/'));
}
