#pragma once

#include "link/FrameObserver.h"

#include <QAbstractListModel>
#include <QTimer>
#include <deque>
#include <vector>

// What went over the lines of a running tool, for the communication log window: the frame observer
// of the program, a list model of its lines. It keeps the newest Capacity lines, so a day of polling
// never grows it, and shows new lines in batches, so a fast download is not slowed by the view.
class TCommunicationLog : public QAbstractListModel, public TFrameObserver
{
    Q_OBJECT
public:
    static constexpr int Capacity = 50000;
    static constexpr int BatchMs = 100;

    explicit TCommunicationLog(QObject *parent = nullptr);
    ~TCommunicationLog() override;

    void Frame(const TFrameLine &line) override;

    int rowCount(const QModelIndex &parent = {}) const override;
    // The line as FrameLineText gives it; the kind's colour as foreground.
    QVariant data(const QModelIndex &index, int role) const override;

    // While paused the list stands still; the lines that come meanwhile are kept and shown on resume.
    void SetPaused(bool paused);
    bool Paused() const { return m_paused; }
    void Clear();

private:
    void flush();

    std::deque<TFrameLine> m_lines;
    std::vector<TFrameLine> m_pending;
    QTimer m_batch;
    bool m_paused = false;
};
