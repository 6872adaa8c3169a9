#pragma once

#include "FrameObserver.h"
#include "model/MeterFacts.h"
#include "model/MeterValues.h"
#include "model/ProtocolKind.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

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

// The device link: every window talks to the meter through one of these. It carries requests and
// answers; what the meter's registers mean is the operations' business. Addresses are the 0-based
// protocol addresses (a node's register number minus 1). Results report success after the link's
// own retries; only missing operations ("Not implemented!") and a dead port ("Comunication port
// error") raise.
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
    // The bytes of datalogger block n in wire order; only the serial Modbus link reaches the
    // datalogger, the others raise "Not implemented!".
    virtual bool ReadDataloggerBlock(int blockIndex, QByteArray &bytes);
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
    // How often a request goes out before the link gives up on it: the protocol's three, unless a
    // caller that bounds its time chooses (flowctl's --retries). Lunor's writes go out once more.
    static constexpr int ProtocolAttempts = 3;
    void SetRequestAttempts(int attempts) { m_attempts = std::max(attempts, 1); }
    int RequestAttempts() const { return m_attempts; }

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
    int m_attempts = ProtocolAttempts;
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
