#pragma once

#include "WireTiming.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <random>
#include <vector>

// Ways a meter or its line can misbehave, chosen per run or switched between requests, in the spirit
// of libmodbus's test server that misbehaves on purpose at special addresses.
enum class TFaultKind
{
    Silent,      // no answer at all
    Late,        // the answer after Argument ms
    Slow,        // the answer Argument ms after the one before it went out: one request at a time
    Crc,         // the answer with a wrong CRC
    NoiseBefore, // Argument noise bytes, then the answer
    NoiseAfter,  // the answer, then Argument noise bytes
    Truncate,    // the answer without its last Argument bytes
    Exception,   // an exception answer with code Argument; code 5 is followed by the answer after Delay ms
    Drop,        // the TCP connection is closed instead of answering (on a serial line: no answer)
    OtherId,     // the answer as another device sends it: address Argument, or the own one + 1 when -1
};

struct TFaultRule
{
    TFaultKind Kind = TFaultKind::Silent;
    int Argument = 0;
    int Delay = 0;
    int Address = -1;   // only requests that touch this register; -1 for every request
    int Command = -1;   // only requests of this function or command; -1 for every request
    int Remaining = -1; // how many more requests it applies to; -1 for all
};

// KIND[:ARG[:ARG2]][@ADDRESS][#COMMAND][*COUNT], for example "late:1500@1011", "exception:5:300",
// "crc*2", "noise-before:4", "truncate", "silent", "drop", "wrong-id", "silent#9*3". Returns an
// empty text or what is wrong.
QString ParseFaultRule(const QString &text, TFaultRule &rule);
// The accepted forms, for --help.
QString FaultSyntaxHelp();

class TFaultSet
{
public:
    void Add(const TFaultRule &rule) { m_rules.push_back(rule); }
    void Clear() { m_rules.clear(); }
    bool IsEmpty() const { return m_rules.empty(); }
    // The first rule, in the order added, for a request of the function or command on addresses
    // [address, address + count); it uses up one of the rule's requests. A frame the meter sends
    // unasked (streamed) meets only the rules that name its command.
    std::optional<TFaultRule> Take(int address, int count, int command, bool streamed = false);

private:
    std::vector<TFaultRule> m_rules;
};

// The dice of the random faults: one generator for every random choice of a run, so that a seed
// repeats the run.
class TChance
{
public:
    void Seed(uint32_t seed) { m_generator.seed(seed); }
    // True for the given share (0..100 %) of the calls.
    bool Hit(double percent);
    // One of 0..count-1, each as likely.
    size_t Pick(size_t count);

private:
    std::mt19937 m_generator{std::random_device{}()};
};

// A share of the answers meets one of a list of faults, picked at random: long operations meet
// whatever a bad line does, at places no test chose.
class TRandomFaults
{
public:
    void SetRate(double percent, std::vector<TFaultRule> kinds);
    // A fault for the next answer, or none; counts the faults handed out.
    std::optional<TFaultRule> Draw(TChance &chance);
    int Drawn() const { return m_drawn; }

private:
    double m_percent = 0;
    std::vector<TFaultRule> m_kinds;
    int m_drawn = 0;
};

// PERCENT[:KIND,KIND,...]: a share from 0 to 100 (fractions allowed) and fault rules without
// @ADDRESS, #COMMAND or *COUNT; without KINDS, kinds stays empty (the protocol's own list).
// Returns an empty text or what is wrong.
QString ParseFaultRate(const QString &text, double &percent, std::vector<TFaultRule> &kinds);
// What a Modbus meter or a Lunor meter of the proprietary protocol meets at random by default.
std::vector<TFaultRule> DefaultRandomFaults(bool lunor);
QString FaultRateSyntaxHelp();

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
    // The delays count from when the answer before it went out, not from the request.
    bool Queued = false;
};

// The answers a fault puts in place of the right one, in the form of one protocol.
class TFaultFrames
{
public:
    virtual ~TFaultFrames() = default;
    // An exception answer with the code; empty where the protocol has no exceptions.
    virtual QByteArray Exception(const QByteArray &request, int code) const = 0;
    // The answer as the device with the address id (-1: the answering one's + 1) would send it.
    virtual QByteArray FromOtherDevice(const QByteArray &answer, int id) const = 0;
};

// Modbus RTU: exception frames, and answers from another slave address.
class TModbusFaultFrames : public TFaultFrames
{
public:
    QByteArray Exception(const QByteArray &request, int code) const override;
    QByteArray FromOtherDevice(const QByteArray &answer, int id) const override;
};

// What goes on the wire for a request whose correct answer is `answer` (empty: none, as for a
// broadcast; a frame the meter streams unasked comes with an empty request), under the fault (none: the plain answer). With a line format, every part is delayed
// by the wire time it would take on that line.
TAnswerPlan PlanAnswer(const QByteArray &request, const QByteArray &answer,
                       const std::optional<TFaultRule> &fault, const std::optional<TLineFormat> &wire,
                       const TFaultFrames &frames);
