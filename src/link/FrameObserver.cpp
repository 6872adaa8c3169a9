/*
 * Keeps one pointer, shared by the whole program, to whoever watches the frames, without taking
 * ownership of it, and turns a recorded line into text for the log.
 */
#include "FrameObserver.h"

#include <QDateTime>

namespace {
TFrameObserver *current = nullptr;
} // namespace

TFrameObserver *TFrameObserver::Install(TFrameObserver *observer)
{
    TFrameObserver *before = current;
    current = observer;
    return before;
}

TFrameObserver *TFrameObserver::Current()
{
    return current;
}

QString FrameLineText(const TFrameLine &line)
{
    // Indexed by TKind, so the order must follow the enum.
    static const char *const arrows[] = {">", "<", "*"};
    QString text = QDateTime::fromMSecsSinceEpoch(line.Time).toString(QStringLiteral("HH:mm:ss.zzz"));
    text += QLatin1String("  ") + QLatin1String(arrows[line.Kind]) + QLatin1String("  ");
    if (!line.Bytes.isEmpty())
        text += line.Bytes + QLatin1String("  ");
    return text + line.Meaning;
}
