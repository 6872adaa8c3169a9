#include "MeterModel.h"

#include "ValuesFile.h"

#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/MeterFacts.h"
#include "model/ValueEncodings.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int registerCount = 65536;

// The clock's single fields, as the Lunor tool reads them over Modbus.
constexpr int hoursField = 2083;
constexpr int minutesField = 2085;
constexpr int dayField = 2087;
constexpr int monthField = 2089;
constexpr int yearField = 2091;

constexpr int memoryModuleRegister = 1019;
// A Lunor's flow, volume and temperature unit indexes.
constexpr int lunorUnitRegisters = 1499;

// Counters at start, thousandths of m3.
constexpr int64_t forwardAtStart = 1234567;
constexpr int64_t reverseAtStart = 2345;
constexpr int temperatureTenths = 215;

// How the live counters run: a Varnex or Korvel counts thousandths of m3 from a flow in thousandths
// of m3/h; a Lunor counts millionths of m3 from a flow in thousandths of l/s.
struct TCounting
{
    double FlowPeriodMs;    // the flow's time unit
    int64_t PerThousandth; // counter units in a thousandth of m3
};

TCounting countingOf(TToolKind meter)
{
    return meter == TToolKind::Lunor ? TCounting{1000.0, 1000} : TCounting{3600000.0, 1};
}

uint32_t singleBits(double value)
{
    const float single = float(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}
} // namespace

TMeterModel::TMeterModel(const TMeterSettings &settings)
    : m_mapping(modbus_mapping_new(0, 0, registerCount, 0)), m_meter(settings.Meter)
{
    if (!m_mapping)
        throw EToolError(QStringLiteral("Out of memory for the registers"));
    if (settings.Clock.isValid())
        SetClock(settings.Clock);
    m_running.start();
    setDefaults();
    if (!settings.AddressMapFile.isEmpty())
        loadAddressMap(settings.AddressMapFile);
    setModemDefaults();
    if (!settings.ValuesFile.isEmpty())
        loadValues(settings.ValuesFile);
    if (settings.Firmware > 0)
        SetValue(FirmwareRegister, uint32_t(settings.Firmware));
    if (!settings.MemoryModule)
        SetValue(memoryModuleRegister, 0);
    m_firmware = int(Value(FirmwareRegister));
    for (const QString &password : settings.Passwords) {
        const qsizetype split = password.indexOf(QLatin1Char('='));
        if (split < 0)
            throw EToolError(QStringLiteral("A password is KEY=VALUE, not \"%1\"").arg(password));
        addPassword(password.left(split), password.mid(split + 1));
    }

    // Hourly records up to the last full hour.
    QDateTime lastStamp = Clock();
    lastStamp.setTime(QTime(lastStamp.time().hour(), 0));
    const bool floatTotals = TMeterFacts::Of(m_meter).FloatTotals(m_firmware);
    setBytes(DataloggerRegister, DataloggerBytes(settings.Datalogger, lastStamp, floatTotals));
    selectPage(int(Value(PageSelector) & 0xFFFF));
    BeforeRequest();
}

TMeterModel::~TMeterModel() = default;

void TMeterModel::setDefaults()
{
    SetValue(FirmwareRegister, uint32_t(TMeterFacts::Of(m_meter).DemoFirmware));
    SetValue(1017, 1); // real-time clock present
    SetValue(memoryModuleRegister, 1);
    const TMeterFacts &facts = TMeterFacts::Of(m_meter);
    const uint32_t pointValues[] = {1000, 5000, 10000};
    const uint32_t measuredValues[] = {1003, 4998, 10007};
    for (int i = 0; i < 3; ++i) {
        SetValue(facts.CalibrationPointAddress(i + 1), pointValues[i]);
        SetValue(facts.MeasuredPointAddress(i + 1), measuredValues[i]);
    }
}

