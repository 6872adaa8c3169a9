/*
 * Builds the state of a simulated meter from its settings and turns each request into the frame
 * the meter sends back. Requests for the online stream go to selectStream; the others go through
 * answerData, where an empty result means silence and other bytes are framed under the request's
 * own command, direction and address. Textual keys resolve through AddressOf into the one
 * parameter table, so the address map has to be loaded before anything is set by key. The stream's
 * kind and frame counter are shared by requests and later frames: the answer that starts a stream
 * is its first frame and already moves the totals on.
 */
#include "LunorMeter.h"

#include "MeterRecords.h"
#include "ValuesFile.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/IniFile.h"

#include <QFileInfo>
#include <QtEndian>

namespace {
// Fixed byte addresses of every proprietary firmware.
constexpr int unitNoAddress = 0;
constexpr int firstPasswordAddress = 4;
constexpr int firmwareAddress = 140;
// Where the memory module answers whether it is fitted; statistics page p lies at p x 512.
constexpr int memoryModuleAddress = 0;
constexpr int pageStride = 512;

// Online values.
constexpr int32_t onlineFlow = 6531;         // thousandths of l/s
constexpr int32_t onlineTemperature = 215;   // tenths of a degree
// 1601500000 is 1601.5 m3; less the 14.3 m3 of reverse flow, the net total starts at 1587.2 m3.
constexpr int64_t forwardAtStart = 1601500000; // millionths of m3
constexpr int64_t reverseAtStart = 14300000;
constexpr int64_t auxAtStart = 120300000;
// Decides two things: command 11 stays unanswered, and online totals go out in millionths of m3
// without the byte for their decimals.
constexpr int firmwareWithoutVersionCommand = 105;
constexpr int firmwareCountingKindsFromOne = 107;

QByteArray big32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<uint32_t>(value, bytes.data());
    return bytes;
}
} // namespace

// The sources are applied in rising priority, each overwriting the one before: fixed addresses,
// defaults by key, values file, passwords from the settings, firmware number. Changing the order
// changes which value wins.
TLunorMeter::TLunorMeter(const TLunorSettings &settings)
    : m_firmware(settings.Firmware), m_serial(settings.SerialNumber), m_memoryModule(settings.MemoryModule),
      m_streamMs(settings.StreamMs)
{
    if (settings.Clock.isValid())
        m_clock.Set(settings.Clock);
    SetParameter(unitNoAddress, m_serial);
    for (int level = 0; level < 4; ++level)
        SetParameter(firstPasswordAddress + 4 * level, uint32_t(1111 * (level + 1)));
    // Has to precede everything set by key: setKey drops a key it cannot find, and setEntry raises
    // an error for it.
    if (!settings.AddressMapFile.isEmpty())
        loadAddressMap(settings.AddressMapFile);
    const std::pair<const char *, uint32_t> defaults[] = {
        {"FLOW_UNIT", 4},
        {"VOLUME_UNIT", 2},
        {"TEMPERATURE_UNIT", 0},
        {"FLOW_RANGE", 6944},
        {"DIAMETER", 50},
        {"CALIBRATION_POINT_ONE", 1000},
        {"CALIBRATION_POINT_TWO", 5000},
        {"CALIBRATION_POINT_THREE", 10000},
        {"MEASURED_POINT_ONE", 1003},
        {"MEASURED_POINT_TWO", 4998},
        {"MEASURED_POINT_THREE", 10007},
    };
    // Without an address map none of these defaults is stored.
    for (const auto &[key, value] : defaults)
        setKey(QLatin1String(key), value);
    if (!settings.ValuesFile.isEmpty())
        loadValues(settings.ValuesFile);
    for (const QString &password : settings.Passwords) {
        // Splits at the first equals sign, so "4=1234" sets the parameter at byte address 4 to
        // 1234.
        const qsizetype split = password.indexOf(QLatin1Char('='));
        if (split < 0)
            throw EToolError(QStringLiteral("A password is KEY=VALUE, not \"%1\"").arg(password));
        setEntry(password.left(split), password.mid(split + 1), QStringLiteral("--password"));
    }
    // The version is the meter's, whatever a file says.
    SetParameter(firmwareAddress, uint32_t(m_firmware));
}

// A key's place in the list is its address, so the entry at index 35 gets 4 x 35 = 140. An empty
// entry names nothing but still takes up its four bytes, and of a repeated key the first place
// counts.
void TLunorMeter::loadAddressMap(const QString &path)
{
    TAddressMap map;
    map.LoadFromFile(path);
    const QStringList &lines = map.Lines();
    for (int i = 0; i < lines.size(); ++i) {
        const QString key = lines[i].trimmed().toUpper();
        if (!key.isEmpty() && !m_keys.contains(key))
            m_keys.insert(key, 4 * i);
    }
}

