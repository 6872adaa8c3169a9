// Lunor statistics replies: decoding any bytes at any level never crashes or reads out of bounds,
// and what the tables, graphs and CSV export make of it keeps its shape: one row and point per
// month, day, hour or five minutes, one CSV line per row, and each value a number or "----". Only
// the rows the reply fed are made (a whole day of five-minute rows takes far longer than decoding):
// the others show an empty store, the same for every input.

#include "FuzzInput.h"
#include "operations/LunorStatistics.h"

#include <memory>

namespace {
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

    // The rows the reply fed.
    int first = 0;
    int count = 0;
    switch (level) {
    case TStatLevel::Month:
        first = month - 1;
        count = 1;
        break;
    case TStatLevel::Day:
        first = selector & 0x80 ? 16 : 0;
        count = selector & 0x80 ? 15 : 16;
        break;
    case TStatLevel::Hour:
        count = 24;
        break;
    case TStatLevel::FiveMinutes:
        first = selector / 4 % 8 * 3 * 12;
        count = 36;
        break;
    }
    const int rows[] = {12, 31, 24, 288};
    check(StatisticsRowCount(level) == rows[int(level) - 1]);
    // Units with factors other than 1, so that conversions take part.
    const TStatUnits units{0, 3};
    const QStringList captions = StatisticsCaptions(level, units);
    for (int index = first; index < first + count; ++index) {
        const QStringList row = StatisticsRow(*statistics, level, day, month, index, units, QLatin1Char('.'));
        check(row.size() == captions.size());
        for (qsizetype i = 1; i < row.size(); ++i)
            check(numberOrMissing(row.at(i)));
        const QString line = StatisticsCsvLine(row);
        check(line.count(QLatin1Char('\n')) == 1 && line.endsWith(QLatin1String("\r\n")));
        check(!StatisticsPoint(*statistics, level, day, month, index, units).Label.isEmpty());
    }
    return 0;
}
