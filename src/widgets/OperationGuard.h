#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// One rule for every device operation of a window. The links wait for the meter in nested event
// loops that also deliver the user's clicks, so while an operation runs the window takes no user
// input (mouse, keys, wheel), and a close request, or an event that closes it, is held back and
// carried out once the last operation has ended (so is a deleteLater()). Handlers that could destroy what waits (a tree
// selection that replaces the editor frame) ask Busy() as well, for changes that come without
// input events (accessibility actions, code).
class TOperationGuard : public QObject
{
public:
    // The guard of a window, made on first use and freed with the window.
    static TOperationGuard &Of(QWidget &window);
    static bool Busy(const QWidget &window);

    bool Busy() const { return m_depth > 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TOperationScope;
    explicit TOperationGuard(QWidget &window);
    void begin();
    void end();

    QWidget &m_window;
    int m_depth = 0;
    bool m_closeRequested = false;
    QList<QEvent::Type> m_heldEvents;
};

// A device operation of a window for the lifetime of the object; nests.
class TOperationScope
{
public:
    explicit TOperationScope(QWidget &window);
    ~TOperationScope();
    TOperationScope(const TOperationScope &) = delete;
    TOperationScope &operator=(const TOperationScope &) = delete;

private:
    QPointer<TOperationGuard> m_guard;
};
