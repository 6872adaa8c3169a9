/*
 * Turns the meter's binary statistics replies into month stores and presents them as table rows,
 * graph points and CSV text. TLunorStatistics::Read requests a level page by page over the link,
 * hands each reply to its decoder and sets that level's loaded flag once the pages are in. The
 * table and graph functions then work from the stores alone, without the link. They share the unit
 * tables, the row numbering and the "no data" markers, which stay in the stores and are resolved
 * only on display. Read a level before showing it, because records not yet read still hold their
 * markers.
 */
#include "LunorStatistics.h"

#include "link/MyCommunicationClass.h"

#include <QDate>
#include <QThread>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The two day requests together cover 31 days: 16 records from day 1, then 15 from day 17.
constexpr int FirstDaysRecords = 16;
constexpr int LaterDaysRecords = 15;
constexpr int DayRecordBytes = 13;
constexpr int HourRecordBytes = 10;
constexpr int FiveMinuteRecordBytes = 7;
constexpr int FiveMinuteHourBytes = 12 * FiveMinuteRecordBytes;
constexpr int FiveMinuteGroups = 8;
constexpr int HoursPerGroup = 3;
// Flows above this are negative numbers in 31-bit two's complement.
constexpr int32_t LargestFlow = 9999999;

// The buffer sizes the link is asked for (the last buffer byte wanted).
constexpr int MonthLastIndex = 21;
// The last index follows from the record sizes: 16 * 13 = 208 bytes end at 207. The second day
// request asks for the same size although its 15 records fill only 195 bytes.
constexpr int DayLastIndex = 207;
// 24 hours of 10 bytes make 240, so the last index is 239.
constexpr int HourLastIndex = 239;
// Three hours of 12 records of 7 bytes make 252, so the last index is 251.
constexpr int FiveMinuteLastIndex = 251;

// Factor is the number of these units in one base unit: 1 l/s for flow, 1 m3 for volume.
// Converting from the base multiplies by it, converting back divides.
struct TUnitFactor
{
    const char *Name;
    double Factor;
};
// The position in each table is the unit index that callers pass and TStatUnits holds by default
// (4 is l/s, 2 is m3), so reordering the entries changes the meaning of those indexes.
constexpr std::array<TUnitFactor, 5> FlowUnits{{{"UKG/min", 13.19815},
                                                {"USG/min", 15.85032},
                                                {"m3/h", 3.6},
                                                {"l/min", 60},
                                                {"l/s", 1}}};
constexpr std::array<TUnitFactor, 4> VolumeUnits{
    {{"UKG", 219.969248}, {"USG", 264.172052}, {"m3", 1}, {"l", 1000}}};

// Finds the unit by the index modulo 128, so 130 selects the same entry as 2. A negative index, or
// a remainder past the table's end, gives null, which the callers must test.
template <size_t N> const TUnitFactor *unitAt(const std::array<TUnitFactor, N> &units, int index)
{
    if (index < 0)
        return nullptr;
    const int at = index % 128;
    return at < int(N) ? &units[size_t(at)] : nullptr;
}

template <size_t N> QStringList unitNames(const std::array<TUnitFactor, N> &units)
{
    QStringList names;
    for (const TUnitFactor &unit : units)
        names << QString::fromLatin1(unit.Name);
    return names;
}

// Applies the same modulo 128 as unitAt, so that a caption names the unit its numbers were
// converted to.
QString unitName(const QStringList &names, int index)
{
    return index >= 0 && index % 128 < names.size() ? names.at(index % 128) : QString();
}

// The cast matters where char is signed: a byte of 0xFF would otherwise widen to -1 and no longer
// match NoByte. The caller must have checked the length, since QByteArray::at requires a valid
// index.
uint8_t byteAt(const QByteArray &bytes, int at)
{
    return uint8_t(bytes.at(at));
}

// Most significant byte first: 00 00 01 02 gives 258. Each byte is widened before its shift so
// that the top byte cannot run into the sign bit of an int.
uint32_t big32(const QByteArray &bytes, int at)
{
    return uint32_t(byteAt(bytes, at)) << 24 | uint32_t(byteAt(bytes, at + 1)) << 16 |
           uint32_t(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3);
}

