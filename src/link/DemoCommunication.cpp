/*
 * Plays the part of a meter without any line. Settings and calibration points live in a per-user
 * file, while the flow and the counters live in memory and are moved by a one-second timer.
 * Integer and text accesses use the register address as the key in the file's Demo section, apart
 * from a few fixed answers, redirected keys and counter resets. Online values come from the
 * simulated counters, whereas logger and history records are made up afresh on each call, so
 * reading the same block twice gives different numbers.
 */
#include "DemoCommunication.h"

#include "model/Errors.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
const QString DemoSection = QStringLiteral("Demo");
const QString CalibrationSection = QStringLiteral("Calibration");
const QString MeasurementSection = QStringLiteral("Measurement");
const QString DemoFileName = QStringLiteral("DemoValues.dat");

// Registers whose value comes from another key of the demo file.
int redirectedKey(int address)
{
    // Only ReadInteger goes through this table: a read of register 1005 returns what is stored
    // under key 3999.
    switch (address) {
    case 999:
        return 4001;
    case 1005:
        return 3999;
    case 1007:
        return 2015;
    case 2072:
        return 4999;
    default:
        return address;
    }
}

// The per-user demo file; a missing one starts as a copy of the file shipped beside the program,
// or empty.
QString prepareDemoFile(TToolKind tool)
{
    const QString path = Places::DataFile(tool, DemoFileName);
    if (!QFileInfo(path).isFile()) {
        const QString shipped = Places::ProgramFile(DemoFileName);
        if (QFileInfo(shipped).isFile() && QFile::copy(shipped, path)) {
            // An installed original may be read-only; the copy must take the user's writes.
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner |
                                            QFileDevice::WriteOwner);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    }
    // Neither branch above reports that it failed to create the file, so its existence is tested
    // once more.
    if (!QFileInfo(path).isFile())
        throw EToolError(QStringLiteral("File \"%1 \" not found").arg(QDir::toNativeSeparators(path)));
    return path;
}

// Writes the low `size` bytes of value, most significant first, as far as the buffer reaches.
void putBigEndian(QByteArray &buffer, int offset, int size, uint32_t value)
{
    // With size 4 the shifts are 24, 16, 8 and 0, so 0x01020304 at offset 3 puts 01 02 03 04 into
    // bytes 3..6. Bytes beyond the buffer are skipped, which lets the record readers below ignore
    // how short a buffer the caller asked for.
    for (int i = 0; i < size; ++i) {
        const int at = offset + i;
        if (at >= 0 && at < buffer.size())
            buffer[at] = char(value >> (8 * (size - 1 - i)));
    }
}

void resizeBuffer(QByteArray &buffer, int lastIndex)
{
    // lastIndex is the highest index wanted, not a size: 251 gives 252 bytes, and -1 or less gives
    // an empty buffer.
    buffer.resize(std::max(0, lastIndex + 1));
}

// The meter's counters are 32 bits and wrap.
void addWrapping(int32_t &counter, int32_t value)
{
    // The sum is taken unsigned because signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    counter = int32_t(uint32_t(counter) + uint32_t(value));
}

int currentYearInCentury()
{
    return QDate::currentDate().year() - 2000;
}
} // namespace

// Throws EToolError when the demo file can neither be found nor created. The generator gets a new
// seed for each object, so runs differ.
TDemoCommunication::TDemoCommunication(TToolKind tool, QObject *parent)
    : TMyCommunication(pkDemo, tool, parent), m_demoFile(prepareDemoFile(tool)),
      m_random(QRandomGenerator::global()->generate())
{
    m_demoTimer.setInterval(1000);
    connect(&m_demoTimer, &QTimer::timeout, this, &TDemoCommunication::SimulationTick);
    // Ticks arrive through the event loop, so the counters stand still while it is blocked.
    m_demoTimer.start();
}

TDemoCommunication::~TDemoCommunication() = default;