void TLunorMeter::loadValues(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw EToolError(QStringLiteral("No values file \"%1\"").arg(path));
    // [Demo] holds registers of the Modbus meters; a proprietary meter has none.
    IniFile ini(path);
    // The order matters when both sections name the same address: the value from [Passwords] is
    // written last and stays.
    for (const QString &section : {QStringLiteral("Proprietary"), QStringLiteral("Passwords")})
        for (const QString &key : ini.Keys(section))
            setEntry(key, ini.ReadString(section, key), QStringLiteral("[%1] of \"%2\"").arg(section, path));
    m_pages = ReadStatisticsPages(ini, path);
}

// The strict way in, for text a user supplied: an unknown name or a value that is no integer
// raises an error that names its origin. Only the low 32 bits of the number are kept, so -1 would
// be stored as 4294967295.
void TLunorMeter::setEntry(const QString &keyOrAddress, const QString &value, const QString &origin)
{
    const std::optional<int> address = AddressOf(keyOrAddress);
    if (!address)
        throw EToolError(QStringLiteral("\"%1\" in %2 is no parameter (a key of the address map or a byte "
                                        "address)")
                             .arg(keyOrAddress, origin));
    int64_t number = 0;
    if (!ParseValuesInteger(value, number))
        throw EToolError(QStringLiteral("\"%1\" in %2 is no integer").arg(value, origin));
    SetParameter(*address, uint32_t(number));
}

// A number is tried first, and one outside the range gives nothing instead of being looked up as a
// key. The upper limit is the largest address that fits the three address bytes of a frame. Blanks
// around a key and its case do not matter, since the keys are stored in upper case.
std::optional<int> TLunorMeter::AddressOf(const QString &keyOrAddress) const
{
    bool isNumber = false;
    const int address = keyOrAddress.trimmed().toInt(&isNumber);
    if (isNumber)
        return address >= 0 && address <= 0xFFFFFF ? std::optional<int>(address) : std::nullopt;
    const auto it = m_keys.constFind(keyOrAddress.trimmed().toUpper());
    return it == m_keys.cend() ? std::nullopt : std::optional<int>(*it);
}

void TLunorMeter::SetParameter(int address, uint32_t value)
{
    m_parameters.insert(address, value);
}

// The lenient counterpart of setEntry, for values the meter sets itself: a key that the address
// map lacks is passed over silently.
void TLunorMeter::setKey(const QString &key, uint32_t value)
{
    if (const std::optional<int> address = AddressOf(key))
        SetParameter(*address, value);
}

// The fallback stands in only for a key missing from the address map; a key that is there but was
// never written gives 0.
uint32_t TLunorMeter::keyValue(const char *key, uint32_t fallback) const
{
    const std::optional<int> address = AddressOf(QLatin1String(key));
    return address ? Parameter(*address) : fallback;
}

// A page from the values file wins over the generated one, which depends on the meter's current
// date. The generated page is built on every call, so readBlock holds on to the page it is
// reading.
QByteArray TLunorMeter::Page(int page) const
{
    return m_pages.value(page, StatisticsPage(page, Clock().date()));
}

QByteArray TLunorMeter::Answer(const TLunorRequest &request)
{
    // Kept apart because an online frame carries an address of its own, not the one requested.
    if (request.Command == LunorFrame::Online)
        return selectStream(request);
    const QByteArray data = answerData(request);
    if (data.isEmpty())
        return {};
    return LunorFrame::Encode(m_serial, request.Command, request.Direction, request.Address, data);
}