uint16_t big16(const QByteArray &bytes, int at)
{
    return uint16_t(byteAt(bytes, at) << 8 | byteAt(bytes, at + 1));
}

// Checks only the range of the 31 day slots each month store has, whatever the month, so day 31 of
// month 2 passes and simply addresses a slot.
bool validDay(int day)
{
    return day >= 1 && day <= 31;
}

bool validMonth(int month)
{
    return month >= 1 && month <= 12;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "%.3f" with the given decimal separator.
QString fixed3(double value, QChar decimalPoint)
{
    QString text = QString::number(value, 'f', 3);
    if (decimalPoint != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

const QString Missing = QStringLiteral("----");

// A volume in the chosen unit, or nothing when the meter has no value.
struct TVolume
{
    bool Present = false;
    double Value = 0;
};

// Scales a count of litres to the chosen unit. ConvertVolume expects m3, hence the division by
// 1000: 12345 litres give 12.345 in m3 and 12345 in l.
TVolume litres(uint32_t total, int volumeUnit)
{
    if (total == NoTotal)
        return {};
    return {true, ConvertVolume(volumeUnit, double(total)) / 1000};
}

// Whole m3 plus the fraction rounded to thousandths (halves to even, as the meter's own display).
TVolume monthVolume(uint32_t whole, uint32_t fraction, int volumeUnit)
{
    // Only the whole part carries the "no data" marker; the fraction is not tested.
    if (whole == NoTotal)
        return {};
    // The fraction is in millionths, so 345600 becomes 346 thousandths and 12 whole m3 become
    // 12.346. Halves go to the even neighbour under the default rounding mode: 2500 gives 2, 3500
    // gives 4. A fraction of 999600 rounds to 1000 and carries into the next m3.
    const double thousandths = std::nearbyint(double(fraction) / 1000);
    return {true, ConvertVolume(volumeUnit, double(whole) + thousandths / 1000)};
}

// Forward, reverse, total and error minutes of one row of levels 1-3.
QStringList totalCells(TVolume forward, TVolume reverse, uint16_t errorMinutes, QChar decimalPoint)
{
    QStringList cells;
    cells << (forward.Present ? fixed3(forward.Value, decimalPoint) : Missing);
    cells << (reverse.Present ? fixed3(reverse.Value, decimalPoint) : Missing);
    // One present direction is enough for a total. The absent one adds 0, which is the Value a
    // TVolume without a reading holds.
    if (forward.Present || reverse.Present)
        cells << fixed3(forward.Value + reverse.Value, decimalPoint);
    else
        cells << Missing;
    cells << (errorMinutes == NoErrorMinutes ? Missing : QString::number(errorMinutes));
    return cells;
}

// A graph point has no way to mark a gap, so a missing volume is drawn as 0, whereas the table
// shows "----".
TStatPoint totalPoint(const QString &label, TVolume forward, TVolume reverse)
{
    TStatPoint point;
    point.Label = label;
    point.Forward = forward.Value;
    point.Reverse = reverse.Value;
    point.Total = forward.Value + reverse.Value;
    return point;
}

// The decoder adds 2000 to the year byte, so a missing year appears here as 2255 and must be
// compared in that form.
bool monthDateShown(const TMonthSummary &summary)
{
    return validMonth(summary.Month) && summary.Year != 2000 + NoByte;
}

// QDate also rejects dates that do not exist, such as 31 February, so that the row shows "----"
// for them.
bool dayDateShown(const TDayRecord &record)
{
    return record.Day != NoByte && record.Month != NoByte && record.Year != 2000 + NoByte &&
           QDate(record.Year, record.Month, record.Day).isValid();
}

QString hourText(int hour, QChar separator)
{
    return twoDigits(hour) + separator + QStringLiteral("00");
}

// The date comes from the record's stamp but the time comes from its position: hour 13, slot 7
// gives 13:35. One missing stamp byte replaces the whole text, time included.
QString fiveMinuteText(const TFiveMinuteRecord &record, int hour, int slot)
{
    for (const uint8_t stamp : record.Stamp)
        if (stamp == NoByte)
            return Missing;
    return twoDigits(record.Stamp[0]) + QLatin1Char('/') + twoDigits(record.Stamp[1]) + QLatin1Char('/') +
           twoDigits(record.Stamp[2]) + QStringLiteral("  ") + twoDigits(hour) + QLatin1Char(':') +
           twoDigits(5 * slot);
}

// The caller must rule out NoFlow first; here the marker would be converted like a real flow.
double fiveMinuteFlow(const TFiveMinuteRecord &record, int flowUnit)
{
    return ConvertFlow(flowUnit, double(record.Flow) / 1000);
}

// Doubles inner quotes and wraps the cell, so a"b becomes "a""b". An empty cell is quoted as well.
// The comma test keeps a number with a decimal comma, such as 1,500, in one column.
QString csvCell(const QString &cell)
{
    bool quote = cell.isEmpty();
    for (const QChar c : cell)
        if (c == QLatin1Char(' ') || c < QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"'))
            quote = true;
    if (!quote)
        return cell;
    QString inner = cell;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

// Byte 0 of the reply is not used. The month and year bytes follow, then whole and fraction of
// each direction at 3, 7, 11 and 15, and the error minutes in bytes 19 and 20. The length is
// checked before the first store, so a short reply leaves the old summary intact.
bool DecodeMonthReply(const QByteArray &reply, TMonthData &store)
{
    if (reply.size() < MonthReplyBytes)
        return false;
    TMonthSummary &summary = store.Summary;
    summary.Month = byteAt(reply, 1);
    summary.Year = 2000 + byteAt(reply, 2);
    summary.ForwardWhole = big32(reply, 3);
    summary.ForwardFraction = big32(reply, 7);
    summary.ReverseWhole = big32(reply, 11);
    summary.ReverseFraction = big32(reply, 15);
    summary.ErrorMinutes = big16(reply, 19);
    return true;
}

bool DecodeDayReply(const QByteArray &reply, int firstDay, TMonthData &store)
{
    // Any first day other than 1 or 17 yields a count of 0 and is refused, which also keeps the
    // slot index below within 0..30.
    const int count = firstDay == 1 ? FirstDaysRecords : firstDay == 17 ? LaterDaysRecords : 0;
    if (count == 0 || reply.size() < count * DayRecordBytes)
        return false;
    for (int i = 0; i < count; ++i) {
        const int at = i * DayRecordBytes;
        // The slot follows from the position in the reply, not from the date inside the record:
        // with firstDay 17, record 14 starts at byte 182 and goes to slot 30. The date is stored
        // as received and judged only when a row is shown.
        TDayRecord &record = store.Days[size_t(firstDay - 1 + i)];
        record.Day = byteAt(reply, at);
        record.Month = byteAt(reply, at + 1);
        record.Year = 2000 + byteAt(reply, at + 2);
        record.Forward = big32(reply, at + 3);
        record.Reverse = big32(reply, at + 7);
        record.ErrorMinutes = big16(reply, at + 11);
    }
    return true;
}

// Hour records carry no date or time, so the requested day and the position are their only key:
// hour 5 starts at byte 50. A wrong day argument would file the values under the wrong day
// unnoticed.
bool DecodeHourReply(const QByteArray &reply, int day, TMonthData &store)
{
    if (!validDay(day) || reply.size() < HourReplyBytes)
        return false;
    for (int hour = 0; hour < 24; ++hour) {
        const int at = hour * HourRecordBytes;
        THourRecord &record = store.Hours[size_t(day - 1)][size_t(hour)];
        record.Forward = big32(reply, at);
        record.Reverse = big32(reply, at + 4);
        record.ErrorMinutes = big16(reply, at + 8);
    }
    return true;
}

bool DecodeFiveMinuteGroup(const QByteArray &reply, int day, int firstHour, TMonthData &store)
{
    // A first hour of at most 21 keeps firstHour + h within 23, and the multiple of three matches
    // the groups Read requests.
    if (!validDay(day) || firstHour < 0 || firstHour > 21 || firstHour % HoursPerGroup != 0 ||
        reply.size() < FiveMinuteReplyBytes)
        return false;
    for (int h = 0; h < HoursPerGroup; ++h) {
        for (int slot = 0; slot < 12; ++slot) {
            // The reply holds the hours one after another, each with its 12 slots. The last
            // record, h 2 and slot 11, starts at 168 + 77 = 245 and ends at byte 251.
            const int at = FiveMinuteHourBytes * h + FiveMinuteRecordBytes * slot;
            TFiveMinuteRecord &record = store.FiveMinutes[size_t(day - 1)][size_t(firstHour + h)][size_t(slot)];
            for (int i = 0; i < 3; ++i)
                record.Stamp[size_t(i)] = byteAt(reply, at + i);
            // Bit 31 is dropped and then rebuilt from the size of the value. 0x7FFFFF9C exceeds
            // LargestFlow, gets the top bit and becomes 0xFFFFFF9C, which is -100. NoFlow must be
            // left out of this, or the marker would turn into a flow of -1.
            uint32_t flow = big32(reply, at + 3) & 0x7FFFFFFFu;
            if (flow > uint32_t(LargestFlow) && flow != uint32_t(NoFlow))
                flow |= 0x80000000u;
            record.Flow = int32_t(flow);
        }
    }
    return true;
}

QStringList FlowUnitNames()
{
    return unitNames(FlowUnits);
}

QStringList VolumeUnitNames()
{
    return unitNames(VolumeUnits);
}

// For example, 2.5 l/s with index 2 gives 9 m3/h. The 0 for an unknown unit cannot be told from a
// real zero flow.
double ConvertFlow(int index, double litresPerSecond)
{
    const TUnitFactor *unit = unitAt(FlowUnits, index);
    return unit ? litresPerSecond * unit->Factor : 0;
}

// NaN compares unequal even to itself, so a caller has to detect an unknown unit with std::isnan.
double FlowToLitresPerSecond(int index, double value)
{
    const TUnitFactor *unit = unitAt(FlowUnits, index);
    return unit ? value / unit->Factor : std::numeric_limits<double>::quiet_NaN();
}

double ConvertVolume(int index, double cubicMetres)
{
    const TUnitFactor *unit = unitAt(VolumeUnits, index);
    return unit ? cubicMetres * unit->Factor : 0;
}

// The flags are as fine as the requests: one for all months, one per month for days, one per month
// and day for hours and five minutes. Arguments a level does not need must still be in range,
// otherwise the answer is false.
bool TLunorStatistics::Loaded(TStatLevel level, int day, int month) const
{
    if (!validMonth(month) || !validDay(day))
        return false;
    switch (level) {
    case TStatLevel::Month:
        return m_monthLevel;
    case TStatLevel::Day:
        return m_dayLevel[size_t(month - 1)];
    case TStatLevel::Hour:
        return m_hourLevel[size_t(month - 1)][size_t(day - 1)];
    case TStatLevel::FiveMinutes:
        return m_fiveMinuteLevel[size_t(month - 1)][size_t(day - 1)];
    }
    return false;
}

// Must be kept in step with the rest() calls in Read by hand. At 50 ms each, the month level
// spends 600 ms resting and the five-minute level 400 ms.
int RestsOfLevel(TStatLevel level)
{
    switch (level) {
    case TStatLevel::Month:
        return 12;
    case TStatLevel::Day:
        return 1;
    case TStatLevel::Hour:
        return 0;
    case TStatLevel::FiveMinutes:
        return FiveMinuteGroups;
    }
    return 0;
}

// Runs the requests of one level in turn and blocks the calling thread during the rests. The
// month, day and five-minute levels clear their flag first and set it only after the last page, so
// a failure halfway leaves the level unloaded while the pages already decoded stay in the store.
bool TLunorStatistics::Read(TMyCommunication &link, TStatLevel level, int day, int month,
                            const TProgress &progress)
{
    if (!validMonth(month) || !validDay(day))
        return false;
    const auto report = [&progress](int percent) {
        // An empty progress function is allowed; calling it untested would throw.
        if (progress)
            progress(percent);
    };
    QByteArray reply;
    // The meter, or an RS232-RS485 converter, may need the rest to turn the line round.
    const auto rest = [] { QThread::msleep(RestBetweenRequestsMs); };
    switch (level) {
    case TStatLevel::Month: {
        m_monthLevel = false;
        for (int m = 1; m <= 12; ++m) {
            TMonthData &store = Month(m);
            store.Month = uint8_t(m);
            // Decoding runs only after a successful read, and the first failure ends the level
            // without asking for the remaining months.
            if (!link.ReadMonthRecord(reply, MonthLastIndex, m) || !DecodeMonthReply(reply, store))
                return false;
            rest();
            // Twelve steps of 8 end at 96; the 100 is reported once the flag is set.
            report(8 * m);
        }
        m_monthLevel = true;
        report(100);
        return true;
    }
    case TStatLevel::Day: {
        bool &loaded = m_dayLevel[size_t(month - 1)];
        loaded = false;
        TMonthData &store = Month(month);
        store.Month = uint8_t(month);
        for (const int firstDay : {1, 17}) {
            // The rest belongs between the two requests, so the first one goes out at once and
            // none follows the second.
            if (firstDay != 1)
                rest();
            if (!link.ReadDayRecords(reply, DayLastIndex, month, firstDay) ||
                !DecodeDayReply(reply, firstDay, store))
                return false;
            report(firstDay == 1 ? 50 : 100);
        }
        loaded = true;
        return true;
    }
    case TStatLevel::Hour: {
        bool &loaded = m_hourLevel[size_t(month - 1)][size_t(day - 1)];
        TMonthData &store = Month(month);
        store.Month = uint8_t(month);
        // One request covers the whole day, so its result is the flag itself. 100 is reported
        // after a failure too.
        loaded = link.ReadHourRecords(reply, HourLastIndex, month, day) && DecodeHourReply(reply, day, store);
        report(100);
        return loaded;
    }
    case TStatLevel::FiveMinutes: {
        bool &loaded = m_fiveMinuteLevel[size_t(month - 1)][size_t(day - 1)];
        loaded = false;
        TMonthData &store = Month(month);
        store.Month = uint8_t(month);
        for (int group = 0; group < FiveMinuteGroups; ++group) {
            // Groups 0..7 start at hours 0, 3, .. 21, the values DecodeFiveMinuteGroup accepts.
            const int firstHour = group * HoursPerGroup;
            if (!link.ReadFiveMinuteRecords(reply, FiveMinuteLastIndex, month, day, firstHour) ||
                !DecodeFiveMinuteGroup(reply, day, firstHour, store))
                return false;
            rest();
            report(12 * (group + 1));
        }
        loaded = true;
        report(100);
        return true;
    }
    }
    return false;
}

// Also the bound that StatisticsRow and StatisticsPoint check rows against, so it must match the
// array sizes of the store: 288 is 24 hours of 12 slots.
int StatisticsRowCount(TStatLevel level)
{
    switch (level) {
    case TStatLevel::Month:
        return 12;
    case TStatLevel::Day:
        return 31;
    case TStatLevel::Hour:
        return 24;
    case TStatLevel::FiveMinutes:
        return 288;
    }
    return 0;
}

QStringList StatisticsCaptions(TStatLevel level, const TStatUnits &units)
{
    if (level == TStatLevel::FiveMinutes)
        return {QStringLiteral("Date"),
                QStringLiteral("Average Flow [") + unitName(FlowUnitNames(), units.Flow) + QLatin1Char(']')};
    const QString volume = unitName(VolumeUnitNames(), units.Volume);
    return {level == TStatLevel::Hour ? QStringLiteral("Time") : QStringLiteral("Date"),
            QStringLiteral("Total + [") + volume + QLatin1Char(']'), QStringLiteral("Total - [") + volume + QLatin1Char(']'),
            QStringLiteral("Total [") + volume + QLatin1Char(']'), QStringLiteral("Error [min]")};
}

// Reads the stored record behind one row and formats it. Day and month are validated for every
// level, even where the level does not use them, because the month's store is fetched before the
// level is chosen.
QStringList StatisticsRow(const TLunorStatistics &statistics, TStatLevel level, int day, int month, int row,
                          const TStatUnits &units, QChar decimalPoint)
{
    if (!validMonth(month) || !validDay(day) || row < 0 || row >= StatisticsRowCount(level))
        return {};
    const TMonthData &store = statistics.Month(month);
    switch (level) {
    case TStatLevel::Month: {
        // At this level the row picks the month, and the month argument has no influence on the
        // result.
        const TMonthSummary &s = statistics.Month(row + 1).Summary;
        const QString date = monthDateShown(s) ? twoDigits(s.Month) + QLatin1Char('/') +
                                                     QStringLiteral("%1").arg(s.Year, 4, 10, QLatin1Char('0'))
                                               : Missing;
        return QStringList{date} + totalCells(monthVolume(s.ForwardWhole, s.ForwardFraction, units.Volume),
                                              monthVolume(s.ReverseWhole, s.ReverseFraction, units.Volume),
                                              s.ErrorMinutes, decimalPoint);
    }
    case TStatLevel::Day: {
        const TDayRecord &r = store.Days[size_t(row)];
        const QString date = dayDateShown(r) ? twoDigits(r.Day) + QLatin1Char('.') + twoDigits(r.Month) +
                                                   QLatin1Char('.') + QString::number(r.Year)
                                             : Missing;
        return QStringList{date} + totalCells(litres(r.Forward, units.Volume), litres(r.Reverse, units.Volume),
                                              r.ErrorMinutes, decimalPoint);
    }
    case TStatLevel::Hour: {
        const THourRecord &r = store.Hours[size_t(day - 1)][size_t(row)];
        return QStringList{hourText(row, QLatin1Char(':'))} +
               totalCells(litres(r.Forward, units.Volume), litres(r.Reverse, units.Volume), r.ErrorMinutes,
                          decimalPoint);
    }
    case TStatLevel::FiveMinutes: {
        // Row 163 is hour 13, slot 7, the record that starts at 13:35.
        const int hour = row / 12;
        const int slot = row % 12;
        const TFiveMinuteRecord &r = store.FiveMinutes[size_t(day - 1)][size_t(hour)][size_t(slot)];
        return QStringList{fiveMinuteText(r, hour, slot),
                           r.Flow == NoFlow ? Missing : fixed3(fiveMinuteFlow(r, units.Flow), decimalPoint)};
    }
    }
    return {};
}

// An invalid day or month gives a table without captions as well as without rows.
TStatTable StatisticsTable(const TLunorStatistics &statistics, TStatLevel level, int day, int month,
                           const TStatUnits &units, QChar decimalPoint)
{
    TStatTable table;
    if (!validMonth(month) || !validDay(day))
        return table;
    table.Captions = StatisticsCaptions(level, units);
    for (int row = 0; row < StatisticsRowCount(level); ++row)
        table.Rows << StatisticsRow(statistics, level, day, month, row, units, decimalPoint);
    return table;
}

TStatPoint StatisticsPoint(const TLunorStatistics &statistics, TStatLevel level, int day, int month, int row,
                           const TStatUnits &units)
{
    if (!validMonth(month) || !validDay(day) || row < 0 || row >= StatisticsRowCount(level))
        return {};
    const TMonthData &store = statistics.Month(month);
    switch (level) {
    case TStatLevel::Month: {
        const TMonthSummary &s = statistics.Month(row + 1).Summary;
        const TVolume forward = monthVolume(s.ForwardWhole, s.ForwardFraction, units.Volume);
        // Without a forward value the label comes from the position, so an unread month 3 is
        // labelled 3 rather than with its 0xFF marker.
        return totalPoint(QString::number(forward.Present ? s.Month : row + 1), forward,
                          monthVolume(s.ReverseWhole, s.ReverseFraction, units.Volume));
    }
    case TStatLevel::Day: {
        const TDayRecord &r = store.Days[size_t(row)];
        const TVolume forward = litres(r.Forward, units.Volume);
        return totalPoint(QString::number(forward.Present ? r.Day : row + 1), forward, litres(r.Reverse, units.Volume));
    }
    case TStatLevel::Hour: {
        const THourRecord &r = store.Hours[size_t(day - 1)][size_t(row)];
        return totalPoint(hourText(row, QLatin1Char('.')), litres(r.Forward, units.Volume),
                          litres(r.Reverse, units.Volume));
    }
    case TStatLevel::FiveMinutes: {
        const int hour = row / 12;
        const int slot = row % 12;
        const TFiveMinuteRecord &r = store.FiveMinutes[size_t(day - 1)][size_t(hour)][size_t(slot)];
        TStatPoint point;
        point.Label = twoDigits(hour) + QLatin1Char(':') + twoDigits(5 * slot);
        // The marker must not reach the conversion: 0x7FFFFFFF would become a flow of over two
        // million l/s and ruin the scale of the graph.
        point.Flow = r.Flow == NoFlow ? 0 : fiveMinuteFlow(r, units.Flow);
        return point;
    }
    }
    return {};
}

QList<TStatPoint> StatisticsGraph(const TLunorStatistics &statistics, TStatLevel level, int day, int month,
                                  const TStatUnits &units)
{
    QList<TStatPoint> points;
    if (!validMonth(month) || !validDay(day))
        return points;
    for (int row = 0; row < StatisticsRowCount(level); ++row)
        points << StatisticsPoint(statistics, level, day, month, row, units);
    return points;
}

// The first cell is left out of the loop because it is written without quoting, even when it holds
// blanks as the five-minute dates do.
QString StatisticsCsvLine(const QStringList &row)
{
    QStringList cells;
    for (qsizetype i = 1; i < row.size(); ++i)
        cells << csvCell(row.at(i));
    return row.value(0) + QLatin1Char(',') + cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Captions are wrapped without doubling inner quotes, so they must not contain any; those from
// StatisticsCaptions do not.
QByteArray StatisticsCsv(const TStatTable &table)
{
    QStringList captions;
    for (const QString &caption : table.Captions)
        captions << QLatin1Char('"') + caption + QLatin1Char('"');
    QString text = captions.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const QStringList &row : table.Rows)
        text += StatisticsCsvLine(row);
    return text.toLatin1();
}

// Parts of the date a level does not depend on are set to 1: the day level with day 5 and month 3
// gives "Day Statistic 01.03.00". The parameters are copies, so the caller's values stay as they
// are.
QString StatisticsTitleName(TStatLevel level, int day, int month)
{
    QString name;
    switch (level) {
    case TStatLevel::Month:
        name = QStringLiteral("Month Statistic ");
        day = 1;
        month = 1;
        break;
    case TStatLevel::Day:
        name = QStringLiteral("Day Statistic ");
        day = 1;
        break;
    case TStatLevel::Hour:
        name = QStringLiteral("Hour Statistic ");
        break;
    case TStatLevel::FiveMinutes:
        name = QStringLiteral("FiveMin Statistic ");
        break;
    }
    // The third field is reserved (a year, perhaps); it stays 00.
    return name + twoDigits(day) + QLatin1Char('.') + twoDigits(month) + QStringLiteral(".00");
}

// The day level names the first of the month whatever day is passed. The slashes make this text
// unsuitable as a file name, for which StatisticsTitleName uses dots.
QString StatisticsCaption(TStatLevel level, int day, int month)
{
    switch (level) {
    case TStatLevel::Month:
        return QStringLiteral("Month Statistic");
    case TStatLevel::Day:
        return QStringLiteral("Day Statistic, 01/") + twoDigits(month);
    case TStatLevel::Hour:
        return QStringLiteral("Hour Statistic, ") + twoDigits(day) + QLatin1Char('/') + twoDigits(month);
    case TStatLevel::FiveMinutes:
        return QStringLiteral("Five Mins Statistic, ") + twoDigits(day) + QLatin1Char('/') + twoDigits(month);
    }
    return QString();
}
