#pragma once

#include "MeterClock.h"
#include "MeterRecords.h"
#include "model/ToolKind.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <modbus.h>
#include <optional>

struct TMeterSettings
{
    TToolKind Meter = TToolKind::Varnex;
    int Firmware = 0; // 0: the version the values file gives, else the meter's usual one
    QString ValuesFile;
    QString AddressMapFile;
    QStringList Passwords; // KEY=VALUE; KEY a key of the address map or a 0-based register
    QDateTime Clock;       // the meter clock at start; invalid: the PC clock
    TDataloggerFill Datalogger;
    bool MemoryModule = true; // register 1019 reads 1
};

// The register store of one Varnex, Korvel or Lunor (firmware 2xx, Modbus) meter and the meter's
// own behaviour: a clock that runs, live values that move, password registers, the statistics page
// window and the datalogger. Addresses are 0-based; a 32-bit value lies in two registers, low word
// first.
//
// A Lunor meter's online block (99..124): flow (thousandths of l/s, the nominal flow at 2015), then
// the net total, the aux counter, the forward and the reverse total, each as whole m3 and the
// millionths beyond them, the temperature (tenths of a degree), and the flow, volume and
// temperature unit indexes copied from 1499, 1501, 1503. Its clock is the single fields at
// 2083..2091 only.
class TMeterModel
{
public:
    // Raises EToolError for a file that cannot be read or a password that names no register.
    explicit TMeterModel(const TMeterSettings &settings);
    ~TMeterModel();

    // The registers libmodbus answers from.
    modbus_mapping_t *Mapping() const { return m_mapping.get(); }
    int Firmware() const { return m_firmware; }
    TToolKind Meter() const { return m_meter; }

    // Brings the registers that change on their own (clock, live values) up to date.
    void BeforeRequest();
    // The meter's reaction to a write on registers [address, address + count).
    void AfterWrite(int address, int count);

    uint32_t Value(int address) const;
    void SetValue(int address, uint32_t value);
    // A values-file entry: an integer (decimal, 0x or $ hexadecimal; 32 bits over two registers) or
    // a text (two characters per register, the first in the low byte).
    void SetEntry(int address, const QString &text);

    QDateTime Clock() const;
    void SetClock(const QDateTime &clock);
    // The bytes of a statistics page as the meter holds them now.
    QByteArray Page(int page) const;

    static constexpr int FirmwareRegister = 1011;
    static constexpr int DataloggerRegister = 9999;
    static constexpr int PageSelector = 49997;
    static constexpr int PageWindow = 49999;
    static constexpr int PageWindowRegisters = 126;
    // The zero-flow constant the meter's automatic adjustment finds.
    static constexpr uint32_t ZeroFlowFound = 32812;
    // The restart command: this value written to these two registers.
    static constexpr int RestartRegister = 4043;
    static constexpr uint32_t RestartCommand = 0x01010101;

private:
    void loadValues(const QString &path);
    void loadAddressMap(const QString &path);
    void addPassword(const QString &key, const QString &value);
    void setBytes(int address, const QByteArray &wireBytes);
    void selectPage(int page);
    void refreshClock();
    void refreshLiveValues();
    void setNominalFlow(int32_t flow);
    // Counter units (thousandths of m3, a Lunor's millionths) that have flowed since start
    // (negative: in reverse).
    int64_t flowed() const;
    void clockWrite(int address, uint32_t value);
    void zeroFlowWrite(const std::function<bool(int)> &touches);
    int packedDateAddress() const;
    int packedTimeAddress() const;
    void setDefaults();
    void setModemDefaults();

    struct MappingDeleter
    {
        void operator()(modbus_mapping_t *mapping) const { modbus_mapping_free(mapping); }
    };
    std::unique_ptr<modbus_mapping_t, MappingDeleter> m_mapping;
    TToolKind m_meter;
    int m_firmware = 0;
    TMeterClock m_clock;
    QElapsedTimer m_running;
    QHash<QString, int> m_mapRegisters;              // address-map keys (upper case) to 0-based registers
    QHash<int, std::optional<uint32_t>> m_passwords; // password register -> the right password, if known
    QHash<int, QByteArray> m_pages;                  // statistics pages given by the values file
    int32_t m_nominalFlow = 12345;                   // thousandths of m3/h (Lunor: of l/s)
    int64_t m_flowedBefore = 0;                      // counter units before the last flow change
};
