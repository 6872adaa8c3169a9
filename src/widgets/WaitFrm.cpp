/*
 * Shows a small progress window around blocking work. TWaitScope sets the wait cursor, places the
 * window and paints it at once, and its destructor hides it again; meanwhile the caller moves the
 * gauge through Advance(). A changed caption or button resizes the window without centring it
 * again, so both are best set before it is shown.
 */
#include "WaitFrm.h"

#include "ui_WaitFrm.h"

#include "model/Places.h"
#include "operations/Repaint.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>

void CenterOnScreen(QWidget *window)
{
    // Adding the screen's left edge matters on a second monitor: left 1920, width 1920 and a
    // window 400 wide give 1920 + 960 - 200 = 2680.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    window->move(area.left() + area.width() / 2 - window->width() / 2,
                 area.top() + area.height() / 2 - window->height() / 2);
}

TformWait::TformWait(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TformWait>())
{
    ui->setupUi(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    const QPixmap logo(Places::ProgramFile(QStringLiteral("Logo.jpg")));
    if (logo.isNull())
        ui->imgLogo->hide();
    else
        ui->imgLogo->setPixmap(logo);
    adjustSize();
}

TformWait::~TformWait() = default;

void TformWait::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
    ui->lblCaption->setText(caption);
    adjustSize();
}

void TformWait::SetCancel(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    ui->btnWaitCancel->setVisible(bool(m_cancel));
    // Drops the connection of an earlier call, so one click does not run the callback twice.
    ui->btnWaitCancel->disconnect(this);
    connect(ui->btnWaitCancel, &QPushButton::clicked, this, [this] {
        // Disabled before the callback runs, so a second click cannot cancel again.
        ui->btnWaitCancel->setEnabled(false);
        ui->btnWaitCancel->setText(QStringLiteral("Cancelling ..."));
        if (m_cancel)
            m_cancel();
    });
    adjustSize();
}

QProgressBar *TformWait::Gauge() const
{
    return ui->gWait;
}

void TformWait::Advance(int delta)
{
    ui->gWait->setValue(ui->gWait->value() + delta);
}

void TformWait::ShowCentred(TWaitPlacement placement)
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (placement == TWaitPlacement::OnOwner && owner) {
        // frameGeometry() counts the owner's title bar and borders in.
        const QRect area = owner->frameGeometry();
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    } else {
        CenterOnScreen(this);
    }
    show();
    raise();
    // Paint now: the device operation that follows keeps the event loop busy.
    RepaintWithoutInput();
}

TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

TWaitScope::TWaitScope(TformWait &wait, TWaitPlacement placement) : m_wait(&wait)
{
    m_wait->ShowCentred(placement);
}

TWaitScope::TWaitScope(QWidget *owner, const QString &caption, TWaitPlacement placement)
    : m_owned(std::make_unique<TformWait>(owner)), m_wait(m_owned.get())
{
    if (!caption.isEmpty())
        m_wait->SetCaption(caption);
    m_wait->ShowCentred(placement);
}

TWaitScope::~TWaitScope()
{
    // The members go after this in reverse order: first a window the scope made, then the cursor
    // is restored.
    m_wait->hide();
}
