#pragma once

#include <QWidget>
#include <memory>

class QSortFilterProxyModel;
class TCommunicationLog;
namespace Ui {
class TformCommLog;
}

// The communication log: every frame and event of the tool's links since it started (the newest
// lines of them), with a text filter, pause, clear, copy and saving as text. One window for the
// whole program, opened with Ctrl+L from the start dialog, the service and the statistics windows.
class TformCommLog : public QWidget
{
    Q_OBJECT
public:
    explicit TformCommLog(TCommunicationLog &log, QWidget *parent = nullptr);
    ~TformCommLog() override;

private:
    void edtFilterChange();
    void btnPauseClick(bool paused);
    void btnClearClick();
    void btnCopyClick();
    void btnSaveClick();
    void rowsChanged();
    // The lines shown (the selected ones only, if asked), as text.
    QString shownText(bool selectedOnly) const;

    std::unique_ptr<Ui::TformCommLog> ui;
    TCommunicationLog &m_log;
    QSortFilterProxyModel *m_filter;
    bool m_followEnd = true;
};

// The program's log of its lines, installed as the links' frame observer for its lifetime.
class TCommunicationLogScope
{
public:
    TCommunicationLogScope();
    ~TCommunicationLogScope();
    TCommunicationLogScope(const TCommunicationLogScope &) = delete;
    TCommunicationLogScope &operator=(const TCommunicationLogScope &) = delete;
};

// Shows the program's communication log window, raised.
void ShowCommunicationLog();
// Ctrl+L in the window opens the communication log.
void AddCommunicationLogShortcut(QWidget *window);
