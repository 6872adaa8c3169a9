#pragma once

#include "FrameObserver.h"
#include "model/MeterFacts.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// Protocol codes chosen in the start dialog.
enum TProtocolKind : uint8_t
{
    pkLunorSerial = 0,
    pkModbusRtu = 1,
    pkModbusTcp = 2,
    pkDemo = 3
};

// The connection settings handed to Configure, in the order the start-up loop passes them.
// Speed, DataBits, StopBits, Parity and RtsControl are ordinals of the serial master's
// enumerations (TComPortBaudRate, ...).
struct TLinkConfig
{
    int ComPort = 0;
    int DeviceAddress = 0;
    uint8_t Speed = 6;      // br9600
    uint8_t DataBits = 3;   // db8BITS
    uint8_t StopBits = 0;   // sb1BITS
    uint8_t Parity = 0;     // ptNONE
    uint8_t RtsControl = 0; // rcRTSEnable
    bool EnableDTR = false;
    int Timeout = 1000; // ms
    QString HostAddress;
    int HostPort = 0;
};

// Varnex and Korvel fill different subsets: Korvel has no Temperature.
struct TOnlineValues
{
    double Flow = 0;
    double Total = 0;
    double AuxPlus = 0;
    double TotalPlus = 0;
    double TotalMinus = 0;
    double Temperature = 0;
    int32_t ErrorWord = 0;
};

struct TExternalSensors
{
    double Temperature = 0;
    double Pressure = 0;
};

struct TAnalogValues
{
    int32_t A1 = 0;
    int32_t A2 = 0;
    int32_t A3 = 0;
    int32_t A = 0;
};

// One datalogger record. Meters that count totals in thousandths (Varnex, and Korvel firmware up to
// 1026) deliver the 32-bit counters in TotalPlusRaw/TotalMinusRaw and TotalPlus/TotalMinus =
// raw / 1000; Korvel meters with IEEE totals deliver final units only.
struct TDataloggerRecord
{
    uint32_t TotalPlusRaw = 0;
    uint32_t TotalMinusRaw = 0;
    double TotalPlus = 0;
    double TotalMinus = 0;
    uint16_t ErrorWord = 0;
    uint32_t Date = 0xFFFFFFFF; // packed BCD; all ones marks an empty slot
    uint32_t Time = 0;
};
using TDataloggerBlock = std::array<TDataloggerRecord, 10>;

struct TLunorOnlineValues
{
    int32_t Flow = 0;
    int32_t Temperature = 0;
    uint8_t FlowUnit = 0;
    double Total = 0;
    uint8_t TotalUnit = 0;
    uint8_t TotalDecimals = 3;
    uint8_t FlowDecimals = 3;
    uint8_t TemperatureDecimals = 1;
    uint8_t TemperatureUnit = 0;
};

// The device link: every window talks to the meter through one of these. Addresses are the
// 0-based protocol addresses (a node's register number minus 1). Results report success after the
// link's own retries; only missing operations ("Not implemented!") and a dead port
// ("Comunication port error") raise.
class TMyCommunication : public QObject
{
    Q_OBJECT
public:
    // A request that drew no answer may still draw one, late. Before a request whose answer could be
    // taken for such a one goes out, the link waits for it; an answer that has not come when the line
    // has been quiet this many time-outs is not waited for any more.
    static constexpr int QuietTimeouts = 6;

    TMyCommunication(uint8_t protocolKind, TToolKind tool, QObject *parent = nullptr);
    ~TMyCommunication() override;

    const uint8_t ProtocolKind;
    const TToolKind Tool;
    // The meter's registers and rules by firmware.
    const TMeterFacts &Facts;

    virtual void Configure(const TLinkConfig &config) = 0;
    // Fills what the link knows; other fields stay as the caller set them.
    virtual void GetConfiguration(TLinkConfig &config) const = 0;
    virtual int GetComPort() const = 0;
    virtual bool Open() = 0;
    // Why the last Open failed, for the user, where the link knows more than that it failed.
    virtual QString OpenFailure() const { return {}; }
    virtual void Close() = 0;

