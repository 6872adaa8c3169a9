/*
 * Builds both kinds of recorded data as byte arrays purely from the arguments, so equal arguments
 * give equal bytes. The datalogger builder starts from an image of 0xFF and writes over the slots
 * that hold records; the statistics builder starts from zeros and writes 0xFF over records without
 * data. Both place their numbers through the same big-endian writers, into an array already at
 * full size. Statistics values come from a hash of page and record number, while datalogger
 * counters grow linearly with the slot.
 */
#include "MeterRecords.h"

#include "model/ValueEncodings.h"

#include <cstring>

namespace {
void putBig32(QByteArray &bytes, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
}

void putBig16(QByteArray &bytes, int offset, uint16_t value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value);
}

// A single as the Korvel meter sends it: low word first, each word high byte first.
void putSingle(QByteArray &bytes, int offset, float value)
{
    // Copying the bytes gives the bit pattern without a pointer cast: 1.0 is 0x3F800000 and goes
    // out as 00 00 3F 80.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBig16(bytes, offset, uint16_t(bits));
    putBig16(bytes, offset + 2, uint16_t(bits >> 16));
}

constexpr uint32_t forwardStep = 12345;

// The start is chosen so that slot WrapAt holds exactly 500. With WrapAt 3 it is 500 - 37035
// modulo 2^32, so slot 2 holds 4294955451 and slot 3 holds 500.
uint32_t forwardCounter(const TDataloggerFill &fill, int slot)
{
    const uint32_t start = fill.WrapAt >= 0 ? uint32_t(500 - forwardStep * uint32_t(fill.WrapAt)) : 1000000u;
    return start + forwardStep * uint32_t(slot); // modulo 2^32 on purpose
}

// Fixed pseudo-random numbers (a 32-bit integer hash), so pages look lived-in yet stay repeatable.
uint32_t scramble(uint32_t page, uint32_t index)
{
    uint32_t x = page * 0x9E3779B1u ^ (index + 0x7F4A7C15u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}
} // namespace

QByteArray DataloggerBytes(const TDataloggerFill &fill, const QDateTime &lastStamp, bool floatTotals)
{
    // Slots skipped below need no writing, as they already read as empty.
    QByteArray bytes(DataloggerSlots * DataloggerRecordBytes, '\xFF');
    for (int slot = 0; slot < qMin(fill.Records, DataloggerSlots); ++slot) {
        if (fill.Empty.contains(slot))
            continue;
        const int at = slot * DataloggerRecordBytes;
        const uint32_t forward = forwardCounter(fill, slot);
        const uint32_t reverse = 100u * uint32_t(slot);
        if (floatTotals) {
            // The counter wraps as an integer before the division, so a wrap shows in the singles
            // too; 1000000 becomes 1000.0.
            putSingle(bytes, at, float(forward / 1000.0));
            putSingle(bytes, at + 4, float(reverse / 1000.0));
        } else {
            putBig32(bytes, at, forward);
            putBig32(bytes, at + 4, reverse);
        }
        putBig16(bytes, at + 8, slot % 5 == 4 ? 4 : 0);
        // Empty slots still use up their hour: with 10 records, slot 7 is two hours before
        // lastStamp even if slot 8 is empty.
        const QDateTime stamp = lastStamp.addSecs(-3600 * qint64(fill.Records - 1 - slot));
        const QDate date = stamp.date();
        uint32_t packedDate = PackDate({uint16_t(date.day()), uint16_t(date.month()), uint16_t(date.year())});
        // Only bits 8 to 15 change, so day and year stay valid and the month alone is impossible.
        if (fill.BadStamps.contains(slot))
            packedDate = (packedDate & 0xFFFF00FFu) | 0x1300u;
        const QTime time = stamp.time();
        putBig32(bytes, at + 10, packedDate);
        putBig32(bytes, at + 14, PackTime({time.second(), time.minute(), time.hour()}));
    }
    return bytes;
}

namespace {
// Pages below 300 give month 0, which has no data, like months after today's.
bool monthHasData(int month, const QDate &today)
{
    return month >= 1 && month <= 12 && month <= today.month();
}

// The month is checked first, so the date below is built only from a valid one. Callers count days
// from 1, so there is no lower bound here.
bool dayHasData(int month, int day, const QDate &today)
{
    return monthHasData(month, today) && day <= QDate(today.year(), month, 1).daysInMonth() &&
           (month < today.month() || day <= today.day());
}

// Records times size must stay within StatisticsPageBytes: 36 * 7 fills all 252 bytes, 24 * 10
// takes 240 and 16 * 13 takes 208.
constexpr int fiveMinuteBytes = 7;
constexpr int hourBytes = 10;
constexpr int dayBytes = 13;
constexpr int monthBytes = 21;
constexpr uint32_t flowMissing = 0x7FFFFFFF;
constexpr uint32_t totalMissing = 0xFFFFFFFF;
} // namespace

