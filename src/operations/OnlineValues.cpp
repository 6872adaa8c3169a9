#include "OnlineValues.h"

#include "model/ValueEncodings.h"

#include <algorithm>

namespace OnlineValues {

namespace {
// An extreme this many samples old has scrolled out of the chart.
constexpr int MaxShownAge = TChartRange::Points;
// The chart reaches this far beyond the extremes.
constexpr double Headroom = 1.2;

QList<TDisplayUnit> Units(const QStringList &names, const double *factors)
{
    QList<TDisplayUnit> units;
    for (int i = 0; i < names.size(); ++i)
        units.append(TDisplayUnit{names.at(i), factors[i]});
    return units;
}

QString UnitText(const QList<TDisplayUnit> &units, double value, int unitIndex, const char *format)
{
    const TDisplayUnit &unit = units.at(unitIndex >= 0 && unitIndex < units.size() ? unitIndex : 0);
    return QString::asprintf(format, value * unit.Factor, qUtf8Printable(unit.Name));
}
} // namespace

TPoll Read(TMyCommunication &link, int firmware)
{
    TPoll poll;
    poll.OnlineRead = link.ReadOnlineValues(poll.Online, link.Facts.FloatTotals(firmware));
    poll.Temperatures = link.Facts.LiveSensors;
    if (poll.Temperatures) {
        poll.SensorsRead = link.ReadExternalSensors(poll.Sensors);
        poll.AnalogRead = link.ReadAnalogValues(poll.Analog);
    }
    return poll;
}

const QList<TDisplayUnit> &FlowUnits()
{
    static const QList<TDisplayUnit> units = Units(DisplayFlowUnits, DisplayFlowFactors);
    return units;
}

const QList<TDisplayUnit> &VolumeUnits()
{
    static const QList<TDisplayUnit> units = Units(DisplayTotalUnits, DisplayTotalFactors);
    return units;
}

QString FlowText(double flowM3h, int unitIndex)
{
    return UnitText(FlowUnits(), flowM3h, unitIndex, "%.3f %s");
}

QString VolumeText(double volumeM3, int unitIndex)
{
    return UnitText(VolumeUnits(), volumeM3, unitIndex, "%.3f %s");
}

QString TemperatureText(double celsius)
{
    return QString::asprintf("%.1f \u00B0C", celsius);
}

QString PressureText(double bar)
{
    return QString::asprintf("%.3f bar", bar);
}

void TChartRange::Restart()
{
    m_samples.fill(0);
    m_added = 0;
    MinAge = MaxAge = MaxShownAge;
}

void TChartRange::Add(double flow)
{
    std::copy(m_samples.begin() + 1, m_samples.end(), m_samples.begin());
    ++MinAge;
    ++MaxAge;
    if (flow * Headroom > ChartMax) {
        ChartMax = flow * Headroom;
        MaxAge = 0;
    }
    if (flow * Headroom < ChartMin) {
        ChartMin = flow * Headroom;
        MinAge = 0;
    }
    m_samples.back() = flow;
    ++m_added;
    if (MinAge > MaxShownAge || MaxAge > MaxShownAge)
        Rescan();
}

// From the newest sample back, so that among equal extremes the newest one counts.
void TChartRange::Rescan()
{
    MinAge = MaxAge = 0;
    ChartMin = ChartMax = 0;
    for (int index = Points - 1; index >= 0; --index) {
        const double y = m_samples.at(size_t(index)) * Headroom;
        if (y > ChartMax) {
            ChartMax = y;
            MaxAge = Points - index;
        }
        if (y < ChartMin) {
            ChartMin = y;
            MinAge = Points - index;
        }
    }
}

} // namespace OnlineValues