    // Lunor statistics pages; lastIndex is the last buffer byte wanted (buffer is resized to it).
    virtual bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) = 0;
    virtual bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) = 0;
    virtual bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) = 0;
    virtual bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) = 0;

    // Texts are bytes on the wire, one character per byte (Latin-1 both ways).
    virtual bool ReadText(int address, QString &text, int byteLength) = 0;
    virtual bool WriteText(int address, const QString &text, int byteLength) = 0;
    virtual bool ReadInteger(int address, int32_t &value) = 0;
    virtual bool WriteInteger(int address, int32_t value) = 0;
    virtual bool ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address);
    virtual bool SendInteger(int address, int32_t value);
    virtual bool ReadFirmwareVersion(int &version) = 0;
    // Kind: 0 clock present, 1 seconds, 2 minutes, 3 hours, 4 day, 5 month, 6 year - 2000.
    virtual bool ReadClockField(int kind, int &value) = 0;
    virtual bool WriteClockField(int kind, int value) = 0;
    virtual bool ReadParameter(int address, int32_t &value);
    virtual bool WriteParameter(int address, int32_t value);
    virtual bool ReadTime(uint32_t &value);
    virtual bool WriteTime(uint32_t value);
    virtual bool ReadDate(uint32_t &value);
    virtual bool WriteDate(uint32_t value);
    virtual bool RestartDevice();
    virtual bool ReadSensorUnitNumber(int32_t &value);
    virtual bool WriteSensorUnitNumber(int32_t value);
    // floatValues: Korvel firmware above 1026 sends its totals as IEEE singles.
    virtual bool ReadOnlineValues(TOnlineValues &values, bool floatValues = false);
    virtual bool ReadExternalSensors(TExternalSensors &values);
    virtual bool ReadAnalogValues(TAnalogValues &values);
    virtual bool ReadDataloggerBlock(int blockIndex, TDataloggerBlock &records, bool floatValues = false);
    virtual bool WriteCalibrationPoint(int index, int32_t value) = 0;
    virtual bool WriteCalibrationPair(int index, int32_t value, int32_t measuredValue) = 0;
    virtual bool ReadCalibrationPoint(int index, int32_t &value) = 0;
    virtual bool ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue) = 0;
    virtual bool ReadMemoryModulePresent(bool &present) = 0;
    virtual void CancelTransaction();
    // Asked before each attempt of every link's exchanges: while it says true, exchanges fail at once
    // (a connection the user cancelled, a console program's Ctrl-C: each ends within one exchange).
    static void SetStopCheck(std::function<bool()> stopRequested);
    // The protocol addresses that hold passwords: their values never show in a frame reported.
    void SetSecretAddresses(QSet<int> addresses) { m_secrets = std::move(addresses); }
    // Lunor tool only; totalKind 1..4 selects a total, 5 the temperature view.
    virtual bool ReadLunorOnlineValues(int totalKind, TLunorOnlineValues &values);

protected:
    [[noreturn]] static void NotImplemented();
    static bool StopRequested();
    // Whether a value of count addresses from address is a password.
    bool Secret(int address, int count = 1) const;
    // Hands the line that make() gives to the frame observer; nothing is made while nobody watches.
    template <class TMake> static void Report(TMake make)
    {
        if (TFrameObserver *observer = TFrameObserver::Current())
            observer->Frame(make());
    }

private:
    QSet<int> m_secrets;
};

// The 32-bit register order: low word first, each word high byte first.
int32_t DecodeInt32(const uint8_t *bytes);
void EncodeInt32(int32_t value, uint8_t *bytes);
// Two characters per register, first in the low byte; stops at the first zero byte.
QString DecodeText(const QByteArray &registers);
QByteArray EncodeText(const QString &text, int byteLength);
// GetConfiguration of a link without a network peer: the stored settings, the host fields left as
// the caller set them.
void FillSerialConfiguration(const TLinkConfig &stored, TLinkConfig &config);
