#pragma once

#include "Progress.h"
#include "link/MyCommunicationClass.h"
#include "model/ToolKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The meter's datalogger as the statistics window downloads it: 182 blocks of ten records each; a
// block that could not be read holds nothing.
constexpr int DataloggerBlockCount = 182;
using TDataloggerBuffer = std::vector<std::optional<TDataloggerBlock>>;

struct TDataloggerDownload
{
    TDataloggerBuffer Buffer;
    int Failed = 0; // blocks that could not be read
};

// The ten records of a datalogger block's bytes (wire order); floatTotals: the totals are IEEE
// singles, else unsigned thousandths.
TDataloggerBlock DecodeDataloggerBlock(const QByteArray &bytes, bool floatTotals);
// One block in the number format of the meter's firmware; nullopt when it could not be read.
std::optional<TDataloggerBlock> ReadDataloggerBlock(TMyCommunication &link, int firmware, int blockIndex);

// Reads every block once, in the number format of the meter's firmware; progress gets the count of
// blocks done. A fresh buffer for each download: a block that fails shows as unread, never as the
// records of an earlier download or as zeros with made-up volumes.
TDataloggerDownload DownloadDatalogger(TMyCommunication &link, int firmware, const TProgress &progress = {});

// One decoded datalogger record.
struct TDataKorvel
{
    double Stamp = 0; // days since 1899-12-30, time of day as fraction; 0 when the stamp is no date
    double TotalPlus = 0;
    double TotalMinus = 0;
    bool HasVolume = false; // the slot before held a record
    double VolumePlus = 0;
    double VolumeMinus = 0;
    uint16_t ErrorCode = 0;
    bool Unread = false; // a slot of a block that could not be read: nothing above is known
};
using TDataKorvelList = QList<TDataKorvel>;

// The nine columns shared by the list, the export and the print report: the dictionary key and the
// default text each of them shows.
struct TStatColumn
{
    const char *Key;
    const char *ListCaption;
    const char *CsvCaption;
    const char *ReportTitle;
};
extern const std::array<TStatColumn, 9> StatColumns;

// Records in buffer order. An empty slot (date word all ones) gives no record, and each slot of a
// block that could not be read an unread record; either leaves the next record without volumes.
// Otherwise a record's volumes are the differences to the record before it, also across blocks.
// Varnex counts thousandths in unsigned 32 bits that wrap, so its differences are taken modulo 2^32;
// Korvel gets plain differences of its totals, also where it counts thousandths (up to firmware 1026).
TDataKorvelList DecodeBuffer(const TDataloggerBuffer &buffer, TToolKind tool);

// "%.2f" with the decimal separator of the user's locale and no group separators.
QString FixedText(double value);
// The nine texts of a record: date and time ("ERROR" when the stamp is no date), the three totals,
// the three volumes ("-" without a predecessor) and the 16-bit error string. An unread record shows
// "ERROR" for date and time and "-" in every other column.
QStringList RecordTexts(const TDataKorvel &record);

// The export file: a header line of the translated CSV captions, then one line per record; fields
// separated by ";" without quoting, CR LF after every line, in the ANSI code page.
QByteArray CsvText(const TDataKorvelList &records);
