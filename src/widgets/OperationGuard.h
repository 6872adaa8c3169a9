#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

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
    // What the window shows while an operation runs (a menu or buttons turned off): called with
    // true when the first operation starts and with false when the last one has ended.
    void WhileBusy(std::function<void(bool busy)> show);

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
    QList<std::function<void(bool)>> m_shows;
};

// A device operation of a window for the lifetime of the object: the one scope every window's
// operations run in. It nests: a step of an operation may run one of its own.
class TOperationScope
{
public:
    explicit TOperationScope(QWidget &window);
    // A scope only when no other operation of the window runs, for what starts on its own (a
    // timer's poll) or from a tab's button: it never runs inside another operation.
    static std::optional<TOperationScope> Exclusive(QWidget &window);
    ~TOperationScope();
    TOperationScope(TOperationScope &&other) noexcept : m_guard(std::exchange(other.m_guard, nullptr)) {}
    TOperationScope(const TOperationScope &) = delete;
    TOperationScope &operator=(const TOperationScope &) = delete;
    TOperationScope &operator=(TOperationScope &&) = delete;

private:
    QPointer<TOperationGuard> m_guard;
};
