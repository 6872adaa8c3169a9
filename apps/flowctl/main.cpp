#include "console/Flowctl.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flowctl"));
    return RunFlowctl(QCoreApplication::arguments().mid(1));
}
