/*
 * Turns the signal-driven Modbus master into blocking transactions. Transact waits until no
 * earlier answer could be mistaken for the new one, then lets attempt send the request and run a
 * nested event loop until the master reports an end. Received bytes go through the ledger, and
 * only an answer it marks as current, with no error, lands in m_answer; the master's own verdict
 * merely ends the wait. Because events run during every wait, m_transacting turns away a second
 * transaction. SendInteger uses the same settling and sending but waits for no answer.
 */
#include "MyModbus.h"

#include "FrameText.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>

namespace {
constexpr uint8_t WriteMultipleRegisters = 16;
} // namespace

TMyModbus::TMyModbus(TToolKind tool, QObject *parent) : TModbusLink(pkModbusRtu, tool, parent), m_master(tool)
{
    connect(&m_master, &TModbusM::Sending, this, &TMyModbus::masterSending);
    connect(&m_master, &TModbusM::ResponseReady, this, &TMyModbus::masterAnswered);
    connect(&m_master, &TModbusM::Error, this, &TMyModbus::masterFailed);
    connect(&m_master, &TModbusM::InputTaken, this, &TMyModbus::inputTaken);
}

TMyModbus::~TMyModbus()
{
    Close();
}

void TMyModbus::Configure(const TLinkConfig &config)
{
    m_master.SetComPort(uint8_t(config.ComPort));
    m_master.Request.SlaveId = uint8_t(config.DeviceAddress);
    m_master.SetComPortSpeed(TComPortBaudRate(config.Speed));
    m_master.SetComPortDataBits(TComPortDataBits(config.DataBits));
    m_master.SetComPortStopBits(TComPortStopBits(config.StopBits));
    m_master.SetComPortParity(TComPortParity(config.Parity));
    m_master.SetComPortRtsControl(TComPortRtsControl(config.RtsControl));
    m_master.SetEnableDTROnOpen(config.EnableDTR);
    // A longer time-out than the master can hold is its longest, not a wrapped short one.
    m_master.SetTimeout(uint16_t(std::clamp(config.Timeout, 0, 0xFFFF)));
}

void TMyModbus::GetConfiguration(TLinkConfig &config) const
{
    config.ComPort = m_master.ComPort();
    config.DeviceAddress = m_master.Request.SlaveId;
    config.Speed = m_master.ComPortSpeed();
    config.DataBits = m_master.ComPortDataBits();
    config.StopBits = m_master.ComPortStopBits();
    config.Parity = m_master.ComPortParity();
    config.RtsControl = m_master.ComPortRtsControl();
    config.EnableDTR = m_master.EnableDTROnOpen();
    config.Timeout = m_master.Timeout();
}

int TMyModbus::GetComPort() const
{
    return m_master.ComPort();
}

bool TMyModbus::Open()
{
    // Taken before OpenPort, which would hide the difference: opening a port that is already open
    // must leave the ledger's outstanding requests in place.
    const bool wasOpen = m_master.IsPortOpen();
    const bool open = m_master.OpenPort();
    // Nothing sent on the port before it was opened anew answers on it.
    if (open && !wasOpen)
        m_ledger.WriteOff();
    return open;
}

QString TMyModbus::OpenFailure() const
{
    return m_master.OpenFailure();
}

void TMyModbus::Close()
{
    m_master.ClosePort();
}

ModbusFrame::TRequest TMyModbus::request(uint8_t function, uint16_t address, uint16_t quantity,
                                         const QByteArray &writeData) const
{
    ModbusFrame::TRequest r;
    // Sending assigns the whole of m_master.Request, so the slave address that Configure stored
    // there has to be carried into each new request.
    r.SlaveId = m_master.Request.SlaveId;
    r.FunctionCode = function;
    r.Offset = address;
    r.Quantity = quantity;
    r.WriteData = writeData;
    return r;
}

bool TMyModbus::Transact(uint8_t function, uint16_t address, uint16_t quantity, const QByteArray &writeData,
                         QByteArray &answerData)
{
    // A timer handler that runs inside the wait must not take over the transaction under way.
    if (m_transacting)
        return false;
    const QScopedValueRollback transacting(m_transacting, true);
    const ModbusFrame::TRequest r = request(function, address, quantity, writeData);
    settle(r);
    m_ledger.Begin();
    // Emptied only after settling, since input taken there also ends up in inputTaken. A leftover
    // value would make attempt succeed without sending anything.
    m_answer.reset();
    bool ok = false;
    const int attempts = RequestAttempts();
    // The stop check comes before the first attempt too, so a stop already requested sends
    // nothing. With three attempts there are at most two pauses.
    for (int i = 0; i < attempts && !ok && !StopRequested(); ++i) {
        if (i > 0) {
            pause(RetryPause);
            Report([i, attempts] {
                return FrameText::Event(QStringLiteral("attempt %1 of %2").arg(i + 1).arg(attempts));
            });
        }
        ok = attempt(r, answerData);
    }
    m_ledger.End();
    return ok;
}

