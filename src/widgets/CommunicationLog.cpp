/*
 * Collects observed frame lines and offers them to views as list rows, coloured by kind. Frame
 * only queues a line and starts a timer; flush then moves the whole queue into m_lines with the
 * signals a Qt model owes its views. Pausing stops the move but not the queueing.
 */
#include "CommunicationLog.h"

#include <QBrush>
#include <QColor>

TCommunicationLog::TCommunicationLog(QObject *parent) : QAbstractListModel(parent)
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(BatchMs);
    connect(&m_batch, &QTimer::timeout, this, &TCommunicationLog::flush);
}

TCommunicationLog::~TCommunicationLog() = default;

void TCommunicationLog::Frame(const TFrameLine &line)
{
    // Lines beyond the capacity would only be dropped again.
    if (m_pending.size() >= size_t(Capacity))
        m_pending.erase(m_pending.begin());
    m_pending.push_back(line);
    // A running timer is not restarted, since a steady stream of lines would otherwise keep
    // putting off the flush.
    if (!m_paused && !m_batch.isActive())
        m_batch.start();
}

void TCommunicationLog::flush()
{
    if (m_paused || m_pending.empty())
        return;
    // With 49990 lines listed and 30 waiting, overflow is 20: rows 0 to 19 go and 50000 remain.
    const int overflow = int(m_lines.size() + m_pending.size()) - Capacity;
    if (overflow > 0) {
        const int dropped = std::min(overflow, int(m_lines.size()));
        beginRemoveRows({}, 0, dropped - 1);
        m_lines.erase(m_lines.begin(), m_lines.begin() + dropped);
        endRemoveRows();
    }
    const int first = int(m_lines.size());
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    m_lines.insert(m_lines.end(), m_pending.begin(), m_pending.end());
    endInsertRows();
    m_pending.clear();
}

int TCommunicationLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TCommunicationLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const TFrameLine &line = m_lines.at(size_t(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return FrameLineText(line);
    case Qt::ForegroundRole:
        switch (line.Kind) {
        case TFrameLine::Sent:
            return QBrush(QColor(0x1f, 0x4e, 0x9c));
        case TFrameLine::Received:
            return QBrush(QColor(0x1b, 0x6e, 0x2a));
        case TFrameLine::Event:
            return QBrush(QColor(0x9c, 0x3c, 0x12));
        }
        break;
    default:
        break;
    }
    return {};
}

void TCommunicationLog::SetPaused(bool paused)
{
    m_paused = paused;
    // Shows the held lines at once instead of waiting for the next frame to start the timer.
    if (!paused)
        flush();
}

void TCommunicationLog::Clear()
{
    beginResetModel();
    m_lines.clear();
    // Otherwise lines held during a pause would turn up after the clear.
    m_pending.clear();
    endResetModel();
}