int32_t TDemoCommunication::demoValue(const QString &section, int key) const
{
    // A missing key reads as 0.
    return m_demoFile.ReadInteger(section, QString::number(key), 0);
}

bool TDemoCommunication::writeDemoValue(const QString &section, int key, int32_t value)
{
    return m_demoFile.WriteInteger(section, QString::number(key), value);
}

void TDemoCommunication::Configure(const TLinkConfig &config)
{
    m_config = config;
}

void TDemoCommunication::GetConfiguration(TLinkConfig &config) const
{
    FillSerialConfiguration(m_config, config);
}

int TDemoCommunication::GetComPort() const
{
    return m_config.ComPort;
}

bool TDemoCommunication::Open()
{
    // There is nothing to open: the simulation runs from construction on, whatever Open and Close
    // are called for.
    return true;
}

void TDemoCommunication::Close() {}

void TDemoCommunication::SimulationTick()
{
    // Looked up at each tick, so a newly written nominal flow shows at the next one. A nominal
    // flow of 1000 gives 900 to 1099.
    const int nominalFlow = demoValue(DemoSection, Facts.NominalFlowAddress);
    // Within -10 % .. +10 % of the nominal flow.
    m_currentFlow = int32_t(std::trunc((m_random.generateDouble() * 0.2 + 0.9) * nominalFlow));
    // The flow is added with its sign, so a negative one takes m_totalMinus below zero. m_total
    // and m_auxPlus follow both directions.
    addWrapping(m_currentFlow > 0 ? m_totalPlus : m_totalMinus, m_currentFlow);
    addWrapping(m_total, m_currentFlow);
    addWrapping(m_auxPlus, m_currentFlow);
}

bool TDemoCommunication::ReadInteger(int address, int32_t &value)
{
    // These addresses answer the same whatever the file holds.
    if ((address >= 0 && address <= 11) || address == 1015 || address == 1017)
        value = 1;
    else if (address == 1011)
        value = Facts.DemoFirmware;
    else if (address == 1013)
        value = 50;
    else
        value = demoValue(DemoSection, redirectedKey(address));
    return true;
}

bool TDemoCommunication::WriteInteger(int address, int32_t value)
{
    // The counter reset commands of the meter.
    switch (address) {
    // Any written value resets the counter, and nothing goes into the file. m_auxPlus has no such
    // command here.
    case 3003:
        m_totalMinus = 0;
        return true;
    case 3005:
        m_totalPlus = 0;
        return true;
    case 3007:
        m_total = 0;
        return true;
    default:
        return writeDemoValue(DemoSection, address, value);
    }
}

bool TDemoCommunication::ReadText(int address, QString &text, int)
{
    // Texts share the section and keys of the integers, so an address holds either one or the
    // other.
    text = m_demoFile.ReadString(DemoSection, QString::number(address));
    return true;
}

bool TDemoCommunication::WriteText(int address, const QString &text, int)
{
    return m_demoFile.WriteString(DemoSection, QString::number(address), text);
}

bool TDemoCommunication::ReadFirmwareVersion(int &version)
{
    // The same value that ReadInteger gives for address 1011.
    version = Facts.DemoFirmware;
    return true;
}

bool TDemoCommunication::ReadClockField(int kind, int &value)
{
    // The clock is the computer's own, taken anew for each field, so fields read one after the
    // other may straddle a change of minute or day.
    const QDateTime now = QDateTime::currentDateTime();
    switch (kind) {
    case 0:
        value = 1;
        break;
    case 1:
        value = now.time().second();
        break;
    case 2:
        value = now.time().minute();
        break;
    case 3:
        value = now.time().hour();
        break;
    case 4:
        value = now.date().day();
        break;
    case 5:
        value = now.date().month();
        break;
    case 6:
        value = now.date().year() - 2000;
        break;
    default:
        value = 0;
        break;
    }
    return true;
}

bool TDemoCommunication::WriteClockField(int, int)
{
    // Accepted but not stored: the next read shows the computer's time again.
    return true;
}

