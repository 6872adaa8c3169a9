#pragma once

#include "ModbusLink.h"
#include "ModbusM.h"

#include <optional>

class QEventLoop;

// The device link over Modbus RTU on a serial port. Each operation is synchronous for its caller:
// it runs the event loop while the master waits, so the windows stay alive, and tries each
// request up to three times with a 50 ms pause in between. An RTU answer carries nothing that
// tells it from the answer to another request of the same size: every byte the master takes is
// matched to the frames sent by their order (TAnswerLedger), an answer counts only when it is the
// transaction's own, and a request whose answer could be taken for one still due to an earlier
// request waits for those first (a slow meter, a gateway's delay), until the line has been quiet
// for QuietTimeouts time-outs.
class TMyModbus : public TModbusLink
{
    Q_OBJECT
public:
    static constexpr int RetryPause = 50; // ms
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
    bool ReadDataloggerBlock(int blockIndex, QByteArray &bytes) override;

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
        QEventLoop *Loop = nullptr; // none when nobody waits
    };

    ModbusFrame::TRequest request(uint8_t function, uint16_t address, uint16_t quantity,
                                  const QByteArray &writeData) const;
    bool attempt(const ModbusFrame::TRequest &request, QByteArray &answerData);
    void masterSending(const QByteArray &frame);
    void masterAnswered();
    void masterFailed();
    void inputTaken(const QByteArray &bytes);
    void finish(TTransactionState state);
    static void pause(int ms);
    // Waits until no answer due to an earlier request could pass for this one's.
    void settle(const ModbusFrame::TRequest &request);

    TModbusM m_master;
    // The attempt whose SendRequest is running takes the master's synchronous outcomes; the one
    // whose request the master runs takes the later ones. An operation started from inside a wait
    // (a window's timer) thus never steals the answer of the operation it interrupted.
    TAttempt *m_starting = nullptr;
    TAttempt *m_pending = nullptr;
    TAnswerLedger m_ledger;
    // The request whose frame the master sends next.
    ModbusFrame::TRequest m_sending;
    // A good answer of the transaction under way came with the bytes last taken.
    std::optional<QByteArray> m_answer;
    bool m_transacting = false;
};