QByteArray TLunorMeter::answerData(const TLunorRequest &request)
{
    using namespace LunorFrame;
    const bool read = request.Direction == Read;
    const int length = request.Length;
    switch (request.Command) {
    case ReadBlock:
        // The block may reach the last 24-bit address but not pass it: from 0xFFFFFE a length of 2
        // is taken and 3 is not. The sum cannot wrap, since the address has 24 bits and the length
        // 8.
        if (!read || length == 0 || request.Address + uint32_t(length) > 0x1000000)
            return {};
        return readBlock(request.Address, length);
    case Integer:
        if (read && length == 0)
            return big32(Parameter(int(request.Address)));
        if (!read && length == 4) {
            // Any address can be written. A new value at the firmware's address changes what a
            // read returns, but the meter goes on behaving as m_firmware says.
            SetParameter(int(request.Address), qFromBigEndian<uint32_t>(request.Data.constData()));
            // Runs before the value is read back for the answer, so a 1 written to ZERO_FLOW is
            // answered with 0.
            afterWrite(int(request.Address));
            return big32(Parameter(int(request.Address)));
        }
        return {};
    case ClockField:
        if (request.Address > 6)
            return {};
        if (read && length == 0) {
            const std::optional<uint8_t> field = clockField(request.Address);
            return field ? QByteArray(1, char(*field)) : QByteArray();
        }
        if (!read && length == 1) {
            // The byte is echoed even when it makes no valid clock and the clock stays as it was;
            // reading the field shows the outcome.
            writeClockField(request.Address, uint8_t(request.Data.at(0)));
            return request.Data;
        }
        return {};
    case Calibration:
        // Selectors 1 to 3 carry one 32-bit value, 4 to 6 carry two. calibrate reads that many
        // bytes without checking, so the length has to be settled here.
        if (read || request.Address < 1 || request.Address > 6 || length != (request.Address <= 3 ? 4 : 8))
            return {};
        calibrate(request.Address, request.Data);
        return request.Data;
    case FirmwareVersion:
        if (!read || length != 0 || m_firmware == firmwareWithoutVersionCommand)
            return {};
        return big32(uint32_t(m_firmware));
    }
    return {};
}

// The first online frame answers the request; kind 0 stops the stream and is not answered.
QByteArray TLunorMeter::selectStream(const TLunorRequest &request)
{
    // A malformed request returns before the kind is touched, so a running stream goes on.
    if (request.Direction != LunorFrame::Read || request.Length != 0 || request.Address > 5)
        return {};
    // Set before OnlineFrame is called, which takes the kind from this field.
    m_streamKind = int(request.Address);
    return m_streamKind == 0 ? QByteArray() : OnlineFrame();
}

// Each address is split into page and offset, so a block may run across a page boundary: address
// 1030 is page 2, offset 6. Bytes beyond the end of a page read as 0, and address 0 gives the
// memory module flag in place of the first byte of page 0.
QByteArray TLunorMeter::readBlock(uint32_t address, int count) const
{
    QByteArray bytes;
    int loadedPage = -1;
    QByteArray page;
    for (uint32_t at = address; at < address + uint32_t(count); ++at) {
        if (at == memoryModuleAddress) {
            bytes.append(char(m_memoryModule ? 1 : 0));
            continue;
        }
        const int number = int(at / pageStride);
        // With at most 255 bytes a block meets no more than two pages, so remembering one is
        // enough; the initial -1 matches no page.
        if (number != loadedPage) {
            page = Page(number);
            loadedPage = number;
        }
        const qsizetype offset = at % pageStride;
        bytes.append(offset < page.size() ? page.at(offset) : '\0');
    }
    return bytes;
}

std::optional<uint8_t> TLunorMeter::clockField(uint32_t kind) const
{
    // All fields come from one reading of the clock; the year is sent less 2000, so 2025 goes out
    // as 25.
    const QDateTime now = Clock();
    switch (kind) {
    case 0:
        return 1; // the real-time clock is fitted
    case 1:
        return uint8_t(now.time().second());
    case 2:
        return uint8_t(now.time().minute());
    case 3:
        return uint8_t(now.time().hour());
    case 4:
        return uint8_t(now.date().day());
    case 5:
        return uint8_t(now.date().month());
    case 6:
        return uint8_t(now.date().year() - 2000);
    }
    return std::nullopt;
}

// Takes a field that makes a valid clock. Day, month and year come one at a time: a day that the
// current month lacks (31 while it is February) stands as the month's last day until a month or
// year that has it is written.
void TLunorMeter::writeClockField(uint32_t kind, uint8_t value)
{
    const QDateTime now = Clock();
    QTime time = now.time();
    int year = now.date().year();
    int month = now.date().month();
    // Starts from the day that was asked for, not the shortened one. Writing 31 in February 2025
    // sets the 28th and remembers 31; writing month 3 then gives 31 March and forgets it, while
    // month 4 gives 30 April and still remembers it.
    int day = m_wantedDay.value_or(now.date().day());
    switch (kind) {
    case 1:
        time = QTime(time.hour(), time.minute(), value);
        break;
    case 2:
        time = QTime(time.hour(), value, time.second());
        break;
    case 3:
        time = QTime(value, time.minute(), time.second());
        break;
    case 4:
        day = value;
        break;
    case 5:
        month = value;
        break;
    case 6:
        year = 2000 + value;
        break;
    default:
        return; // field 0 only confirms the clock
    }
    // Rejects before anything is stored, so a bad field changes neither the clock nor the
    // remembered day. The month has to be valid for the day count below.
    if (!time.isValid() || day < 1 || day > 31 || month < 1 || month > 12)
        return;
    const int lastDay = QDate(year, month, 1).daysInMonth();
    // Writes of the time pass through here too and keep a remembered day that still does not fit.
    m_wantedDay = day > lastDay ? std::optional<int>(day) : std::nullopt;
    m_clock.Set(QDateTime(QDate(year, month, qMin(day, lastDay)), time));
}

