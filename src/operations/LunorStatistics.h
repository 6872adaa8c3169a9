#pragma once

#include "Progress.h"
#include "link/StatisticsPages.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class TMyCommunication;

// The Lunor meter's statistics: a summary per calendar month, a record per day, per hour and an
// average flow per five minutes. Numbers are kept as the meter delivers them, "no data" markers
// included, so that a table can tell a missing value from a zero.

enum class TStatLevel
{
    Month = 1,
    Day = 2,
    Hour = 3,
    FiveMinutes = 4
};

constexpr uint32_t NoTotal = 0xFFFFFFFF;
constexpr uint16_t NoErrorMinutes = 0xFFFF;
constexpr uint8_t NoByte = 0xFF;
constexpr int32_t NoFlow = 0x7FFFFFFF;

// The reply sizes the meter sends for each read.
constexpr int MonthReplyBytes = StatisticsPages::MonthBytes;
constexpr int FirstDaysReplyBytes = StatisticsPages::FirstDaysBytes; // days 1..16
constexpr int LaterDaysReplyBytes = StatisticsPages::LaterDaysBytes; // days 17..31
constexpr int HourReplyBytes = StatisticsPages::HourBytes;
constexpr int FiveMinuteReplyBytes = StatisticsPages::FiveMinuteBytes; // three hours

struct TFiveMinuteRecord
{
    std::array<uint8_t, 3> Stamp{NoByte, NoByte, NoByte};
    int32_t Flow = NoFlow; // thousandths of l/s
};

struct THourRecord
{
    uint32_t Forward = NoTotal; // litres
    uint32_t Reverse = NoTotal;
    uint16_t ErrorMinutes = NoErrorMinutes;
};

struct TDayRecord
{
    uint8_t Day = NoByte;
    uint8_t Month = NoByte;
    int Year = 2000 + NoByte;
    uint32_t Forward = NoTotal; // litres
    uint32_t Reverse = NoTotal;
    uint16_t ErrorMinutes = NoErrorMinutes;
};

struct TMonthSummary
{
    uint8_t Month = NoByte;
    int Year = 2000 + NoByte;
    uint32_t ForwardWhole = NoTotal; // m3
    uint32_t ReverseWhole = NoTotal;
    uint32_t ForwardFraction = 0; // millionths of m3
    uint32_t ReverseFraction = 0;
    uint16_t ErrorMinutes = NoErrorMinutes;
};

// One calendar month as read from the meter; days and hours are indexed from 0 (day 1 at [0]).
struct TMonthData
{
    uint8_t Month = 0; // 1..12
    std::array<std::array<std::array<TFiveMinuteRecord, 12>, 24>, 31> FiveMinutes{};
    std::array<std::array<THourRecord, 24>, 31> Hours{};
    std::array<TDayRecord, 31> Days{};
    TMonthSummary Summary;
};

// Reply decoders: each copies one reply into the store and returns false, storing nothing, when the
// reply is shorter than its format.
bool DecodeMonthReply(const QByteArray &reply, TMonthData &store);
// firstDay 1 (16 records) or 17 (15 records).
bool DecodeDayReply(const QByteArray &reply, int firstDay, TMonthData &store);
bool DecodeHourReply(const QByteArray &reply, int day, TMonthData &store);
// firstHour 0, 3, .., 21; the flow is 31 bits, sign-extended above 9999999 (0x7FFFFFFF stays "no data").
bool DecodeFiveMinuteGroup(const QByteArray &reply, int day, int firstHour, TMonthData &store);

// The units of the tables and graphs: flow from l/s, volume from m3. An index outside the tables
// converts to 0 and has no name.
QStringList FlowUnitNames();
QStringList VolumeUnitNames();
double ConvertFlow(int index, double litresPerSecond);
// The inverse of ConvertFlow: a flow in the unit of the index in l/s; NaN for an index outside
// the table.
double FlowToLitresPerSecond(int index, double value);
double ConvertVolume(int index, double cubicMetres);

// The rest after each month record, between the two day requests and after each five-minute
// group, and how many of them a level's read takes.
constexpr int RestBetweenRequestsMs = 50;
int RestsOfLevel(TStatLevel level);

// The twelve month stores of one run of the main window and which levels of them were read
// completely. Each level is read from the meter once and then served from memory; Read always reads.
class TLunorStatistics
{
public:
    TMonthData &Month(int month) { return m_months.at(size_t(month - 1)); }
    const TMonthData &Month(int month) const { return m_months.at(size_t(month - 1)); }

    bool Loaded(TStatLevel level, int day, int month) const;

    // Reads the level (day and month as the window holds them) from the link, reporting 0..100 on
    // progress after each request, and stores the result in the loaded flag. A failed level keeps
    // what earlier reads stored.
    bool Read(TMyCommunication &link, TStatLevel level, int day, int month, const TProgress &progress);

private:
    std::array<TMonthData, 12> m_months{};
    bool m_monthLevel = false;
    std::array<bool, 12> m_dayLevel{};
    std::array<std::array<bool, 31>, 12> m_hourLevel{};
    std::array<std::array<bool, 31>, 12> m_fiveMinuteLevel{};
};

// A level as its window shows and exports it: the captions, and per row the first-column text and
// the further cells. "----" marks a missing value; numbers use decimalPoint.
struct TStatTable
{
    QStringList Captions;
    QList<QStringList> Rows;
};

struct TStatUnits
{
    int Flow = 4;   // l/s
    int Volume = 2; // m3
};

TStatTable StatisticsTable(const TLunorStatistics &statistics, TStatLevel level, int day, int month,
                           const TStatUnits &units, QChar decimalPoint);
// The parts of the table: 12, 31, 24 or 288 rows; the captions; one row (empty for a row, day or
// month outside the level).
int StatisticsRowCount(TStatLevel level);
QStringList StatisticsCaptions(TStatLevel level, const TStatUnits &units);
QStringList StatisticsRow(const TLunorStatistics &statistics, TStatLevel level, int day, int month, int row,
                          const TStatUnits &units, QChar decimalPoint);

// One point of a level's graph. Levels 1-3 fill Forward, Reverse and Total (a missing value is 0),
// level 4 fills Flow.
struct TStatPoint
{
    QString Label;
    double Forward = 0;
    double Reverse = 0;
    double Total = 0;
    double Flow = 0;
};

QList<TStatPoint> StatisticsGraph(const TLunorStatistics &statistics, TStatLevel level, int day, int month,
                                  const TStatUnits &units);
// One point of it (a default point for a row, day or month outside the level).
TStatPoint StatisticsPoint(const TLunorStatistics &statistics, TStatLevel level, int day, int month, int row,
                           const TStatUnits &units);

// The CSV export of a table: quoted captions, then per row the first-column text as it is and the
// further cells, quoted when they hold a blank, a control character, a comma or a double quote
// (an empty only cell as ""); CR LF line ends, Latin-1.
QByteArray StatisticsCsv(const TStatTable &table);
// One row's line of it, CR LF included.
QString StatisticsCsvLine(const QStringList &row);

// "Month Statistic 01.01.00" and the like: the default file name and the print title.
QString StatisticsTitleName(TStatLevel level, int day, int month);
// "Month Statistic", "Day Statistic, 01/03", ..: a window's title, caption and graph title.
QString StatisticsCaption(TStatLevel level, int day, int month);
