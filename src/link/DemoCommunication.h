#pragma once

#include "MyCommunicationClass.h"
#include "model/IniFile.h"

#include <QRandomGenerator>
#include <QTimer>

// The link of demo mode: no meter and no port. Register values live in "DemoValues.dat" in the
// per-user data folder (section "Demo", key = 0-based address) and writes go back there at once;
// the clock is the PC's; flow and totals change every second on their own; statistics and
// datalogger records are made up.
class TDemoCommunication : public TMyCommunication
{
    Q_OBJECT
public:
    // Raises EToolError when the demo file can be neither found nor created.
    explicit TDemoCommunication(TToolKind tool, QObject *parent = nullptr);
    ~TDemoCommunication() override;

    void Configure(const TLinkConfig &config) override;
    void GetConfiguration(TLinkConfig &config) const override;
    int GetComPort() const override;
    bool Open() override;
    void Close() override;

    bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) override;
    bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) override;
    bool ReadText(int address, QString &text, int byteLength) override;
    bool WriteText(int address, const QString &text, int byteLength) override;
    bool ReadInteger(int address, int32_t &value) override;
    bool WriteInteger(int address, int32_t value) override;
    bool ReadFirmwareVersion(int &version) override;
    bool ReadClockField(int kind, int &value) override;
    bool WriteClockField(int kind, int value) override;
    bool WriteCalibrationPoint(int index, int32_t value) override;
    bool WriteCalibrationPair(int index, int32_t value, int32_t measuredValue) override;
    bool ReadCalibrationPoint(int index, int32_t &value) override;
    bool ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue) override;
    bool ReadMemoryModulePresent(bool &present) override;

    // The simulated meter makes up the values that a meter's live-value and datalogger registers
    // would give: the operations ask it instead of decoding registers.
    virtual bool ReadOnlineValues(TOnlineValues &values);
    virtual bool ReadExternalSensors(TExternalSensors &values);
    virtual bool ReadAnalogValues(TAnalogValues &values);
    virtual bool ReadDataloggerRecords(int blockIndex, TDataloggerBlock &records);
    // totalKind 1..4 selects a total, 5 the temperature view.
    virtual bool ReadLunorOnlineValues(int totalKind, TLunorOnlineValues &values);

    // One step of the simulated meter; the demo timer runs it every second.
    void SimulationTick();
    // Makes the random values repeatable.
    void SeedRandom(quint32 seed) { m_random.seed(seed); }
    const QString &FilePath() const { return m_demoFile.Path(); }

private:
    int32_t demoValue(const QString &section, int key) const;
    bool writeDemoValue(const QString &section, int key, int32_t value);
    int randomBelow(int bound) { return int(m_random.bounded(bound)); }

    IniFile m_demoFile;
    QTimer m_demoTimer;
    TLinkConfig m_config;
    QRandomGenerator m_random;
    // Thousandths of the volume unit, as the meter counts them.
    int32_t m_currentFlow = 0;
    int32_t m_totalPlus = 0;
    int32_t m_totalMinus = 0;
    int32_t m_total = 0;
    int32_t m_auxPlus = 0;
};
