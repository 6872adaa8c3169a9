#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QProgressBar;
namespace Ui {
class TformWait;
}

// Moves a window to the middle of its screen.
void CenterOnScreen(QWidget *window);

enum class TWaitPlacement
{
    OnOwner,
    OnScreen
};

// The small borderless white window shown during long device operations: the logo from
// "Logo.jpg" beside the executable, a caption and the progress gauge gWait.
class TformWait : public QWidget
{
    Q_OBJECT
public:
    // A window of its own, freed with owner when one is given.
    explicit TformWait(QWidget *owner = nullptr);
    ~TformWait() override;

    void SetCaption(const QString &caption);
    // Shows a Cancel button that calls cancel (once) when pressed.
    void SetCancel(std::function<void()> cancel);
    QProgressBar *Gauge() const;
    // Adds delta to the gauge, as the editors do after each device operation.
    void Advance(int delta);
    // Centred on the owner's window (on the screen without an owner), then painted at once.
    void ShowCentred(TWaitPlacement placement = TWaitPlacement::OnOwner);

private:
    std::unique_ptr<Ui::TformWait> ui;
    std::function<void()> m_cancel;
};

// The hourglass cursor for the lifetime of the object; the previous cursor comes back on every
// exit path, also when an exception leaves the scope.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The wait window and the hourglass for the lifetime of the object: shows the window and hides it
// again, or frees it when the scope made it.
class TWaitScope
{
public:
    // Shows an existing wait window, for windows that keep theirs; its gauge stays where it is.
    explicit TWaitScope(TformWait &wait, TWaitPlacement placement = TWaitPlacement::OnOwner);
    // Makes a wait window owned by owner, gauge at 0, with the given caption ("Please wait ..."
    // when empty).
    explicit TWaitScope(QWidget *owner, const QString &caption = {},
                        TWaitPlacement placement = TWaitPlacement::OnOwner);
    ~TWaitScope();
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;

    TformWait &Wait() const { return *m_wait; }

private:
    TWaitCursor m_cursor;
    std::unique_ptr<TformWait> m_owned;
    TformWait *m_wait;
};
