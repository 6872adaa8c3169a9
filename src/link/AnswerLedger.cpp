#include "AnswerLedger.h"

#include <algorithm>
#include <limits>

using namespace ModbusFrame;

namespace {
bool isWrite(uint8_t function)
{
    return function == 5 || function == 6 || function == 15 || function == 16;
}

// A good answer to one could pass ParseAnswer for the other.
bool answersAlike(const TRequest &a, const TRequest &b)
{
    if (a.SlaveId != b.SlaveId || a.FunctionCode != b.FunctionCode)
        return false;
    switch (a.FunctionCode) {
    case 5:
    case 6:
        return a.Offset == b.Offset && a.WriteData.left(a.RegisterDim) == b.WriteData.left(b.RegisterDim);
    case 15:
    case 16:
        return a.Offset == b.Offset && a.Quantity == b.Quantity;
    default:
        return ExpectedLength(a.FunctionCode, a.Quantity, a.RegisterDim) ==
               ExpectedLength(b.FunctionCode, b.Quantity, b.RegisterDim);
    }
}

bool sameRequest(const TRequest &a, const TRequest &b)
{
    return a.SlaveId == b.SlaveId && a.FunctionCode == b.FunctionCode && a.Offset == b.Offset &&
           a.Quantity == b.Quantity && a.RegisterDim == b.RegisterDim && a.WriteData == b.WriteData;
}
} // namespace

void TAnswerLedger::Begin()
{
    m_current = ++m_transaction;
    m_currentRequest.reset();
}

void TAnswerLedger::End()
{
    m_current = 0;
    m_currentRequest.reset();
}

void TAnswerLedger::Sent(const TRequest &request, int copies)
{
    if (m_current != 0 && !m_currentRequest)
        m_currentRequest = request;
    // A write counts once, however often it goes out: its copies and retries change nothing more.
    if (isWrite(request.FunctionCode) && !(m_lastWrite && sameRequest(*m_lastWrite, request))) {
        ++m_writes;
        m_lastWrite = request;
    }
    for (int i = 0; i < copies; ++i)
        m_due.push_back({request, m_current, m_writes});
    activity();
}

TAnswerLedger::TReceived TAnswerLedger::Receive(QByteArrayView bytes)
{
    TReceived received;
    if (bytes.isEmpty())
        return received;
    activity();
    m_received += bytes;
    while (takeAnswer(received)) {
    }
    return received;
}

bool TAnswerLedger::takeAnswer(TReceived &received)
{
    const auto dropAll = [&] {
        received.Dropped += m_received;
        m_received.clear();
        return false;
    };
    if (m_received.size() < 2)
        return false;
    const uint8_t slave = uint8_t(m_received[0]);
    const uint8_t function = uint8_t(m_received[1]);
    const bool exception = IsExceptionFunction(function);
    const auto mayBegin = [&](const TDue &due) {
        return due.Request.SlaveId == slave &&
               (due.Request.FunctionCode == function || (due.Request.FunctionCode | 0x80) == function);
    };
    const auto first = std::find_if(m_due.begin(), m_due.end(), mayBegin);
    if (first == m_due.end())
        return dropAll(); // the answer to no frame sent begins so: nothing after it can be framed either

    // A read's answer gives its own length; only a length some due frame expects is believed, so a
    // damaged byte count cannot hold the stream up.
    int length = exception ? ExceptionLength : AnswerLength(function, first->Request);
    if (!exception && function <= 4) {
        if (m_received.size() < 3)
            return false;
        length = uint8_t(m_received[2]) + 5;
        const bool expected = std::any_of(first, m_due.end(), [&](const TDue &due) {
            return mayBegin(due) &&
                   ExpectedLength(function, due.Request.Quantity, due.Request.RegisterDim) == length;
        });
        if (!expected)
            return dropAll();
    }
    if (length < 0)
        return dropAll();
    if (m_received.size() < length)
        return false;
    const QByteArrayView frame = QByteArrayView(m_received).first(length);
    // A frame that begins as an answer to a due frame and is as long, but whose CRC is wrong, is that
    // answer damaged on the line.
    const bool damaged = !CrcMatches(frame);
    const auto fits = [&](const TDue &due, TAnswer &answer) {
        answer.Check = ParseAnswer(due.Request, frame, answer.Payload);
        if (exception)
            return mayBegin(due);
        if (damaged)
            return mayBegin(due) &&
                   ExpectedLength(function, due.Request.Quantity, due.Request.RegisterDim) == length;
        return answer.Check == TModbusError::None;
    };
    for (auto due = first; due != m_due.end(); ++due) {
        TAnswer answer;
        if (!fits(*due, answer))
            continue;
        answer.Frame = frame.toByteArray();
        answer.Request = due->Request;
        answer.Current = current(*due);
        // The frames before it will not be answered any more; one whose slave asked for more time
        // still will.
        m_due.erase(m_due.begin(), answer.Check == TModbusError::SlaveNeedsTime ? due : due + 1);
        received.Answers << answer;
        m_received.remove(0, length);
        return true;
    }
    if (damaged)
        return dropAll();
    // A whole answer that fits no frame due: an answer nobody waits for any more.
    received.Dropped += frame.toByteArray();
    m_received.remove(0, length);
    return true;
}

bool TAnswerLedger::current(const TDue &due) const
{
    if (m_current == 0)
        return false;
    if (due.Transaction == m_current)
        return true;
    return m_currentRequest && sameRequest(due.Request, *m_currentRequest) && m_writes == due.WritesBefore;
}

qsizetype TAnswerLedger::DueCurrent() const
{
    return std::count_if(m_due.begin(), m_due.end(), [this](const TDue &due) { return current(due); });
}

bool TAnswerLedger::Confusable(const TRequest &request) const
{
    return std::any_of(m_due.begin(), m_due.end(), [&](const TDue &due) {
        return answersAlike(due.Request, request) &&
               (!sameRequest(due.Request, request) || m_writes > due.WritesBefore);
    });
}

bool TAnswerLedger::Settled(const TRequest &request, qint64 quietLimitMs)
{
    if (!Confusable(request))
        return true;
    if (QuietMs() < quietLimitMs)
        return false;
    WriteOff();
    return true;
}

qint64 TAnswerLedger::QuietMs() const
{
    return m_lastActivity.isValid() ? m_lastActivity.elapsed() : std::numeric_limits<qint64>::max();
}

void TAnswerLedger::WriteOff()
{
    m_due.clear();
    m_received.clear();
}

void TAnswerLedger::activity()
{
    m_lastActivity.start();
}
