#pragma once

#include "Dialogs.h"
#include "model/ToolKind.h"

#include <QString>

// The folder a kind of file was last opened from or saved to, kept under a key of the tool's INI:
// the file dialog opens there (in the tool's data folder the first time), and the folder of a file
// that was used is remembered for the next time.
class TRememberedFolder
{
public:
    TRememberedFolder(TToolKind tool, QString section, QString key);

    // The dialogs of the seam with Folder filled in; an empty text when the user cancels.
    QString OpenFile(TFileChoice choice) const;
    QString SaveFile(TFileChoice choice) const;
    // The file at path was read or written: its folder is the one to start from next time.
    void Remember(const QString &path) const;

private:
    QString folder() const;

    TToolKind m_tool;
    QString m_section;
    QString m_key;
};
