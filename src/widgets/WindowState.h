#pragma once

#include "model/ToolKind.h"

#include <QString>

class QWidget;

// A window's size and state in a section of the tool's INI file: "Width", "Height" (only written
// in the normal state, so a maximized window keeps its earlier size) and "Maximized". The service,
// statistics and Lunor windows share these keys.
struct TWindowStateDefaults
{
    int Width = 800;
    int Height = 600;
};


void LoadWindowState(QWidget &window, const QString &iniPath, const QString &section,
                     const TWindowStateDefaults &defaults = {});
void SaveWindowState(const QWidget &window, const QString &iniPath, const QString &section);
