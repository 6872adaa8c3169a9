#pragma once

#include "LunorProtocol.h"
#include "MeterClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct TLunorSettings
{
    int Firmware = 106;
    uint32_t SerialNumber = 1234567;
    QString ValuesFile;
    QString AddressMapFile; // Values105.dat / Values106.dat: names the keys
    QStringList Passwords;  // KEY=VALUE, kept as the key's value
    QDateTime Clock;        // the meter clock at start; invalid: the PC clock
    bool MemoryModule = true;
    int StreamMs = 500; // period of the online frames
};

// A Lunor meter of the proprietary protocol (firmware 105, 106, 107): its parameters by byte
// address, its clock, calibration, statistics memory and online stream, and how it answers each
// request. Answers follow the request's command, direction and address; a request that this meter
// does not take (a wrong shape, an unknown kind, command 11 on firmware 105) gets no answer.
//
// Parameters: byte address = position of the key in the address map x 4. Defaults: UNIT_NO (0) the
// serial number, PASSWORD_USER .. PASSWORD_AUTHORIZE (4 .. 16) 1111, 2222, 3333, 4444,
// FIRMWARE_VERSION (140) the firmware; with an address map also FLOW_UNIT 4 (l/s), VOLUME_UNIT 2
// (m3), TEMPERATURE_UNIT 0, FLOW_RANGE 6944, DIAMETER 50, the calibration points 1000, 5000, 10000
// and their measured values 1003, 4998, 10007. Any other address reads 0 until written.
//
// Online stream (command 9, kind 1..5; kind 0 stops it): every frame carries, big-endian, the flow
// 6531 (thousandths of l/s), the total of the kind, the temperature 215 (tenths of a degree) and
// the unit byte FLOW_UNIT | VOLUME_UNIT << 3 | TEMPERATURE_UNIT << 6; firmware 105 sends 13 bytes
// (flow, total in millionths of m3, temperature, units), the others 14 (flow, total in thousandths
// of m3, the total's decimals 3, temperature, units). Totals in millionths of m3 after n frames
// streamed since start: forward 1601500000 + n s, reverse 14300000, aux 120300000 + n s, with s =
// 6531 x stream period in ms / 1000 (3265 at 500 ms); kind 1 the net total (forward - reverse),
// 2 aux, 3 forward, 4 reverse, 5 0 (temperature view). The frames' address field is the kind on
// firmware 107 and the kind - 1 on 105 and 106.
class TLunorMeter
{
public:
    // Raises EToolError for a file that cannot be read or an entry that names no parameter.
    explicit TLunorMeter(const TLunorSettings &settings);

    int Firmware() const { return m_firmware; }
    uint32_t SerialNumber() const { return m_serial; }

    // The answer frame to a request for this meter; empty for none.
    QByteArray Answer(const TLunorRequest &request);

    // The kind the meter streams online frames for; 0 while it streams none.
    int StreamKind() const { return m_streamKind; }
    int StreamMs() const { return m_streamMs; }
    // The next online frame of the stream.
    QByteArray OnlineFrame();

    // A parameter's byte address from a key of the address map or a decimal byte address; nothing
    // for neither.
    std::optional<int> AddressOf(const QString &keyOrAddress) const;
    uint32_t Parameter(int address) const { return m_parameters.value(address, 0); }
    void SetParameter(int address, uint32_t value);

    QDateTime Clock() const { return m_clock.Now(); }
    void SetClock(const QDateTime &clock) { m_clock.Set(clock); }

    // The bytes of a statistics page as the meter holds them now.
    QByteArray Page(int page) const;
    // The calibration writes (command 7) so far, the last of each index: "INDEX=VALUE" for a point
    // (1..3), "INDEX=VALUE,MEASURED" for a pair (4..6), in index order, blank-separated.
    QString CalibrationWrites() const;

    // The zero-flow constant the meter's automatic adjustment finds.
    static constexpr uint32_t ZeroFlowFound = 32812;

private:
    QByteArray answerData(const TLunorRequest &request);
    QByteArray selectStream(const TLunorRequest &request);
    QByteArray readBlock(uint32_t address, int count) const;
    std::optional<uint8_t> clockField(uint32_t kind) const;
    void writeClockField(uint32_t kind, uint8_t value);
    void calibrate(uint32_t index, const QByteArray &data);
    void afterWrite(int address);
    void setKey(const QString &key, uint32_t value);
    uint32_t keyValue(const char *key, uint32_t fallback) const;
    void loadAddressMap(const QString &path);
    void loadValues(const QString &path);
    void setEntry(const QString &keyOrAddress, const QString &value, const QString &origin);

    int m_firmware;
    uint32_t m_serial;
    bool m_memoryModule;
    int m_streamMs;
    TMeterClock m_clock;
    std::optional<int> m_wantedDay; // a day written that the month does not have (yet)
    QHash<QString, int> m_keys;      // address map keys (upper case) to byte addresses
    QHash<int, uint32_t> m_parameters;
    QHash<int, QByteArray> m_pages; // statistics pages given by the values file
    QMap<int, QByteArray> m_calibration;
    int m_streamKind = 0;
    int64_t m_framesStreamed = 0;
};
