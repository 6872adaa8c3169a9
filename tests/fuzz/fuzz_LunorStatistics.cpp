// Lunor statistics replies: decoding any bytes at any level never crashes or reads out of bounds,
// and what the tables, graphs and CSV export make of it keeps its shape: one row and point per
// month, day, hour or five minutes, one CSV line per row, and each value a number or "----".

#include "operations/LunorStatistics.h"

#include <cstdlib>
#include <memory>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool numberOrMissing(const QString &cell)
{
    bool ok = false;
    cell.toDouble(&ok);
    return ok || cell == QLatin1String("----");
}
} // namespace

// The first byte picks the level and the day or hour group, the rest is the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0];
    const QByteArray reply(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto level = TStatLevel(selector % 4 + 1);
    const int day = selector / 4 % 31 + 1;
    const int month = 3;

    // A megabyte of month stores, made once. Each input clears only the part of its month that
    // its level decodes into and shows, so that it starts from what an empty store holds there
    // without clearing the megabyte every time.
    static const auto statistics = std::make_unique<TLunorStatistics>();
    TMonthData &store = statistics->Month(month);
    bool decoded = false;
    switch (level) {
    case TStatLevel::Month:
        store.Summary = TMonthSummary();
        decoded = DecodeMonthReply(reply, store);
        break;
    case TStatLevel::Day:
        store.Days = {};
        decoded = DecodeDayReply(reply, selector & 0x80 ? 17 : 1, store);
        break;
    case TStatLevel::Hour:
        store.Hours[size_t(day - 1)] = {};
        decoded = DecodeHourReply(reply, day, store);
        break;
    case TStatLevel::FiveMinutes:
        store.FiveMinutes[size_t(day - 1)] = {};
        decoded = DecodeFiveMinuteGroup(reply, day, selector / 4 % 8 * 3, store);
        break;
    }
    if (!decoded)
        return 0;

    const int rows[] = {12, 31, 24, 288};
    // Units with factors other than 1, so that conversions take part.
    const TStatUnits units{0, 3};
    const TStatTable table = StatisticsTable(*statistics, level, day, month, units, QLatin1Char('.'));
    check(table.Rows.size() == rows[int(level) - 1]);
    for (const QStringList &row : table.Rows) {
        check(row.size() == table.Captions.size());
        for (qsizetype i = 1; i < row.size(); ++i)
            check(numberOrMissing(row.at(i)));
    }
    check(StatisticsCsv(table).count('\n') == table.Rows.size() + 1);
    check(StatisticsGraph(*statistics, level, day, month, units).size() == rows[int(level) - 1]);
    return 0;
}