// A modem that is present and set up, for the meters that carry one; the registers the address
// map names, and the fixed remote IP register. The values file may say otherwise.
void TMeterModel::setModemDefaults()
{
    const TMeterFacts &facts = TMeterFacts::Of(m_meter);
    if (!facts.GprsFirmware && !facts.GsmFirmware)
        return;
    SetValue(facts.GsmRemoteIpAddress, 0x0A400307); // 10.64.3.7
    const std::pair<const char *, const char *> entries[] = {
        {"GSM_PRESSENT", "1"},       {"GSM_GATEWAY0", "internet"}, {"GSM_USER0", "gprs"},
        {"GSM_PASSWORD0", "gprs"},   {"GSM_PORT", "5020"},         {"GSM_PIN", "1234"},
        {"GSM_PHONE_1_H", "420"},    {"GSM_PHONE_1_L", "603123456"}, {"GSM_EMPTY_PIPE", "1"},
        {"GSM_ERROR_DETECT", "1"},   {"GSM_DATA_INTERVAL", "60"},
    };
    for (const auto &[key, value] : entries) {
        const int address = m_mapRegisters.value(QLatin1String(key), -1);
        if (address >= 0)
            SetEntry(address, QLatin1String(value));
    }
}

void TMeterModel::loadAddressMap(const QString &path)
{
    TAddressMap map;
    map.LoadFromFile(path);
    for (const TAddressEntry &entry : map.RegisterEntries()) {
        if (entry.Register < 1 || entry.Register > registerCount || m_mapRegisters.contains(entry.Key))
            continue;
        m_mapRegisters.insert(entry.Key, entry.Register - 1);
        if (entry.Key.startsWith(QLatin1String("PASSWORD_")))
            m_passwords.insert(entry.Register - 1, std::nullopt);
    }
}

void TMeterModel::loadValues(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw EToolError(QStringLiteral("No values file \"%1\"").arg(path));
    IniFile ini(path);
    const QString demo = QStringLiteral("Demo");
    for (const QString &key : ini.Keys(demo)) {
        bool ok = false;
        const int address = key.toInt(&ok);
        if (!ok || address < 0 || address >= registerCount)
            throw EToolError(QStringLiteral("\"%1\" in [Demo] of \"%2\" is no register").arg(key, path));
        SetEntry(address, ini.ReadString(demo, key));
    }

    const QString passwords = QStringLiteral("Passwords");
    for (const QString &key : ini.Keys(passwords)) {
        bool isRegister = false;
        key.trimmed().toInt(&isRegister);
        if (!isRegister && !m_mapRegisters.contains(key.trimmed())) {
            // The shipped demo values name their passwords by key; without an address map those
            // registers stay plain registers.
            std::fprintf(stderr, "metersim: no register for the password %s (give --address-map)\n",
                         qPrintable(key));
            continue;
        }
        addPassword(key, ini.ReadString(passwords, key));
    }

    m_pages = ReadStatisticsPages(ini, path);
}

void TMeterModel::addPassword(const QString &key, const QString &value)
{
    int64_t right = 0;
    if (!ParseValuesInteger(value, right))
        throw EToolError(QStringLiteral("The password of %1 is no number: \"%2\"").arg(key, value));
    bool isRegister = false;
    int address = key.trimmed().toInt(&isRegister);
    if (!isRegister)
        address = m_mapRegisters.value(key.trimmed(), -1);
    if (address < 0 || address >= registerCount - 1)
        throw EToolError(QStringLiteral("No password register for \"%1\" (give a register or an address map "
                                        "that holds the key)")
                             .arg(key));
    m_passwords.insert(address, uint32_t(right));
}

uint32_t TMeterModel::Value(int address) const
{
    if (address < 0 || address >= registerCount - 1)
        return 0;
    const uint16_t *registers = m_mapping->tab_registers;
    return uint32_t(registers[address]) | uint32_t(registers[address + 1]) << 16;
}

void TMeterModel::SetValue(int address, uint32_t value)
{
    if (address < 0 || address >= registerCount - 1)
        return;
    m_mapping->tab_registers[address] = uint16_t(value);
    m_mapping->tab_registers[address + 1] = uint16_t(value >> 16);
}

