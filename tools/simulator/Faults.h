#pragma once

#include "WireTiming.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Ways a meter or its line can misbehave, chosen per run or switched between requests, in the spirit
// of libmodbus's test server that misbehaves on purpose at special addresses.
enum class TFaultKind
{
    Silent,      // no answer at all
    Late,        // the answer after Argument ms
    Crc,         // the answer with a wrong CRC
    NoiseBefore, // Argument noise bytes, then the answer
    NoiseAfter,  // the answer, then Argument noise bytes
    Truncate,    // the answer without its last Argument bytes
    Exception,   // an exception answer with code Argument; code 5 is followed by the answer after Delay ms
    Drop,        // the TCP connection is closed instead of answering (on a serial line: no answer)
};

struct TFaultRule
{
    TFaultKind Kind = TFaultKind::Silent;
    int Argument = 0;
    int Delay = 0;
    int Address = -1;   // only requests that touch this register; -1 for every request
    int Remaining = -1; // how many more requests it applies to; -1 for all
};

// KIND[:ARG[:ARG2]][@ADDRESS][*COUNT], for example "late:1500@1011", "exception:5:300", "crc*2",
// "noise-before:4", "truncate", "silent", "drop". Returns an empty text or what is wrong.
QString ParseFaultRule(const QString &text, TFaultRule &rule);
// The accepted forms, for --help.
QString FaultSyntaxHelp();

class TFaultSet
{
public:
    void Add(const TFaultRule &rule) { m_rules.push_back(rule); }
    void Clear() { m_rules.clear(); }
    bool IsEmpty() const { return m_rules.empty(); }
    // The first rule, in the order added, for a request on registers [address, address + count);
    // it uses up one of the rule's requests.
    std::optional<TFaultRule> Take(int address, int count);

private:
    std::vector<TFaultRule> m_rules;
};

// One write of the meter, due the given time after its request arrived.
struct TAnswerPart
{
    int64_t DelayMicroseconds = 0;
    QByteArray Bytes;
};

struct TAnswerPlan
{
    std::vector<TAnswerPart> Parts;
    bool DropConnection = false;
};

// What goes on the wire for a request whose correct answer is `answer` (empty: none, as for a
// broadcast), under the fault (none: the plain answer). With a line format, every part is delayed
// by the wire time it would take on that line.
TAnswerPlan PlanAnswer(const QByteArray &request, const QByteArray &answer,
                       const std::optional<TFaultRule> &fault, const std::optional<TLineFormat> &wire);
