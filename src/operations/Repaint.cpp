/*
 * Processes pending events except user input, then wakes the dispatcher if the thread has one.
 */
#include "Repaint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

void RepaintWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