void TMeterModel::SetEntry(int address, const QString &text)
{
    int64_t value = 0;
    if (ParseValuesInteger(text, value)) {
        SetValue(address, uint32_t(value));
        // The nominal flow the demo device simulates around drives the live values here as well.
        if (address == TMeterFacts::Of(m_meter).NominalFlowAddress)
            setNominalFlow(int32_t(value));
        return;
    }
    const QByteArray chars = text.toLatin1();
    setBytes(address, EncodeText(text, int(chars.size() + 1) / 2 * 2));
}

// Bytes in wire order, each register high byte first.
void TMeterModel::setBytes(int address, const QByteArray &wireBytes)
{
    for (qsizetype i = 0; i + 1 < wireBytes.size() && address + i / 2 < registerCount; i += 2)
        m_mapping->tab_registers[address + i / 2] =
            uint16_t(uint8_t(wireBytes[i]) << 8 | uint8_t(wireBytes[i + 1]));
}

QDateTime TMeterModel::Clock() const
{
    return m_clock.Now();
}

void TMeterModel::SetClock(const QDateTime &clock)
{
    m_clock.Set(clock);
}

int TMeterModel::packedDateAddress() const
{
    return TMeterFacts::Of(m_meter).DateAddress(m_firmware);
}

int TMeterModel::packedTimeAddress() const
{
    return TMeterFacts::Of(m_meter).TimeAddress(m_firmware);
}

void TMeterModel::BeforeRequest()
{
    refreshClock();
    refreshLiveValues();
}

void TMeterModel::refreshClock()
{
    const QDateTime now = Clock();
    const QDate date = now.date();
    const QTime time = now.time();
    SetValue(hoursField, uint32_t(time.hour()));
    SetValue(minutesField, uint32_t(time.minute()));
    SetValue(dayField, uint32_t(date.day()));
    SetValue(monthField, uint32_t(date.month()));
    SetValue(yearField, uint32_t(date.year() - 2000));
    if (!TMeterFacts::Of(m_meter).PackedClock)
        return;
    // Below Varnex firmware 2139 the packed words share 2085 and 2087 with two fields; they win.
    SetValue(packedDateAddress(),
             PackDate({uint16_t(date.day()), uint16_t(date.month()), uint16_t(date.year())}));
    SetValue(packedTimeAddress(), PackTime({time.second(), time.minute(), time.hour()}));
}

// The totals run on from what has flowed so far when the flow changes.
void TMeterModel::setNominalFlow(int32_t flow)
{
    m_flowedBefore = flowed();
    m_running.restart();
    m_nominalFlow = flow;
}

int64_t TMeterModel::flowed() const
{
    return m_flowedBefore +
           std::llround(m_nominalFlow * (double(m_running.elapsed()) / countingOf(m_meter).FlowPeriodMs));
}

// The error word stays as the values file or a set command gave it.
void TMeterModel::refreshLiveValues()
{
    const int64_t flowed = this->flowed();
    const int64_t scale = countingOf(m_meter).PerThousandth;
    const int64_t forward = forwardAtStart * scale + qMax<int64_t>(flowed, 0);
    const int64_t reverse = reverseAtStart * scale + qMax<int64_t>(-flowed, 0);
    const int64_t total = forward - reverse;

    if (m_meter == TToolKind::Korvel) {
        const bool floats = TMeterFacts::Of(m_meter).FloatTotals(m_firmware);
        const auto counter = [floats](int64_t thousandths) {
            return floats ? singleBits(double(thousandths) / 1000.0) : uint32_t(thousandths);
        };
        SetValue(99, uint32_t(std::abs(m_nominalFlow)));
        SetValue(101, m_nominalFlow < 0 ? 1 : 0);
        SetValue(103, counter(total));
        SetValue(105, counter(forward));
        SetValue(107, counter(reverse));
        SetValue(109, counter(forward));
        return;
    }
    // Varnex and Lunor: each total as whole units and the part below, in counter units.
    const int64_t perUnit = 1000 * scale;
    const auto split = [this, perUnit](int address, int64_t counter) {
        SetValue(address, uint32_t(counter / perUnit));
        SetValue(address + 2, uint32_t(counter % perUnit));
    };
    SetValue(99, uint32_t(m_nominalFlow));
    split(101, total);
    split(105, forward); // the auxiliary counter runs with the forward one
    split(109, forward);
    split(113, reverse);
    SetValue(117, temperatureTenths);
    if (m_meter == TToolKind::Lunor) {
        // The unit indexes the meter shows its values in.
        for (const int offset : {0, 2, 4})
            SetValue(119 + offset, Value(lunorUnitRegisters + offset));
        return;
    }
    SetValue(121, temperatureTenths); // external temperature, tenths
    SetValue(123, 1013); // external pressure, thousandths
}

