#include "console/Flowctl.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // Only the service report lays out text, with the system's fonts and no window; every other
    // command starts without the GUI layer, sooner and with nothing to say about displays.
    const bool report =
        std::any_of(argv + 1, argv + argc, [](const char *word) { return std::strcmp(word, "report") == 0; });
    std::unique_ptr<QCoreApplication> app;
    if (report) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("flowctl"));
    return RunFlowctl(QCoreApplication::arguments().mid(1));
}
