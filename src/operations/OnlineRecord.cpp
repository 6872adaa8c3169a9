/*
 * Turns polls into the lines of a CSV file. Open empties the file and writes the header through
 * Write; Append formats a poll with Line and sends it the same way. The fields in Line must stay
 * in the order of the columns in Header, since nothing else ties them together.
 */
#include "OnlineRecord.h"

#include <QStringList>

namespace {
// QString::number ignores the locale, so the decimal sign is a point and cannot be mistaken for
// the separating comma.
QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}
} // namespace

QString TOnlineRecord::Header()
{
    return QStringLiteral(
        "Time,Flow [m3/h],Total [m3],Total + [m3],Total - [m3],Aux + [m3],Temperature [\u00B0C],"
        "External temperature [\u00B0C],Pressure [bar],Error word");
}

QString TOnlineRecord::Line(const QDateTime &time, const OnlineValues::TPoll &poll)
{
    const TOnlineValues &v = poll.Online;
    QStringList fields{time.toString(Qt::ISODateWithMs),
                       Number(v.Flow, 3),
                       Number(v.Total, 3),
                       Number(v.TotalPlus, 3),
                       Number(v.TotalMinus, 3),
                       Number(v.AuxPlus, 3),
                       poll.Temperatures ? Number(v.Temperature, 1) : QString(),
                       poll.SensorsRead ? Number(poll.Sensors.Temperature, 1) : QString(),
                       poll.SensorsRead ? Number(poll.Sensors.Pressure, 3) : QString(),
                       QString::number(uint32_t(v.ErrorWord))};
    return fields.join(QLatin1Char(','));
}

bool TOnlineRecord::Open(const QString &path)
{
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    if (Write(Header()))
        return true;
    // Without this, IsOpen would report a usable record although the header is missing.
    m_file.close();
    return false;
}

bool TOnlineRecord::Append(const QDateTime &time, const OnlineValues::TPoll &poll)
{
    return Write(Line(time, poll));
}

bool TOnlineRecord::Write(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // A short write and a failed flush both count as failure, so buffered data that cannot reach
    // the file is noticed here.
    return m_file.write(bytes) == bytes.size() && m_file.flush();
}
