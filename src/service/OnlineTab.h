#pragma once

#include "ServiceTab.h"
#include "operations/OnlineRecord.h"
#include "operations/OnlineValues.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QFrame;
class QLabel;
class QTimer;
class TOnlineDisplay;
namespace Ui {
class OnlineTab;
}

// The "Real-time measurement" tab of the service window and the live-value poll it shares with the
// calibration tab: a timer reads the meter's live values while one of the two tabs is shown and
// fills the display of each (values, units, chart), the error table and, on request, a CSV record.
class TOnlineTab : public QObject, public TServiceTab, public TOnlinePollControl
{
public:
    TOnlineTab(QWidget &page, TServiceContext &context);
    ~TOnlineTab() override;

    void TranslateCaptions() override;
    void Enter() override;
    void Leave() override;

    void Start() override;
    void Stop() override;
    void AttachMirror(QWidget &container) override;

    // Shows one poll's values on every display, the chart and the error table, and records them;
    // the poll's work without the meter.
    void ShowPoll(const OnlineValues::TPoll &poll);

    // Consecutive polls the meter did not answer.
    int PollFailures = 0;

private:
    void OnlineTimerTimer();
    void BuildErrorTable(QWidget &panel);
    void ShowErrorTable(uint32_t errorWord);
    void btnOnlineRecordClick();
    void StartRecording();
    void StopRecording();
    void Record(const OnlineValues::TPoll &poll);

    std::unique_ptr<Ui::OnlineTab> ui;
    TServiceContext &m_context;
    // On the page, so that it goes with the window's controls.
    QTimer *OnlineTimer = nullptr;
    // Set by Start, cleared by Stop: a tick that ends sets the timer going again only while it holds.
    bool m_polling = false;
    int m_errorBits = 32;
    OnlineValues::TChartRange m_range;
    TOnlineDisplay *m_display = nullptr;
    QLabel *m_xTemp = nullptr;
    QLabel *m_xPress = nullptr;
    // The calibration tab's mirror with the raw channel values, once attached.
    QPointer<TOnlineDisplay> m_mirror;
    // shpRealTimeError1.. behind the error labels.
    QList<QFrame *> m_cells;
    TOnlineRecord m_record;
};