QByteArray TMeterModel::Page(int page) const
{
    return m_pages.value(page, StatisticsPage(page, Clock().date()));
}

void TMeterModel::selectPage(int page)
{
    setBytes(PageWindow, Page(page).left(2 * PageWindowRegisters));
}

void TMeterModel::AfterWrite(int address, int count)
{
    // A 32-bit value at reg changed when the write touched reg or reg + 1.
    const auto touches = [address, count](int reg) {
        return reg <= address + count - 1 && reg + 1 >= address;
    };
    if (touches(PageSelector))
        selectPage(int(Value(PageSelector) & 0xFFFF));
    for (auto it = m_passwords.cbegin(); it != m_passwords.cend(); ++it) {
        if (!touches(it.key()))
            continue;
        const uint32_t typed = Value(it.key());
        SetValue(it.key(), typed == 0 ? 0 : (it.value() && *it.value() == typed) ? 1 : 2);
    }
    for (const int reg : {packedDateAddress(), packedTimeAddress(), hoursField, minutesField, dayField,
                          monthField, yearField})
        if (touches(reg))
            clockWrite(reg, Value(reg));
    zeroFlowWrite(touches);
}

// Writing 1 to ZERO_FLOW runs the meter's zero-flow adjustment: it finds its constant at once and
// clears the command.
void TMeterModel::zeroFlowWrite(const std::function<bool(int)> &touches)
{
    const auto command = m_mapRegisters.constFind(QStringLiteral("ZERO_FLOW"));
    const auto constant = m_mapRegisters.constFind(QStringLiteral("ZERO_FLOW_CONSTANT"));
    if (command == m_mapRegisters.cend() || constant == m_mapRegisters.cend() || !touches(*command) ||
        Value(*command) != 1)
        return;
    SetValue(*constant, ZeroFlowFound);
    SetValue(*command, 0);
}

// Takes what was written into the clock when it makes a valid date or time.
void TMeterModel::clockWrite(int address, uint32_t value)
{
    QDateTime clock = Clock();
    QDate date = clock.date();
    QTime time = clock.time();
    const int v = int(value);
    // Without packed words (Lunor) 2085 and 2087 are the minutes and day fields only.
    const bool packedWords = TMeterFacts::Of(m_meter).PackedClock;
    if (packedWords && address == packedDateAddress()) {
        const TClockDate packed = UnpackDate(value);
        date = QDate(packed.Year, packed.Month, packed.Day);
    } else if (packedWords && address == packedTimeAddress()) {
        const TClockTime packed = UnpackTime(value);
        time = QTime(packed.Hours, packed.Minutes, packed.Seconds);
    } else if (address == hoursField) {
        time = QTime(v, time.minute(), time.second());
    } else if (address == minutesField) {
        time = QTime(time.hour(), v, time.second());
    } else if (address == dayField) {
        date = QDate(date.year(), date.month(), v);
    } else if (address == monthField) {
        date = QDate(date.year(), v, date.day());
    } else if (address == yearField) {
        date = QDate(2000 + v, date.month(), date.day());
    }
    if (!date.isValid() || !time.isValid())
        return;
    clock.setDate(date);
    clock.setTime(time);
    SetClock(clock);
}
