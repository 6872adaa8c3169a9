/*
 * Downloads the meter's datalogger and turns it into rows of text and CSV. DownloadDatalogger
 * fetches block after block through ReadDataloggerBlock, keeping a block that could not be read as
 * an empty optional so that positions are preserved. DecodeBuffer then walks the blocks in order
 * and makes records with totals and the volume since the previous record. RecordTexts gives one
 * record as texts, and CsvText joins these into lines under a header.
 */
#include "DataKorvel.h"

#include "link/DemoCommunication.h"
#include "model/MeterFacts.h"
#include "model/TextDecoding.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"

#include <QLocale>
#include <QtEndian>
#include <bit>

// The order is a contract with RecordTexts, which returns its nine texts in the same order; a
// column added or moved here has to change there too.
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
// F is no decimal digit, so this word cannot be a real BCD date.
constexpr uint32_t EmptySlot = 0xFFFFFFFF;
}

TDataloggerBlock DecodeDataloggerBlock(const QByteArray &bytes, bool floatTotals)
{
    TDataloggerBlock records;
    // The caller has to supply a full block: the assertion is active in debug builds only, and the
    // loop below reads by fixed offsets.
    Q_ASSERT(bytes.size() >= qsizetype(records.size()) * TMeterFacts::DataloggerRecordBytes);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t *r = data + TMeterFacts::DataloggerRecordBytes * i;
        TDataloggerRecord &record = records[i];
        if (floatTotals) {
            // Each single arrives low word first, like the meter's other 32-bit values.
            record.TotalPlus = std::bit_cast<float>(uint32_t(DecodeInt32(r)));
            record.TotalMinus = std::bit_cast<float>(uint32_t(DecodeInt32(r + 4)));
        } else {
            // The raw counters are kept beside the scaled totals because DecodeBuffer needs them
            // for differences across a wrap; 1234567 becomes 1234.567.
            record.TotalPlusRaw = qFromBigEndian<quint32>(r);
            record.TotalMinusRaw = qFromBigEndian<quint32>(r + 4);
            record.TotalPlus = record.TotalPlusRaw / 1000.0;
            record.TotalMinus = record.TotalMinusRaw / 1000.0;
        }
        record.ErrorWord = qFromBigEndian<quint16>(r + 8);
        record.Date = qFromBigEndian<quint32>(r + 10);
        record.Time = qFromBigEndian<quint32>(r + 14);
    }
    return records;
}

std::optional<TDataloggerBlock> ReadDataloggerBlock(TMyCommunication &link, int firmware, int blockIndex)
{
    TDataloggerBlock records;
    // The demo link hands over finished records, so no byte decoding takes place for it.
    if (auto *demo = qobject_cast<TDemoCommunication *>(&link))
        return demo->ReadDataloggerRecords(blockIndex, records) ? std::optional(records) : std::nullopt;
    QByteArray bytes;
    if (!link.ReadDataloggerBlock(blockIndex, bytes))
        return std::nullopt;
    return DecodeDataloggerBlock(bytes, link.Facts.FloatTotals(firmware));
}

TDataloggerDownload DownloadDatalogger(TMyCommunication &link, int firmware, const TProgress &progress)
{
    TDataloggerDownload download;
    download.Buffer.resize(DataloggerBlockCount);
    for (int block = 0; block < DataloggerBlockCount; ++block) {
        download.Buffer[size_t(block)] = ReadDataloggerBlock(link, firmware, block);
        if (!download.Buffer[size_t(block)])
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
    // Points into buffer, not into records, whose elements may move as the list grows. Null means
    // that the next record has no neighbour to measure from.
    const TDataloggerRecord *previous = nullptr;
    for (const std::optional<TDataloggerBlock> &block : buffer) {
        if (!block) {
            // No volume spans slots whose contents are unknown.
            records.insert(records.size(), qsizetype(std::tuple_size_v<TDataloggerBlock>), unread);
            previous = nullptr;
            continue;
        }
        for (const TDataloggerRecord &slot : *block) {
            // An empty slot gives no row, unlike an unread block, and also ends the chain: the
            // record after it has no volume.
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
                    // Unsigned 32-bit subtraction carries over a wrap: from 4294967290 to 10 the
                    // difference is 16, which is 0.016.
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
    // QString::number writes a point whatever the locale, so that one character is swapped for the
    // system's own.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

QStringList RecordTexts(const TDataKorvel &record)
{
    const QString none = QStringLiteral("-");
    if (record.Unread)
        return {DateText(0), TimeText(0), none, none, none, none, none, none, none};
    // The net values are computed from unrounded numbers, so they can differ from the difference
    // of the shown texts: 1.006 and 0.004 show as 1.01 and 0.00, but their net 1.002 as 1.00.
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
    // With a semicolon, a decimal comma from FixedText does not split a value in two.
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
