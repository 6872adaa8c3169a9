#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The meter's recorded data as it sends it: datalogger blocks and statistics pages. Values follow
// simple rules (below) so that a test can predict every byte.

constexpr int DataloggerBlocks = 182;
constexpr int DataloggerRecordsPerBlock = 10;
constexpr int DataloggerSlots = DataloggerBlocks * DataloggerRecordsPerBlock;
constexpr int DataloggerRecordBytes = 18;
constexpr int DataloggerBlockBytes = DataloggerRecordsPerBlock * DataloggerRecordBytes;

// Which datalogger slots hold records and which records are damaged.
struct TDataloggerFill
{
    int Records = DataloggerSlots; // slots 0 .. Records - 1 hold records, later ones are empty
    QList<int> Empty;              // further empty slots
    int WrapAt = -1;               // the forward counter passes 2^32 between this slot and the one before
    QList<int> BadStamps;          // slots whose date carries the month byte 0x13
};

// Slot i of a filled datalogger (records every hour, the last one at lastStamp):
//   forward counter  1000000 + 12345 i thousandths; with WrapAt w: (2^32 - 12345 w + 500 + 12345 i) mod 2^32
//   reverse counter  100 i thousandths
//   error word       4 when i mod 5 = 4, else 0
//   stamp            lastStamp - (Records - 1 - i) hours, packed BCD date and time
// An empty slot is all 0xFF. Each 18-byte record is big-endian: forward, reverse, error word, date,
// time; with floatTotals (Korvel firmware above 1026) the totals are IEEE singles of the counters
// in final units, low word first.
QByteArray DataloggerBytes(const TDataloggerFill &fill, const QDateTime &lastStamp, bool floatTotals);

// 252 bytes of statistics page `page` = month * 300 + index, as the meter holds them on `today`:
//   index 0..247    five-minute records of day index / 8 + 1, hours (index mod 8) * 3 to + 2:
//                   36 records of 7 bytes (stamp day, month, year - 2000; flow, big-endian)
//   index 248..278  hour records of day index - 247: 24 records of 10 bytes (forward, reverse, error)
//   index 279, 280  day records of days 1..16 and 17..31: 13 bytes each (day, month, year - 2000,
//                   forward, reverse, error minutes)
//   index 281       the month record: 21 bytes (unused byte, month, year - 2000, forward whole m3,
//                   forward millionths, reverse whole m3, reverse millionths, error minutes)
// Bytes past the records are 0. Numbers are big-endian; all values are fixed by the page (a
// 32-bit hash of page and record) and the rules below, so a test can predict every byte.
//
// No data: a record of no data is 0xFF in every byte, so each of its fields carries its "no data"
// marker (0xFF, 0xFFFF, 0xFFFFFFFF, and 0x7FFFFFFF for a five-minute flow, whose top bit the
// reader clears). A month has data when it is 1..12 and not later than today's month; a day has
// data when its month has data, the month has that day in today's year (no 30 February) and the
// day is not later than today. Every record of a day without data is of no data: its day record,
// its 24 hour records and its 288 five-minute records; a month without data has no data at all.
//
// Within a day d with data (month m, year y = today's year):
//   five-minute record of hour h, slot s (minute 5 s): stamp d, m, y - 2000; flow in thousandths
//     of l/s = hash mod 15000, except slot h mod 12, which holds no data (0x7FFFFFFF), and slot
//     (h + 6) mod 12, which holds -(1000 + 100 h) in 31-bit two's complement (2^31 - 1000 - 100 h;
//     hour 0 slot 6 holds -1000 as 7F FF FC 18)
//   hour record h: forward 50 + hash mod 50 litres, reverse hash mod 5 litres, error minutes 0;
//     hour (d - 1) mod 24 has its reverse total missing (0xFFFFFFFF)
//   day record: d, m, y - 2000, forward 1000 + hash mod 1000 litres, reverse hash mod 100 litres,
//     error minutes 0
//   month record: byte 0 is 0, m, y - 2000, forward 10000 + hash mod 10000 m3 and hash mod 1000000
//     millionths, reverse hash mod 10000 m3 and hash mod 1000000 millionths, error minutes
//     hash mod 1000
QByteArray StatisticsPage(int page, const QDate &today);
constexpr int StatisticsPageBytes = 252;