bool TDemoCommunication::ReadOnlineValues(TOnlineValues &values)
{
    // Starting from a fresh value keeps fields that are not set below, such as Korvel's
    // temperature, at their defaults.
    values = TOnlineValues();
    // The counters hold thousandths: 12345 is reported as 12.345.
    values.Flow = m_currentFlow / 1000.0;
    values.Total = m_total / 1000.0;
    values.AuxPlus = m_auxPlus / 1000.0;
    values.TotalPlus = m_totalPlus / 1000.0;
    values.TotalMinus = m_totalMinus / 1000.0;
    if (Tool != TToolKind::Korvel)
        values.Temperature = 15 + randomBelow(6);
    values.ErrorWord = randomBelow(4);
    return true;
}

bool TDemoCommunication::ReadExternalSensors(TExternalSensors &values)
{
    values.Temperature = 15 + randomBelow(6);
    // From 1 up to, but not including, 2.
    values.Pressure = 1 + m_random.generateDouble();
    return true;
}

bool TDemoCommunication::ReadAnalogValues(TAnalogValues &values)
{
    values = TAnalogValues();
    return true;
}

bool TDemoCommunication::ReadDataloggerRecords(int blockIndex, TDataloggerBlock &records)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Block 3 starts from 300 and 60. Ten records add less than 100 and 20, so with up to ten
    // records in a block the next one never starts lower than this one ended.
    double plus = 100.0 * blockIndex;
    double minus = 20.0 * blockIndex;
    for (int i = 0; i < int(records.size()); ++i) {
        plus += 10 * m_random.generateDouble();
        minus += 2 * m_random.generateDouble();
        TDataloggerRecord &record = records[size_t(i)];
        record = TDataloggerRecord();
        if (Tool == TToolKind::Korvel) {
            record.TotalPlus = plus;
            record.TotalMinus = minus;
        } else {
            // The totals are computed back from the rounded raw counts so that both fields agree:
            // 12.3456 gives 12346 and then 12.346.
            record.TotalPlusRaw = uint32_t(std::lround(plus * 1000));
            record.TotalMinusRaw = uint32_t(std::lround(minus * 1000));
            record.TotalPlus = record.TotalPlusRaw / 1000.0;
            record.TotalMinus = record.TotalMinusRaw / 1000.0;
        }
        record.ErrorWord = uint16_t(randomBelow(4));
        // Five minutes per record and 50 per block: record 3 of block 2 is stamped 50 * 2 + 5 * 3
        // = 115 minutes from now.
        const QDateTime stamp = now.addSecs(60 * (50 * qint64(blockIndex) + 5 * i));
        record.Date = PackDate(
            {uint16_t(stamp.date().day()), uint16_t(stamp.date().month()), uint16_t(stamp.date().year())});
        record.Time = PackTime({stamp.time().second(), stamp.time().minute(), stamp.time().hour()});
    }
    return true;
}

bool TDemoCommunication::ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int, int, int)
{
    // Bytes 0..2 of each record keep what the caller had there.
    resizeBuffer(buffer, lastIndex);
    // 36 records of 7 bytes take 252 bytes, so a full answer needs a lastIndex of at least 251.
    // The value fills bytes 3..6 of its record.
    for (int record = 0; record < 36; ++record)
        putBigEndian(buffer, 7 * record + 3, 4, uint32_t(randomBelow(15000)));
    return true;
}

bool TDemoCommunication::ReadHourRecords(QByteArray &buffer, int lastIndex, int, int)
{
    resizeBuffer(buffer, lastIndex);
    // Each of the 24 records has 10 bytes: two 4-byte values and a 2-byte zero, 240 bytes in all.
    for (int record = 0; record < 24; ++record) {
        const int at = 10 * record;
        putBigEndian(buffer, at, 4, uint32_t(50 + randomBelow(50)));
        putBigEndian(buffer, at + 4, 4, uint32_t(randomBelow(5)));
        putBigEndian(buffer, at + 8, 2, 0);
    }
    return true;
}

