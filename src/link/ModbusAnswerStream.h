#pragma once

#include "ModbusFrame.h"

#include <QByteArray>

// Answers to RTU frames sent over a TCP byte stream, framed by the function code's answer length.
// After failures a request goes out in several copies, and each copy may draw an answer: the first
// good one is the result at once, and the answers still due to the other copies are framed and
// dropped when they come, so that none of them is taken for the next request's answer.
class TModbusAnswerStream
{
public:
    enum class TOutcome
    {
        Waiting,  // no answer complete yet
        Answered, // a good answer to the request; Payload holds its data
        Failed    // every frame drew a bad answer, or bytes came that frame no answer
    };

    // A transaction begins: frames of its failed attempts may still draw their answers, late, so
    // they are counted with the frames of its later attempts and none is taken for the next
    // request's answer.
    void NewTransaction();
    // The request went out in copies; bytes already here are kept only while spare answers of the
    // last request are due.
    void Start(const ModbusFrame::TRequest &request, int copies);
    // Bytes that arrived while the request waits.
    TOutcome Receive(QByteArrayView bytes);
    // Bytes that arrived outside a request: the spare answers of the last one, or late answers to
    // an earlier one.
    void ReceiveIdle(QByteArrayView bytes);
    // The transaction failed: answers still due to its frames are dropped when they come, while
    // the caller waits for them before its next request, and after it if they keep it waiting.
    void Abandon();
    // Answers still due to frames of an earlier request.
    int SpareAnswers() const { return m_spareAnswers; }
    // A new connection brings no answers to frames sent on the old one.
    void Clear();

    const QByteArray &Payload() const { return m_payload; }

private:
    void dropSpareAnswers();

    ModbusFrame::TRequest m_request;
    int m_copiesSent = 0;
    int m_answersSeen = 0;
    QByteArray m_received;
    // Answers still due to the other copies of the last answered frame.
    ModbusFrame::TRequest m_spareRequest;
    int m_spareAnswers = 0;
    QByteArray m_payload;
};