void TMyModbus::settle(const ModbusFrame::TRequest &r)
{
    const qint64 quietLimit = qint64(QuietTimeouts) * m_master.Timeout();
    // A line that never falls quiet cannot hold the request: the matching keeps its answer apart.
    const QDeadlineTimer limit(quietLimit);
    if (m_ledger.Confusable(r))
        ReportSettling(m_ledger);
    // The deadline is fixed at the start, so a time-out of 1000 ms bounds the settling to about 6
    // s even if bytes keep arriving. A closed port or a stop request ends it sooner. The pause
    // lets events run, and TakeInput then passes on what has come in.
    while (m_master.IsPortOpen() && !m_ledger.Settled(r, quietLimit) && !limit.hasExpired() &&
           !StopRequested()) {
        pause(SettleStep);
        m_master.TakeInput();
    }
}

bool TMyModbus::attempt(const ModbusFrame::TRequest &r, QByteArray &answerData)
{
    // The answer to an earlier attempt may have come meanwhile: any of them is as good as the next.
    m_master.TakeInput();
    if (!m_answer) {
        TAttempt current;
        QEventLoop loop;
        current.Loop = &loop;
        m_master.Request = r;
        m_sending = r;
        {
            // The master may report a failure from inside SendRequest, before the loop runs.
            // m_starting lets finish record it in this attempt. Quitting a loop that is not yet
            // running has no effect, so the state is tested before exec; otherwise the wait might
            // never end.
            const QScopedValueRollback starting(m_starting, &current);
            m_master.SendRequest();
        }
        if (current.State == tsWaiting) {
            m_pending = &current;
            loop.exec();
            // finish normally clears this. If the loop ended any other way, the pointer must still
            // go, as current lives on this stack frame.
            if (m_pending == &current)
                m_pending = nullptr;
        }
    }
    // The master takes any answer that fits its request; only the transaction's own counts.
    if (!m_answer)
        return false;
    answerData = *m_answer;
    m_answer.reset();
    return true;
}

void TMyModbus::masterSending(const QByteArray &frame)
{
    // Relies on m_sending having been set just before SendRequest; the ledger must know of the
    // request before its answer arrives.
    m_ledger.Sent(m_sending);
    ReportRequest(m_sending, frame);
}

void TMyModbus::inputTaken(const QByteArray &bytes)
{
    const TAnswerLedger::TReceived received = m_ledger.Receive(bytes);
    ReportReceived(received);
    for (const TAnswerLedger::TAnswer &answer : received.Answers) {
        // An answer with an error is not kept, so the attempt fails and Transact may try again.
        if (answer.Current && answer.Check == ModbusFrame::TModbusError::None)
            m_answer = answer.Payload;
    }
}

void TMyModbus::masterAnswered()
{
    finish(tsAnswered);
}

void TMyModbus::masterFailed()
{
    if (m_master.LastError() == ModbusFrame::TModbusError::Timeout)
        Report([this] {
            return FrameText::Event(QStringLiteral("no answer within %1 ms").arg(m_master.Timeout()));
        });
    // The slave needs more time: the master keeps the request and waits for the real answer.
    if (m_master.LastError() != ModbusFrame::TModbusError::SlaveNeedsTime)
        finish(tsFailed);
}

void TMyModbus::finish(TTransactionState state)
{
    // An attempt still inside SendRequest comes first, then the one waiting in its loop. With
    // neither, the signal belongs to a SendInteger that has already returned and is dropped.
    TAttempt *a = m_starting ? m_starting : m_pending;
    if (!a)
        return;
    a->State = state;
    // Cleared at once, so a further signal cannot change the outcome of an attempt already
    // finished.
    if (a == m_pending)
        m_pending = nullptr;
    if (a->Loop)
        a->Loop->quit();
}

void TMyModbus::pause(int ms)
{
    // Timers and other handlers keep running during the pause, so they may call back into this
    // link.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool TMyModbus::SendInteger(int address, int32_t value)
{
    QByteArray data(4, '\0');
    EncodeInt32(value, reinterpret_cast<uint8_t *>(data.data()));
    if (m_transacting)
        return false;
    const ModbusFrame::TRequest r = request(WriteMultipleRegisters, uint16_t(address), 2, data);
    settle(r);
    m_master.Request = r;
    m_sending = r;
    // Only a refusal to start belongs to this call; the answer, if any, goes to nobody.
    TAttempt sending;
    const QScopedValueRollback starting(m_starting, &sending);
    m_master.SendRequest();
    // Still waiting means the master accepted the request; it does not mean that the meter carried
    // out the write. There is no second attempt.
    return sending.State == tsWaiting;
}

bool TMyModbus::ReadDataloggerBlock(int blockIndex, QByteArray &bytes)
{
    // Passed on as ReadBlock's uint8_t byteCount, so a block may have at most 127 registers (254
    // bytes); 128 would make 256, which wraps to 0.
    constexpr int blockBytes = TMeterFacts::DataloggerBlockRegisters * 2;
    return ReadBlock(bytes, blockBytes - 1, blockBytes, uint16_t(Facts.DataloggerBlockAddress(blockIndex))) &&
           bytes.size() == blockBytes;
}
