#pragma once

#include <QByteArray>

// Where the Lunor meters keep their statistics: 300 pages per calendar month (month 1..12), and
// what each page holds. Every link reaches the same pages, by page number or by byte address.
namespace StatisticsPages {

// The three hours from (hour div 3) x 3 of a day: 36 five-minute records of 7 bytes.
constexpr int FiveMinutePage(int month, int day, int hour)
{
    return hour / 3 + month * 300 + (day - 1) * 8;
}
// The 24 hour records of a day, 10 bytes each.
constexpr int HourPage(int month, int day)
{
    return month * 300 + day + 247;
}
// Days 1..16 and 17..31 lie on two pages of 13-byte day records.
constexpr int DayPage(int month, int day)
{
    return month * 300 + (day <= 16 ? 279 : 280);
}
constexpr int MonthPage(int month)
{
    return month * 300 + 281;
}
// Where a page starts in the meter's memory, for reads by byte address.
constexpr int ByteAddress(int page)
{
    return page * 512;
}

constexpr int FiveMinuteBytes = 252;
constexpr int HourBytes = 240;
constexpr int FirstDaysBytes = 208;
constexpr int LaterDaysBytes = 195;
constexpr int DayBytes(int day)
{
    return day <= 16 ? FirstDaysBytes : LaterDaysBytes;
}
constexpr int MonthBytes = 21;

// Hands a page to the caller's buffer of lastIndex + 1 bytes: bytes beyond the page stay zero.
void Deliver(const QByteArray &page, int lastIndex, QByteArray &buffer);

} // namespace StatisticsPages
