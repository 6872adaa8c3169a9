#pragma once

#include "operations/LunorOnline.h"
#include "service/ServiceTab.h"

#include <QObject>
#include <memory>

class QTimer;
namespace Ui {
class LunorOnlineTab;
}

// The "Real-time measurement" tab of the Lunor service window: flow, temperature and a second line
// whose total the arrows pick, refreshed every second while the tab is shown.
class TLunorOnlineTab : public QObject, public TServiceTab
{
public:
    TLunorOnlineTab(QWidget &page, TServiceContext &context);
    ~TLunorOnlineTab() override;

    void Setup() override;
    void Enter() override;
    void Leave() override;
    // The meter may stream from an earlier session: it stops, whatever tab was shown.
    void Closing() override;

    QTimer *OnlineTimer = nullptr;

private:
    void OnlineTimerTimer();
    // SpeedButton7 (previous kind) and SpeedButton8 (next kind).
    void StepKind(int delta);
    void Show(const TLunorOnlineValues &values);

    std::unique_ptr<Ui::LunorOnlineTab> ui;
    TServiceContext &m_context;
    std::unique_ptr<TLunorOnlinePoll> m_poll;
    bool m_shown = false;
};