QByteArray StatisticsPage(int page, const QDate &today)
{
    // The zeros also serve as the error minutes of hour and day records, which are not written
    // below, and as the whole page for index 282 to 299.
    QByteArray bytes(StatisticsPageBytes, '\0');
    const int month = page / 300;
    const int index = page % 300;
    // The number depends on page and i alone. Reverse totals use 100 + r, so that they do not
    // repeat the hash of the forward ones.
    const auto value = [page](int i, uint32_t range) {
        return scramble(uint32_t(page), uint32_t(i)) % range;
    };
    const char yearByte = char(today.year() - 2000);
    // A record of no data: every byte 0xFF.
    const auto missing = [&bytes](int offset, int length) { bytes.replace(offset, length, QByteArray(length, '\xFF')); };
    if (index < 248) {
        // 36 five-minute records of three hours: stamp (day, month, year), average flow.
        const int day = index / 8 + 1;
        // Index 13 is day 2 from hour 15; its record 14 is then hour 16, slot 2, which is 16:10.
        const int firstHour = index % 8 * 3;
        for (int r = 0; r < 36; ++r) {
            const int at = fiveMinuteBytes * r;
            if (!dayHasData(month, day, today)) {
                missing(at, fiveMinuteBytes);
                continue;
            }
            const int hour = firstHour + r / 12;
            const int slot = r % 12;
            bytes[at] = char(day);
            bytes[at + 1] = char(month);
            bytes[at + 2] = yearByte;
            uint32_t flow = value(r, 15000);
            // The two special slots are six apart, so they never coincide: hour 14 has no data in
            // slot 2 and -2400 in slot 8.
            if (slot == hour % 12)
                flow = flowMissing;
            else if (slot == (hour + 6) % 12)
                flow = 0x80000000u - uint32_t(1000 + 100 * hour); // 31-bit two's complement
            putBig32(bytes, at + 3, flow);
        }
    } else if (index < 279) {
        // 24 hour records: forward and reverse litres, error minutes.
        const int day = index - 247;
        for (int r = 0; r < 24; ++r) {
            const int at = hourBytes * r;
            if (!dayHasData(month, day, today)) {
                missing(at, hourBytes);
                continue;
            }
            putBig32(bytes, at, 50 + value(r, 50));
            // The missing total moves on an hour each day and starts over on day 25, which has it
            // at hour 0 like day 1.
            putBig32(bytes, at + 4, r == (day - 1) % 24 ? totalMissing : value(100 + r, 5));
        }
    } else if (index < 281) {
        // Day records: day, month, year, forward and reverse litres, error minutes.
        const int firstDay = index == 279 ? 1 : 17;
        // The second page has room for day 31 in every month; days the month lacks come out as no
        // data.
        const int count = index == 279 ? 16 : 15;
        for (int r = 0; r < count; ++r) {
            const int at = dayBytes * r;
            const int day = firstDay + r;
            if (!dayHasData(month, day, today)) {
                missing(at, dayBytes);
                continue;
            }
            bytes[at] = char(day);
            bytes[at + 1] = char(month);
            bytes[at + 2] = yearByte;
            putBig32(bytes, at + 3, 1000 + value(r, 1000));
            putBig32(bytes, at + 7, value(100 + r, 100));
        }
    } else if (index == 281) {
        // The month record: forward and reverse totals in whole m3 and millionths, error minutes.
        if (!monthHasData(month, today)) {
            // Only the record turns to 0xFF; the bytes after it stay 0.
            missing(0, monthBytes);
            return bytes;
        }
        bytes[1] = char(month);
        bytes[2] = yearByte;
        putBig32(bytes, 3, 10000 + value(0, 10000));
        putBig32(bytes, 7, value(1, 1000000));
        putBig32(bytes, 11, value(2, 10000));
        putBig32(bytes, 15, value(3, 1000000));
        putBig16(bytes, 19, uint16_t(value(4, 1000)));
    }
    return bytes;
}
