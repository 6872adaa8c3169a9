#pragma once

#include "operations/DataKorvel.h"
#include "session/ToolProfile.h"

#include <QWidget>
#include <memory>

class TMyCommunication;
namespace Ui {
class TformKorvelStat;
}

// The statistics window of Korvel and Varnex: downloads the meter's datalogger, lists the decoded
// records, exports them as CSV and prints them. It is the session's main window and borrows the
// session's link. Size and state live in section "Statistic" of the tool's INI file.
class TformKorvelStat : public QWidget
{
    Q_OBJECT
public:
    explicit TformKorvelStat(TToolKind tool, QWidget *parent = nullptr);
    // Saves the window state.
    ~TformKorvelStat() override;

    // Called once right after creation; the demo device marks the window with " (DEMO)".
    void AssignLink(TMyCommunication &link, int firmware);
    bool DemoMode() const;
    const TDataKorvelList &Records() const { return m_records; }

private:
    // Disables the buttons and shows the hourglass (and the gauge, when given a maximum) until the
    // scope ends, also by an exception.
    void TranslateCaptions();
    void LoadLogo();

    void btnLoadStatClick();
    void btnExportStatClick();
    void btnPrintStatClick();

    void FillList();
    // Each column as wide as its caption and texts.
    void fitColumns();
    void ExportCsv(const QString &fileName);

    std::unique_ptr<Ui::TformKorvelStat> ui;
    const TToolKind m_tool;
    TMyCommunication *m_link = nullptr;
    int m_firmware = 0;
    TDataKorvelList m_records;
};

// The profile's factory of the statistics window: creates the window and assigns it the link.
TMainWindowFactory StatisticsWindowFactory(const ToolProfile &profile);
