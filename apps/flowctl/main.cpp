#include "console/Flowctl.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    // The service report lays out text with the system's fonts; flowctl shows no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flowctl"));
    return RunFlowctl(QCoreApplication::arguments().mid(1));
}
