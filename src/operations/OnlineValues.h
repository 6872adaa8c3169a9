#pragma once

#include "link/MyCommunicationClass.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// The meter's live values: one poll's reads, the texts they are shown in and the range of the
// scrolling flow chart.
namespace OnlineValues {

// What one poll read. A read that failed leaves its record at zero and its flag clear.
struct TPoll
{
    // The meter measures temperatures: Online.Temperature and the external sensors mean something.
    bool Temperatures = false;
    bool OnlineRead = false;
    TOnlineValues Online;
    bool SensorsRead = false;
    TExternalSensors Sensors;
    bool AnalogRead = false;
    TAnalogValues Analog;
};

// One read each of the live values (totals as IEEE singles where the meter's firmware sends them
// so), the external sensors and the raw measuring channels; a read that fails leaves its record at
// zero. The demo device's simulated meter answers them itself.
bool ReadOnline(TMyCommunication &link, int firmware, TOnlineValues &values);
bool ReadExternalSensors(TMyCommunication &link, TExternalSensors &values);
bool ReadAnalogValues(TMyCommunication &link, TAnalogValues &values);

// One poll: the live values, then, on meters that have them, the external sensors and the raw
// channels; each read is tried once, as the next poll comes soon enough. Totals come as IEEE
// singles when the meter's firmware sends them so.
TPoll Read(TMyCommunication &link, int firmware);

// The unit choices of the live display: the meter reports m3/h and m3, shown value = reported value
// times the unit's factor.
struct TDisplayUnit
{
    QString Name;
    double Factor = 1.0;
};
const QList<TDisplayUnit> &FlowUnits();
const QList<TDisplayUnit> &VolumeUnits();

// "%.3f %s" of the value in the unit at index (the first unit for an index out of the table).
QString FlowText(double flowM3h, int unitIndex);
QString VolumeText(double volumeM3, int unitIndex);
// "%.1f °C" and "%.3f bar".
QString TemperatureText(double celsius);
QString PressureText(double bar);

// The range of the flow chart over its last Points samples: from 20 % below the smallest to 20 %
// beyond the largest, always including 0. The extremes are remembered with their age, and the
// samples are scanned again only when one of them has scrolled out.
class TChartRange
{
public:
    static constexpr int Points = 100;

    // Back to Points zero samples; the next sample scans them again.
    void Restart();
    // Drops the oldest sample and appends flow (m3/h).
    void Add(double flow);

    // The samples from the oldest (index 0) to the newest.
    const std::array<double, Points> &Samples() const { return m_samples; }
    // Samples added since the last restart; the newest sits at x = Added() + Points - 1.
    qint64 Added() const { return m_added; }

    double ChartMin = 0;
    double ChartMax = 0;
    int MinAge = 0;
    int MaxAge = 0;

private:
    void Rescan();

    std::array<double, Points> m_samples{};
    qint64 m_added = 0;
};

} // namespace OnlineValues
