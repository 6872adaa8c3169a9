/*
 * Keeps a window from being operated, closed or deleted through events while work runs in it.
 * Scopes raise and lower a depth counter on a guard shared by the whole top-level window; the
 * first begin installs an event filter and the last end removes it. Close, deletion and custom
 * events caught in between are carried out afterwards.
 */
#include "OperationGuard.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

TOperationGuard::TOperationGuard(QWidget &window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("OperationGuard"));
}

// Any child widget leads to the same guard, which is created on first use and owned by the
// top-level window.
TOperationGuard &TOperationGuard::Of(QWidget &window)
{
    QWidget &top = *window.window();
    if (auto *guard = top.findChild<TOperationGuard *>(QStringLiteral("OperationGuard"), Qt::FindDirectChildrenOnly))
        return *guard;
    return *new TOperationGuard(top);
}

bool TOperationGuard::Busy(const QWidget &window)
{
    const auto *guard =
        window.window()->findChild<TOperationGuard *>(QStringLiteral("OperationGuard"), Qt::FindDirectChildrenOnly);
    return guard && guard->Busy();
}

void TOperationGuard::WhileBusy(std::function<void(bool)> show)
{
    m_shows << std::move(show);
}

void TOperationGuard::begin()
{
    // Nested scopes only count: the filter and the callbacks act on the step from 0 to 1 and back.
    if (m_depth++ > 0)
        return;
    // Installed on the application because the window's own filter would miss events sent to its
    // child widgets.
    QCoreApplication::instance()->installEventFilter(this);
    for (const auto &show : std::as_const(m_shows))
        show(true);
}

void TOperationGuard::end()
{
    if (--m_depth > 0)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    for (const auto &show : std::as_const(m_shows))
        show(false);
    // Carried out from the event loop, once the handler that ran the operation has returned.
    for (const QEvent::Type type : std::exchange(m_heldEvents, {})) {
        // Only the type was kept, so other events are posted again as plain ones; deletion has to
        // be requested through deleteLater.
        if (type == QEvent::DeferredDelete)
            m_window.deleteLater();
        else
            QCoreApplication::postEvent(&m_window, new QEvent(type));
    }
    if (std::exchange(m_closeRequested, false)) {
        // A window that closed meanwhile (its own logout ran an operation) stays closed.
        QTimer::singleShot(0, &m_window, [window = &m_window] {
            if (window->isVisible())
                window->close();
        });
    }
}

bool TOperationGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_window) {
        if (type == QEvent::Close) {
            m_closeRequested = true;
            // An ignored close event leaves the window open; several attempts still end in one
            // close.
            event->ignore();
            return true;
        }
        if (type >= QEvent::User || type == QEvent::DeferredDelete) {
            m_heldEvents << type;
            return true;
        }
    }
    if (isUserInput(type)) {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        // A dialog is a window of its own, so it still takes input.
        if (widget && widget->window() == &m_window)
            return true;
    }
    return false;
}

TOperationScope::TOperationScope(QWidget &window) : m_guard(&TOperationGuard::Of(window))
{
    m_guard->begin();
}

std::optional<TOperationScope> TOperationScope::Exclusive(QWidget &window)
{
    // Refuses where a plain scope would nest.
    if (TOperationGuard::Busy(window))
        return std::nullopt;
    return std::optional<TOperationScope>(std::in_place, window);
}

TOperationScope::~TOperationScope()
{
    if (m_guard)
        m_guard->end();
}