bool TDemoCommunication::ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day)
{
    resizeBuffer(buffer, lastIndex);
    // One call covers part of a month: day 20 selects the second part, whose 15 records carry days
    // 17 to 31, while day 16 still selects days 1 to 16.
    const int firstDay = day <= 16 ? 1 : 17;
    const int count = day <= 16 ? 16 : 15;
    for (int record = 0; record < count; ++record) {
        // 13 bytes per record: day, month and year in one byte each, two 4-byte values and a
        // 2-byte zero.
        const int at = 13 * record;
        putBigEndian(buffer, at, 1, uint32_t(firstDay + record));
        putBigEndian(buffer, at + 1, 1, uint32_t(month));
        putBigEndian(buffer, at + 2, 1, uint32_t(currentYearInCentury()));
        putBigEndian(buffer, at + 3, 4, uint32_t(1000 + randomBelow(1000)));
        putBigEndian(buffer, at + 7, 4, uint32_t(randomBelow(100)));
        putBigEndian(buffer, at + 11, 2, 0);
    }
    return true;
}

bool TDemoCommunication::ReadMonthRecord(QByteArray &buffer, int lastIndex, int month)
{
    resizeBuffer(buffer, lastIndex);
    // The fields fill bytes 1..20, so a full record needs a lastIndex of at least 20. Byte 0 is
    // not written here.
    putBigEndian(buffer, 1, 1, uint32_t(month));
    putBigEndian(buffer, 2, 1, uint32_t(currentYearInCentury()));
    putBigEndian(buffer, 3, 4, uint32_t(10000 + randomBelow(10000)));
    putBigEndian(buffer, 7, 4, uint32_t(randomBelow(10000)));
    putBigEndian(buffer, 11, 4, uint32_t(randomBelow(1000)));
    putBigEndian(buffer, 15, 4, 0);
    putBigEndian(buffer, 19, 2, 0);
    return true;
}

bool TDemoCommunication::WriteCalibrationPoint(int index, int32_t value)
{
    // Points have a section of their own, so an index cannot collide with a register address of
    // the same number.
    return writeDemoValue(CalibrationSection, index, value);
}

bool TDemoCommunication::WriteCalibrationPair(int index, int32_t value, int32_t measuredValue)
{
    const bool pointWritten = writeDemoValue(CalibrationSection, index, value);
    // The second write comes first in the condition so that it is made even when the first one
    // failed; the result is true only when both succeeded.
    return writeDemoValue(MeasurementSection, index, measuredValue) && pointWritten;
}

bool TDemoCommunication::ReadCalibrationPoint(int index, int32_t &value)
{
    value = demoValue(CalibrationSection, index);
    return true;
}

bool TDemoCommunication::ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue)
{
    value = demoValue(CalibrationSection, index);
    measuredValue = demoValue(MeasurementSection, index);
    return true;
}

bool TDemoCommunication::ReadMemoryModulePresent(bool &present)
{
    present = true;
    return true;
}

bool TDemoCommunication::ReadLunorOnlineValues(int totalKind, TLunorOnlineValues &values)
{
    values = TLunorOnlineValues();
    // Flow and totals are passed on undivided here, unlike in ReadOnlineValues.
    values.Flow = m_currentFlow;
    values.Temperature = 250;
    // Any kind outside 1..4 leaves the total at its default, and the call still succeeds.
    switch (totalKind) {
    case 1:
        values.Total = m_total;
        break;
    case 2:
        values.Total = m_auxPlus;
        break;
    case 3:
        values.Total = m_totalPlus;
        break;
    case 4:
        values.Total = m_totalMinus;
        break;
    default:
        break;
    }
    // The units come from the demo file and keep only their low byte: a stored 257 would be
    // reported as 1.
    values.FlowUnit = uint8_t(demoValue(DemoSection, 1499));
    values.TotalUnit = uint8_t(demoValue(DemoSection, 1501));
    values.TemperatureUnit = uint8_t(demoValue(DemoSection, 1503));
    return true;
}