// The raw bytes are kept for CalibrationWrites even without an address map; a later write to the
// same index replaces them. Indexes 4 to 6 address the same three points as 1 to 3: index 5 gives
// (5 - 1) % 3 = 1, the second point, with its measured value in the last four bytes.
void TLunorMeter::calibrate(uint32_t index, const QByteArray &data)
{
    m_calibration.insert(int(index), data);
    static const char *const points[] = {"CALIBRATION_POINT_ONE", "CALIBRATION_POINT_TWO",
                                         "CALIBRATION_POINT_THREE"};
    static const char *const measured[] = {"MEASURED_POINT_ONE", "MEASURED_POINT_TWO", "MEASURED_POINT_THREE"};
    const int point = int(index - 1) % 3;
    setKey(QLatin1String(points[point]), qFromBigEndian<uint32_t>(data.constData()));
    if (index > 3)
        setKey(QLatin1String(measured[point]), qFromBigEndian<uint32_t>(data.constData() + 4));
}

QString TLunorMeter::CalibrationWrites() const
{
    QStringList writes;
    for (auto it = m_calibration.cbegin(); it != m_calibration.cend(); ++it) {
        QString text = QStringLiteral("%1=%2").arg(it.key()).arg(qFromBigEndian<int32_t>(it->constData()));
        // The stored size tells a pair from a single point, as in "2=5000 5=5000,4998".
        if (it->size() == 8)
            text += QStringLiteral(",%1").arg(qFromBigEndian<int32_t>(it->constData() + 4));
        writes << text;
    }
    return writes.join(QLatin1Char(' '));
}

// Writing 1 to ZERO_FLOW runs the meter's zero-flow adjustment: it finds its constant at once and
// clears the command.
void TLunorMeter::afterWrite(int address)
{
    // Needs the address map to know the command's address; without it a written 1 simply stays.
    const std::optional<int> command = AddressOf(QStringLiteral("ZERO_FLOW"));
    if (!command || *command != address || Parameter(address) != 1)
        return;
    setKey(QStringLiteral("ZERO_FLOW_CONSTANT"), ZeroFlowFound);
    SetParameter(address, 0);
}

// Expects a kind from 1 to 5, which selectStream ensures before it calls. Totals follow the number
// of frames, not the time passed, and the counter is kept when the stream stops or changes its
// kind, so the totals run on.
QByteArray TLunorMeter::OnlineFrame()
{
    // A thousandth of a litre is a millionth of a m3, so flow times seconds is already in counter
    // units. The division drops the fraction, and the same whole step is added for each frame.
    const int64_t step = int64_t(onlineFlow) * m_streamMs / 1000;
    const int64_t forward = forwardAtStart + m_framesStreamed * step;
    const int64_t aux = auxAtStart + m_framesStreamed * step;
    // Counted after the totals are taken, so the first frame shows the starting values.
    ++m_framesStreamed;
    int64_t total = 0; // millionths of m3
    switch (m_streamKind) {
    case 1:
        total = forward - reverseAtStart;
        break;
    case 2:
        total = aux;
        break;
    case 3:
        total = forward;
        break;
    case 4:
        total = reverseAtStart;
        break;
    }
    // The masks keep each index within its own bits. The defaults give 4 + 2 x 8 + 0 = 20.
    const uint8_t units = uint8_t((keyValue("FLOW_UNIT", 4) & 7) | (keyValue("VOLUME_UNIT", 2) & 7) << 3 |
                                  (keyValue("TEMPERATURE_UNIT", 0) & 3) << 6);
    QByteArray data = big32(uint32_t(onlineFlow));
    if (m_firmware == firmwareWithoutVersionCommand) {
        data += big32(uint32_t(total));
    } else {
        // The first net total, 1587200000 millionths, goes out as 1587200 with 3 decimals:
        // 1587.200 m3.
        data += big32(uint32_t(total / 1000));
        data += char(3);
    }
    data += big32(uint32_t(onlineTemperature));
    data += char(units);
    const uint32_t address = m_firmware >= firmwareCountingKindsFromOne ? uint32_t(m_streamKind)
                                                                        : uint32_t(m_streamKind - 1);
    return LunorFrame::Encode(m_serial, LunorFrame::Online, LunorFrame::Read, address, data);
}
