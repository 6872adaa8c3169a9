#pragma once

#include <QDateTime>

// A meter's clock: it runs with the PC clock from wherever it was last set.
class TMeterClock
{
public:
    QDateTime Now() const { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }
    void Set(const QDateTime &clock) { m_offsetMs = QDateTime::currentDateTime().msecsTo(clock); }

private:
    qint64 m_offsetMs = 0; // meter clock minus PC clock
};
