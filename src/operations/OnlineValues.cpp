/*
 * Reads live values from a meter, formats them for display and tracks the range of the flow chart.
 * Read runs one poll: ReadOnline first, then the sensor and analog reads on meters whose Facts
 * announce them. Each of these clears its record, lets a demo link answer for itself, and
 * otherwise fetches registers and scales the integers to m3/h, m3, degrees or bar. The text
 * functions multiply by a unit factor just before formatting, so stored values stay in the meter's
 * units. TChartRange is independent of the link and is fed one flow at a time.
 */
#include "OnlineValues.h"

#include "link/DemoCommunication.h"
#include "model/ValueEncodings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace OnlineValues {

namespace {
// An extreme this many samples old has scrolled out of the chart.
constexpr int MaxShownAge = TChartRange::Points;
// The chart reaches this far beyond the extremes.
constexpr double Headroom = 1.2;

// Pairs the two tables by position, so factors must hold at least as many entries as names.
QList<TDisplayUnit> Units(const QStringList &names, const double *factors)
{
    QList<TDisplayUnit> units;
    for (int i = 0; i < names.size(); ++i)
        units.append(TDisplayUnit{names.at(i), factors[i]});
    return units;
}

QString UnitText(const QList<TDisplayUnit> &units, double value, int unitIndex, const char *format)
{
    // An index outside the table falls back to entry 0, so the table must not be empty.
    const TDisplayUnit &unit = units.at(unitIndex >= 0 && unitIndex < units.size() ? unitIndex : 0);
    return QString::asprintf(format, value * unit.Factor, qUtf8Printable(unit.Name));
}

// Whole value plus the fractional part of the thousandths register, as the meter splits its totals.
double wholeAndThousandths(uint32_t whole, uint32_t thousandths)
{
    // The thousandths may exceed 999; modf drops their whole part, which the other register
    // already counts. For example, 12 and 7345 give 12 + 0.345 = 12.345.
    double integral = 0;
    return double(whole) + std::modf(double(thousandths) / 1000.0, &integral);
}

float singleFromBits(uint32_t bits)
{
    float value;
    // Copies the bit pattern instead of converting the number; memcpy avoids the undefined
    // behaviour of a pointer cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// n 32-bit values from address in one request; nullopt when it failed or came short.
std::optional<QList<int32_t>> readValues(TMyCommunication &link, int address, int count)
{
    QByteArray block;
    const int bytes = 4 * count;
    // The byte count travels as a uint8_t, so count must stay at 63 or below. The size check
    // protects the decoding loop from reading past a short answer.
    if (!link.ReadBlock(block, bytes - 1, uint8_t(bytes), address) || block.size() < bytes)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    QList<int32_t> values;
    for (int i = 0; i < count; ++i)
        values << DecodeInt32(b + 4 * i);
    return values;
}

// Every value is read even after a failure; false when any read failed.
bool readSingleValues(TMyCommunication &link, bool floatTotals, TOnlineValues &values)
{
    // The positions in this array have fixed meanings: flow, flow sign, total, plus, minus,
    // auxiliary, error word.
    const std::array<int, 7> &at = link.Facts.OnlineRegisters;
    bool ok = true;
    int32_t raw = 0;
    // Leaves the result in raw, which total() then interprets, so total() must follow a successful
    // read. A failure is kept in ok while the later registers are still tried, and the failed
    // value stays at zero.
    auto read = [&](int address) {
        raw = 0;
        if (!link.ReadInteger(address, raw)) {
            ok = false;
            return false;
        }
        return true;
    };
    auto total = [&] { return floatTotals ? double(singleFromBits(uint32_t(raw))) : uint32_t(raw) / 1000.0; };
    if (read(at[0]))
        values.Flow = uint32_t(raw) / 1000.0;
    // The flow register holds a magnitude and this one its direction, so the flow must be read
    // first. With 1500 and then 1, Flow becomes 1.5 and then -1.5.
    if (read(at[1]) && raw == 1)
        values.Flow = -values.Flow;
    if (read(at[2]))
        values.Total = total();
    if (read(at[3]))
        values.TotalPlus = total();
    if (read(at[4]))
        values.TotalMinus = total();
    if (read(at[5]))
        values.AuxPlus = total();
    if (read(at[6]))
        values.ErrorWord = raw;
    return ok;
}

bool readBlock(TMyCommunication &link, TOnlineValues &values)
{
    const std::optional<QList<int32_t>> v = readValues(link, link.Facts.OnlineBlockAddress, 11);
    if (!v)
        return false;
    // Counts the block's values from 1, unlike v->at: u(2) is v->at(1). The results are unsigned,
    // as the totals need, while flow and temperature use the signed values directly.
    auto u = [&v](int n) { return uint32_t(v->at(n - 1)); };
    values.Flow = v->at(0) / 1000.0;
    values.Total = wholeAndThousandths(u(2), u(3));
    values.AuxPlus = wholeAndThousandths(u(4), u(5));
    values.TotalPlus = wholeAndThousandths(u(6), u(7));
    values.TotalMinus = wholeAndThousandths(u(8), u(9));
    values.Temperature = v->at(9) / 10.0;
    values.ErrorWord = v->at(10);
    return true;
}
} // namespace

bool ReadOnline(TMyCommunication &link, int firmware, TOnlineValues &values)
{
    // Clearing first keeps values of an earlier poll from surviving a failed read.
    values = TOnlineValues();
    if (auto *demo = qobject_cast<TDemoCommunication *>(&link))
        return demo->ReadOnlineValues(values);
    return link.Facts.OnlineBlock ? readBlock(link, values)
                                  : readSingleValues(link, link.Facts.FloatTotals(firmware), values);
}

bool ReadExternalSensors(TMyCommunication &link, TExternalSensors &values)
{
    values = TExternalSensors();
    if (auto *demo = qobject_cast<TDemoCommunication *>(&link))
        return demo->ReadExternalSensors(values);
    const std::optional<QList<int32_t>> v = readValues(link, link.Facts.ExternalSensorsAddress, 2);
    if (!v)
        return false;
    values.Temperature = v->at(0) / 10.0;
    // Pressure is taken as unsigned thousandths, temperature as signed tenths: 215 and 1013 become
    // 21.5 and 1.013.
    values.Pressure = uint32_t(v->at(1)) / 1000.0;
    return true;
}

bool ReadAnalogValues(TMyCommunication &link, TAnalogValues &values)
{
    values = TAnalogValues();
    if (auto *demo = qobject_cast<TDemoCommunication *>(&link))
        return demo->ReadAnalogValues(values);
    const std::optional<QList<int32_t>> v = readValues(link, link.Facts.AnalogValuesAddress, 4);
    if (!v)
        return false;
    values = {v->at(0), v->at(1), v->at(2), v->at(3)};
    return true;
}

TPoll Read(TMyCommunication &link, int firmware)
{
    TPoll poll;
    poll.OnlineRead = ReadOnline(link, firmware, poll.Online);
    poll.Temperatures = link.Facts.LiveSensors;
    // Without live sensors these reads are skipped, and their flags stay false just as after a
    // failure; Temperatures tells the two cases apart.
    if (poll.Temperatures) {
        poll.SensorsRead = ReadExternalSensors(link, poll.Sensors);
        poll.AnalogRead = ReadAnalogValues(link, poll.Analog);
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
    // ChartMin and ChartMax keep their old values here. Both ages sit at the limit, so the next
    // Add raises them beyond it; one sample can reset at most one of them, and the other forces
    // the Rescan that replaces the old range.
    m_samples.fill(0);
    m_added = 0;
    MinAge = MaxAge = MaxShownAge;
}

void TChartRange::Add(double flow)
{
    std::copy(m_samples.begin() + 1, m_samples.end(), m_samples.begin());
    ++MinAge;
    ++MaxAge;
    // A flow of 10 needs a ChartMax of 12, and a flow of -5 a ChartMin of -6. Age 0 marks the
    // sample being added as the new extreme.
    if (flow * Headroom > ChartMax) {
        ChartMax = flow * Headroom;
        MaxAge = 0;
    }
    if (flow * Headroom < ChartMin) {
        ChartMin = flow * Headroom;
        MinAge = 0;
    }
    // The sample must be stored before Rescan, or the new range would miss it.
    m_samples.back() = flow;
    ++m_added;
    if (MinAge > MaxShownAge || MaxAge > MaxShownAge)
        Rescan();
}

// From the newest sample back, so that among equal extremes the newest one counts.
void TChartRange::Rescan()
{
    MinAge = MaxAge = 0;
    // Starting both ends at 0 keeps zero in the chart even when all flows have the same sign.
    ChartMin = ChartMax = 0;
    for (int index = Points - 1; index >= 0; --index) {
        const double y = m_samples.at(size_t(index)) * Headroom;
        if (y > ChartMax) {
            ChartMax = y;
            // The newest sample, at index 99, gets age 1 and the oldest, at index 0, age 100. The
            // next Add drops that oldest one and raises its age to 101, which triggers another
            // scan.
            MaxAge = Points - index;
        }
        if (y < ChartMin) {
            ChartMin = y;
            MinAge = Points - index;
        }
    }
}

} // namespace OnlineValues
