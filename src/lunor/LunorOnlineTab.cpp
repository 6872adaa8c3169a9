/*
 * Shows live flow, temperature and one selectable line by polling the meter from a single-shot
 * timer. Setup creates the poll object and must run before Enter, which starts it and the timer;
 * each tick shows what arrived and arms the next one. m_shown says whether the tab is in front,
 * and it decides whether the timer may be armed again.
 */
#include "LunorOnlineTab.h"

#include "ui_LunorOnlineTab.h"

#include "operations/Dialogs.h"
#include "operations/MeterIdentity.h"
#include "session/ToolProfile.h"
#include "widgets/ErrorGuard.h"

#include <QStyle>
#include <QTimer>

namespace {
constexpr int RefreshMs = 1000;
constexpr int ValuePixels = 22;
} // namespace

TLunorOnlineTab::TLunorOnlineTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::LunorOnlineTab>()), m_context(context)
{
    ui->setupUi(&page);
    for (QLabel *label : {ui->lblFlowCaption, ui->Label12, ui->lblTempCaption, ui->lblOnline1, ui->lblOnline2,
                          ui->lblOnline3}) {
        QFont font = label->font();
        font.setPixelSize(ValuePixels);
        font.setBold(true);
        label->setFont(font);
    }
    ui->SpeedButton7->setIcon(page.style()->standardIcon(QStyle::SP_ArrowLeft));
    ui->SpeedButton8->setIcon(page.style()->standardIcon(QStyle::SP_ArrowRight));
    // The page owns the timer, while this object is the context of its connection, so no tick is
    // delivered once the tab object is gone.
    OnlineTimer = new QTimer(&page);
    OnlineTimer->setObjectName(QStringLiteral("OnlineTimer"));
    OnlineTimer->setInterval(RefreshMs);
    OnlineTimer->setSingleShot(true);
    connect(OnlineTimer, &QTimer::timeout, this, Guarded([this] { OnlineTimerTimer(); }));
    connect(ui->SpeedButton7, &QToolButton::clicked, this, Guarded([this] { StepKind(-1); }));
    connect(ui->SpeedButton8, &QToolButton::clicked, this, Guarded([this] { StepKind(1); }));
}

TLunorOnlineTab::~TLunorOnlineTab() = default;

void TLunorOnlineTab::Setup()
{
    m_poll = std::make_unique<TLunorOnlinePoll>(*m_context.Link, m_context.Meter->Firmware, m_context.Meter->Protocol,
                                                m_context.Profile->Meter);
}

void TLunorOnlineTab::Enter()
{
    // The poll is null until Setup has run, and then there is nothing to start.
    if (!m_poll)
        return;
    m_shown = true;
    m_poll->Start();
    ui->Label12->setText(LunorOnline::KindCaption(m_poll->Kind()));
    OnlineTimer->start();
}

void TLunorOnlineTab::Leave()
{
    // Cleared first, so that a refresh still under way does not arm the timer again when it ends.
    m_shown = false;
    OnlineTimer->stop();
    if (m_poll)
        m_poll->Stop();
}

void TLunorOnlineTab::Closing()
{
    if (m_poll)
        m_poll->Stop();
}

void TLunorOnlineTab::StepKind(int delta)
{
    if (!m_poll || !m_shown)
        return;
    // Stopping and starting again gives the new kind a full interval before its first refresh.
    OnlineTimer->stop();
    m_poll->Step(delta);
    ui->Label12->setText(LunorOnline::KindCaption(m_poll->Kind()));
    // The old total would otherwise stand under the new caption until the next values arrive.
    ui->lblOnline2->clear();
    OnlineTimer->start();
}

// One refresh; none while another operation of the window talks to the meter. The timer is
// single-shot, so no tick starts while one waits for the meter.
void TLunorOnlineTab::OnlineTimerTimer()
{
    // An editor of the tree may be waiting for the meter: its link is not free either.
    if (const auto running = StartTabOperation(m_context)) {
        const TLunorOnlinePoll::TTick tick = m_poll->Tick();
        // A tick may bring no values, and the labels then keep their last text.
        if (tick.Values)
            Show(*tick.Values);
        if (tick.TellFailure)
            Dialogs::RetryOnly(QStringLiteral("Communictaion error"));
    }
    // Armed after a skipped refresh too, so polling resumes by itself when the other operation has
    // ended.
    if (m_shown)
        OnlineTimer->start();
}

void TLunorOnlineTab::Show(const TLunorOnlineValues &values)
{
    const LunorOnline::TLines lines = LunorOnline::Lines(values, m_poll->Kind());
    ui->lblOnline1->setText(lines.Flow);
    ui->Label12->setText(lines.Caption);
    ui->lblOnline2->setText(lines.Second);
    ui->lblOnline3->setText(lines.Temperature);
}
