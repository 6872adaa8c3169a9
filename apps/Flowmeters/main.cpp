#include "launcher/MainFrm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Flowmeters"));
    // The desktop matches the window with the menu entry and its icon by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.flowmeters.Flowmeters"));
    QApplication::setWindowIcon(QIcon::fromTheme(QGuiApplication::desktopFileName(),
                                                 QIcon(QApplication::applicationDirPath() + QStringLiteral("/Icon.png"))));
    TformMain window;
    window.show();
    return QApplication::exec();
}
