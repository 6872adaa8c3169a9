#include "launcher/MainFrm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Flowmeters"));
    TformMain window;
    window.show();
    return QApplication::exec();
}
