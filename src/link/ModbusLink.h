#pragma once

#include "AnswerLedger.h"
#include "MyCommunicationClass.h"

#include <initializer_list>

// The operations that Modbus RTU on a serial line and RTU frames over TCP share: each one becomes
// one or a few register requests whose answers decode the same way whatever carried them. A
// transport only supplies Transact.
class TModbusLink : public TMyCommunication
{
    Q_OBJECT
public:
    using TMyCommunication::TMyCommunication;

    bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) override;
    bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) override;
    bool ReadText(int address, QString &text, int byteLength) override;
    bool WriteText(int address, const QString &text, int byteLength) override;
    bool ReadInteger(int address, int32_t &value) override;
    bool WriteInteger(int address, int32_t value) override;
    bool ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address) override;
    bool ReadFirmwareVersion(int &version) override;
    bool ReadClockField(int kind, int &value) override;
    bool WriteClockField(int kind, int value) override;
    bool WriteCalibrationPoint(int index, int32_t value) override;
    bool WriteCalibrationPair(int index, int32_t value, int32_t measuredValue) override;
    bool ReadCalibrationPoint(int index, int32_t &value) override;
    bool ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue) override;
    bool ReadMemoryModulePresent(bool &present) override;

protected:
    // The frame that goes out, the answers and noise that came, the requests still waited for, to
    // the frame observer.
    void ReportRequest(const ModbusFrame::TRequest &request, const QByteArray &frame) const;
    void ReportReceived(const TAnswerLedger::TReceived &received) const;
    void ReportSettling(const TAnswerLedger &ledger) const;

    // One request with the transport's own retries. On success answerData holds the answer's data:
    // the register bytes in wire order for reads, the echoed quantity for writes.
    virtual bool Transact(uint8_t function, uint16_t address, uint16_t quantity, const QByteArray &writeData,
                          QByteArray &answerData) = 0;

private:
    // A write of a password: its value, and the echo of it, are not shown.
    bool secretWrite(const ModbusFrame::TRequest &request) const;
    // Function 3; fails unless every requested register arrived.
    bool readRegisters(int address, int quantity, QByteArray &data);
    // Function 16 with the bytes of data.size() / 2 registers.
    bool writeRegisters(int address, const QByteArray &data);
    // Selects a statistics page, then reads it through the page window in pieces of the given
    // register counts, one after the other.
    bool readStatisticsPage(int page, std::initializer_list<int> pieces, QByteArray &buffer, int lastIndex);
};
