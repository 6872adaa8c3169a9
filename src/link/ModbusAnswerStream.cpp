#include "ModbusAnswerStream.h"

#include <algorithm>

namespace {
// A slave that asks for more time sends the real answer after this exception.
constexpr int BusyException = 5;
} // namespace

void TModbusAnswerStream::NewTransaction()
{
    m_copiesSent = 0;
    m_answersSeen = 0;
}

void TModbusAnswerStream::Start(const ModbusFrame::TRequest &request, int copies)
{
    m_request = request;
    m_copiesSent += copies;
    m_payload.clear();
    // Part of a spare answer may be here already; anything else is stale.
    if (m_spareAnswers == 0)
        m_received.clear();
}

TModbusAnswerStream::TOutcome TModbusAnswerStream::Receive(QByteArrayView bytes)
{
    m_received += bytes;
    dropSpareAnswers();
    if (m_spareAnswers > 0)
        return TOutcome::Waiting;
    while (m_received.size() >= 2) {
        const int length = ModbusFrame::AnswerLength(uint8_t(m_received[1]), m_request);
        if (length < 0) {
            // Not an answer to anything we send; nothing after it can be framed either.
            m_received.clear();
            return TOutcome::Failed;
        }
        if (m_received.size() < length)
            return TOutcome::Waiting;
        const int check =
            ModbusFrame::ParseAnswer(m_request, QByteArrayView(m_received).first(length), m_payload);
        m_received.remove(0, length);
        // The request keeps waiting for the real answer, which is still due.
        if (check == BusyException)
            continue;
        const bool good = check == 0;
        ++m_answersSeen;
        if (good || m_answersSeen >= m_copiesSent) {
            m_spareRequest = m_request;
            m_spareAnswers = good ? m_copiesSent - m_answersSeen : 0;
            return good ? TOutcome::Answered : TOutcome::Failed;
        }
    }
    return TOutcome::Waiting;
}

void TModbusAnswerStream::ReceiveIdle(QByteArrayView bytes)
{
    m_received += bytes;
    dropSpareAnswers();
    if (m_spareAnswers == 0)
        m_received.clear();
}

void TModbusAnswerStream::Abandon()
{
    m_spareRequest = m_request;
    m_spareAnswers = std::max(0, m_copiesSent - m_answersSeen);
}

void TModbusAnswerStream::Clear()
{
    m_spareAnswers = 0;
    m_received.clear();
}

void TModbusAnswerStream::dropSpareAnswers()
{
    while (m_spareAnswers > 0 && m_received.size() >= 2) {
        const int length = ModbusFrame::AnswerLength(uint8_t(m_received[1]), m_spareRequest);
        if (length < 0) {
            // Not framed like those answers: they are not coming.
            m_spareAnswers = 0;
            return;
        }
        if (m_received.size() < length)
            return;
        m_received.remove(0, length);
        --m_spareAnswers;
    }
}
