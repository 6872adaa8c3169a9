#pragma once

#include "link/MyCommunicationClass.h"

#include <QString>
#include <cstdint>
#include <optional>

struct TMeterFacts;
class TMyCommPort;

// The Lunor real-time view: flow and temperature, and a second line whose value the user picks
// among the totals and the temperature (the total kind, 1..5). On the proprietary serial link the
// meter streams records of the picked kind once it has been selected; the register links are asked
// for the kind on each read.
namespace LunorOnline {

inline constexpr int FirstKind = 1;
inline constexpr int LastKind = 5;
// After this many failed refreshes in a row the user is told once.
inline constexpr int FailuresBeforeNotice = 3;

// One record of the register links (Modbus RTU, TCP, demo), read in one request; totalKind 1..4
// picks the total of the second line, 5 the temperature view (no total).
bool ReadRegisters(TMyCommunication &link, int totalKind, TLunorOnlineValues &values);

// "Total:", "Aux:", "Flow+:", "Flow-:", "Temp:"; empty for another kind.
QString KindCaption(int kind);
// The kind after an arrow (delta +1 or -1), round from 5 to 1 and back.
int Stepped(int kind, int delta);

// What the view shows of a record.
struct TLines
{
    QString Flow;        // "12.345 m3/h"
    QString Caption;     // of the second line
    QString Second;      // "1234.567 m3" or, for kind 5, "21.5 °C"
    QString Temperature; // "21.5 °C"
};
TLines Lines(const TLunorOnlineValues &values, int kind);

} // namespace LunorOnline

// The refreshes of the real-time view on one link, with the kind shown and the failures counted.
class TLunorOnlinePoll
{
public:
    TLunorOnlinePoll(TMyCommunication &link, int firmware, uint8_t protocol, const TMeterFacts &facts);

    int Kind() const { return m_kind; }

    // The view is shown: kind 1; the stream is restarted for it.
    void Start();
    // The view is left: the stream stops.
    void Stop();
    // An arrow: the next or previous kind, streamed from now on; the failures start over.
    void Step(int delta);

    struct TTick
    {
        std::optional<TLunorOnlineValues> Values; // none: the refresh failed
        bool TellFailure = false;                 // the failures ran over FailuresBeforeNotice
    };
    TTick Tick();

private:
    bool ReadSerial(TMyCommPort &port, TLunorOnlineValues &values);
    // Asks the streaming meter for the current kind again.
    void Select();

    TMyCommunication &m_link;
    TMyCommPort *m_port = nullptr; // the link, when it is the proprietary serial one
    int m_firmware = 0;
    const TMeterFacts &m_facts;
    int m_kind = 0;
    int m_failures = 0;
};
