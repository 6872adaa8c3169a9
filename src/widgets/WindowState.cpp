/*
 * Restores a window's size and maximized state from an INI section and writes them back. Both
 * functions use the same three keys, so what one saves the other finds.
 */
#include "WindowState.h"

#include "model/IniFile.h"
#include "model/ValueEncodings.h"

#include <QWidget>

namespace {
const QString WidthKey = QStringLiteral("Width");
const QString HeightKey = QStringLiteral("Height");
const QString MaximizedKey = QStringLiteral("Maximized");
} // namespace

void LoadWindowState(QWidget &window, const QString &iniPath, const QString &section,
                     const TWindowStateDefaults &defaults)
{
    const IniFile ini(iniPath);
    // Sized before it is maximized, so that leaving the maximized state brings back the saved
    // size.
    window.resize(ini.ReadInteger(section, WidthKey, defaults.Width),
                  ini.ReadInteger(section, HeightKey, defaults.Height));
    // Any other state flag, full screen for instance, is kept; maximized comes from the file
    // alone.
    const Qt::WindowStates others = window.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    window.setWindowState(ini.ReadBool(section, MaximizedKey, false) ? others | Qt::WindowMaximized : others);
}

void SaveWindowState(const QWidget &window, const QString &iniPath, const QString &section)
{
    IniFile ini(iniPath);
    ini.SetAutoSave(false);
    ini.WriteBool(section, MaximizedKey, window.isMaximized());
    if (!(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        ini.WriteInteger(section, WidthKey, window.width());
        ini.WriteInteger(section, HeightKey, window.height());
    }
    ini.Save();
}
