#pragma once

#include "ModbusFrame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <deque>
#include <optional>

// Which frame sent on a line of Modbus RTU frames (a serial port, or a TCP connection to a gateway)
// each answer belongs to. Nothing in a read's answer names its register, so answers are matched to
// frames by their order: a meter answers its frames one after the other and a gateway keeps that
// order. Every frame sent stays due until an answer fits it, or an answer fits a later one (none is
// coming for it then), or the owner writes it off once the line has been quiet too long for any
// answer to come. An answer goes to the earliest due frame it fits, so when in doubt it goes to the
// older frame: a late answer is never taken for a newer request's, at worst an answer too many is
// dropped and its request tried again.
class TAnswerLedger
{
public:
    struct TAnswer
    {
        QByteArray Frame;
        // The request of the frame it answers.
        ModbusFrame::TRequest Request;
        // It answers a frame of the transaction under way, or an earlier frame of the same request with
        // no other write since, whose answer is as good.
        bool Current = false;
        // ModbusFrame::ParseAnswer's verdict against the frame it answers: None, an exception code, or
        // Communication for a damaged answer.
        ModbusFrame::TModbusError Check = ModbusFrame::TModbusError::None;
        QByteArray Payload;
    };
    struct TReceived
    {
        QList<TAnswer> Answers;
        // Bytes that framed no answer to a due frame (noise, an answer nobody waits for any more) and
        // were dropped.
        QByteArray Dropped;
    };

    // A transaction begins: the frames sent until End are its own.
    void Begin();
    void End();
    void Sent(const ModbusFrame::TRequest &request, int copies = 1);
    // Bytes from the line, in the order they came.
    TReceived Receive(QByteArrayView bytes);

    // An answer still due to a frame of an earlier transaction could pass for an answer to the request.
    // The same request is no other, unless another write went out after it.
    bool Confusable(const ModbusFrame::TRequest &request) const;
    // Whether the request may go out: no answer that could pass for its answer is due, or the line has
    // been quiet for quietLimitMs, and then none of the answers due is waited for any more.
    bool Settled(const ModbusFrame::TRequest &request, qint64 quietLimitMs);
    qsizetype Due() const { return qsizetype(m_due.size()); }
    // Due frames whose answers would be the transaction's own.
    qsizetype DueCurrent() const;
    // Milliseconds since a frame went out or a byte came in.
    qint64 QuietMs() const;
    // No answer due is coming any more: each is forgotten, with the part of one that came.
    void WriteOff();
    // The part of an answer that came stays behind on a connection that closed.
    void DropPartial() { m_received.clear(); }

private:
    struct TDue
    {
        ModbusFrame::TRequest Request;
        quint64 Transaction = 0;
        quint64 WritesBefore = 0; // writes sent until it went out, itself included
    };

    // The answer at the start of what came, matched; false when more bytes must come first.
    bool takeAnswer(TReceived &received);
    // The answer to the due frame is as good as one to the transaction's own.
    bool current(const TDue &due) const;
    void activity();

    std::deque<TDue> m_due;
    QByteArray m_received;
    quint64 m_transaction = 0;
    quint64 m_current = 0;
    // The transaction's request, once its first frame went out.
    std::optional<ModbusFrame::TRequest> m_currentRequest;
    // Writes of different requests sent so far, and the last of them.
    quint64 m_writes = 0;
    std::optional<ModbusFrame::TRequest> m_lastWrite;
    QElapsedTimer m_lastActivity;
};
