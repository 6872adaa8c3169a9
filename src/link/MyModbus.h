#pragma once

#include "ModbusLink.h"
#include "ModbusM.h"

class QEventLoop;

// The device link over Modbus RTU on a serial port. Each operation is synchronous for its caller:
// it runs the event loop while the master waits, so the windows stay alive, and tries each
// request up to three times with a 50 ms pause in between. An RTU answer carries nothing that
// tells it from the answer to another request of the same size, so after requests went
// unanswered the next transaction first waits for their answers (a slow meter, a gateway's
// delay) and drops them: until they have come, or the line has been quiet for two time-outs, or
// SettleLimit time-outs have passed.
class TMyModbus : public TModbusLink
{
    Q_OBJECT
public:
    static constexpr int Attempts = 3;
    static constexpr int RetryPause = 50; // ms
    static constexpr int SettleLimit = 4; // time-outs
    static constexpr int SettleStep = 10; // ms between looks at the line while settling

    explicit TMyModbus(TToolKind tool, QObject *parent = nullptr);
    ~TMyModbus() override;

    // HostAddress and HostPort are not used.
    void Configure(const TLinkConfig &config) override;
    void GetConfiguration(TLinkConfig &config) const override;
    int GetComPort() const override;
    bool Open() override;
    QString OpenFailure() const override;
    void Close() override;

    // Starts the write and returns without waiting for its answer (the restart command: the meter
    // may never answer). True when the request went out.
    bool SendInteger(int address, int32_t value) override;
    // Ten records of the meter's datalogger; floatValues: the Korvel totals are IEEE singles.
    bool ReadDataloggerBlock(int blockIndex, TDataloggerBlock &records, bool floatValues = false) override;

    TModbusM &Master() { return m_master; }

protected:
    bool Transact(uint8_t function, uint16_t address, uint16_t quantity, const QByteArray &writeData,
                  QByteArray &answerData) override;

private:
    enum TTransactionState : uint8_t
    {
        tsWaiting,
        tsAnswered,
        tsFailed
    };
    struct TAttempt
    {
        TTransactionState State = tsWaiting;
        QByteArray Answer;
        QEventLoop *Loop = nullptr; // none when nobody waits
    };

    ModbusFrame::TRequest request(uint8_t function, uint16_t address, uint16_t quantity,
                                  const QByteArray &writeData) const;
    bool attempt(const ModbusFrame::TRequest &request, QByteArray &answerData);
    void masterAnswered();
    void masterFailed();
    void finish(TTransactionState state);
    static void pause(int ms);
    void settle();

    TModbusM m_master;
    // The attempt whose SendRequest is running takes the master's synchronous outcomes; the one
    // whose request the master runs takes the later ones. An operation started from inside a wait
    // (a window's timer) thus never steals the answer of the operation it interrupted.
    TAttempt *m_starting = nullptr;
    TAttempt *m_pending = nullptr;
    // Requests sent and not answered: their answers may still come.
    int m_unanswered = 0;
};
