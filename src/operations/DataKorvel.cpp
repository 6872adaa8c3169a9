#include "DataKorvel.h"

#include "model/MeterFacts.h"
#include "model/TextDecoding.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"

#include <QLocale>

const std::array<TStatColumn, 9> StatColumns = {{
    {"DATE", "Date", "Date", "Date"},
    {"TIME", "Time", "Time", "Time"},
    {"STAT_TOTAL_PLUS", "Total +", "Total +", "Total +"},
    {"STAT_TOTAL_MINUS", "Total -", "Total -", "Total -"},
    {"STAT_TOTAL", "Total", "Total", "Total"},
    {"STAT_TOTAL_PLUS_VOL", "Total + (Volume)", "Total + Volume", "Total + (Volume)"},
    {"STAT_TOTAL_MINUS_VOL", "Total - (Volume)", "Total - Volume", "Total - (Volume)"},
    {"STAT_TOTAL_VOL", "Total (Volume)", "Total Volume", "Total (Volume)"},
    {"STAT_ERROR_CODE", "Error code", "ErrorCode", "Error"},
}};

namespace {
constexpr uint32_t EmptySlot = 0xFFFFFFFF;
}

TDataloggerDownload DownloadDatalogger(TMyCommunication &link, int firmware, const TProgress &progress)
{
    const bool floatValues = link.Facts.FloatTotals(firmware);
    TDataloggerDownload download;
    download.Buffer.resize(DataloggerBlockCount);
    for (int block = 0; block < DataloggerBlockCount; ++block) {
        TDataloggerBlock records;
        if (link.ReadDataloggerBlock(block, records, floatValues))
            download.Buffer[size_t(block)] = records;
        else
            ++download.Failed;
        ReportProgress(progress, block + 1);
    }
    return download;
}

TDataKorvelList DecodeBuffer(const TDataloggerBuffer &buffer, TToolKind tool)
{
    // Varnex meters wrap their counters. A Korvel's totalizer is far more often reset than it passes
    // 2^32 thousandths (4.29 million m3), so its counters are taken as totals too, and a reset shows
    // as the negative step it is.
    const bool thousandths = TMeterFacts::Of(tool).CountersWrap;
    TDataKorvel unread;
    unread.Unread = true;
    TDataKorvelList records;
    const TDataloggerRecord *previous = nullptr;
    for (const std::optional<TDataloggerBlock> &block : buffer) {
        if (!block) {
            // No volume spans slots whose contents are unknown.
            records.insert(records.size(), qsizetype(std::tuple_size_v<TDataloggerBlock>), unread);
            previous = nullptr;
            continue;
        }
        for (const TDataloggerRecord &slot : *block) {
            if (slot.Date == EmptySlot) {
                previous = nullptr;
                continue;
            }
            TDataKorvel record;
            record.Stamp = BcdStampToDateTime(slot.Date, slot.Time);
            record.TotalPlus = thousandths ? slot.TotalPlusRaw / 1000.0 : slot.TotalPlus;
            record.TotalMinus = thousandths ? slot.TotalMinusRaw / 1000.0 : slot.TotalMinus;
            record.ErrorCode = slot.ErrorWord;
            if (previous) {
                record.HasVolume = true;
                if (thousandths) {
                    record.VolumePlus = uint32_t(slot.TotalPlusRaw - previous->TotalPlusRaw) / 1000.0;
                    record.VolumeMinus = uint32_t(slot.TotalMinusRaw - previous->TotalMinusRaw) / 1000.0;
                } else {
                    record.VolumePlus = slot.TotalPlus - previous->TotalPlus;
                    record.VolumeMinus = slot.TotalMinus - previous->TotalMinus;
                }
            }
            records.append(record);
            previous = &slot;
        }
    }
    return records;
}

QString FixedText(double value)
{
    QString text = QString::number(value, 'f', 2);
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

QStringList RecordTexts(const TDataKorvel &record)
{
    const QString none = QStringLiteral("-");
    if (record.Unread)
        return {DateText(0), TimeText(0), none, none, none, none, none, none, none};
    return {DateText(record.Stamp),
            TimeText(record.Stamp),
            FixedText(record.TotalPlus),
            FixedText(record.TotalMinus),
            FixedText(record.TotalPlus - record.TotalMinus),
            record.HasVolume ? FixedText(record.VolumePlus) : none,
            record.HasVolume ? FixedText(record.VolumeMinus) : none,
            record.HasVolume ? FixedText(record.VolumePlus - record.VolumeMinus) : none,
            BitString16(record.ErrorCode)};
}

QByteArray CsvText(const TDataKorvelList &records)
{
    const QString separator = QStringLiteral(";");
    const QString lineEnd = QStringLiteral("\r\n");
    QStringList header;
    for (const TStatColumn &column : StatColumns)
        header << Translate(QLatin1String(column.Key), QLatin1String(column.CsvCaption));
    QString text = header.join(separator) + lineEnd;
    for (const TDataKorvel &record : records)
        text += RecordTexts(record).join(separator) + lineEnd;
    return TextDecoding::ToAnsi(text);
}
