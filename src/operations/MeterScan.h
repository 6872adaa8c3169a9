#pragma once

#include "model/ToolKind.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class TScanPort;

// Finding a meter whose slave ID, baud rate or parity nobody remembers: one short read per try, the
// identification's first, with a reply window from the wire time at that line plus a floor for an
// adapter's latency instead of the session's time-out. A scan only reads.
namespace MeterScan {

// Where a meter may answer: a line (a baud code of the serial master and an index of
// DeviceList::ParityChoices; -1 for both behind a gateway, whose serial side keeps its own) and a
// slave ID, or a Lunor meter's serial number.
struct TCandidate
{
    int BaudCode = -1;
    int ParityIndex = -1;
    int32_t Address = 1;
    bool operator==(const TCandidate &) const = default;
};

enum class TKind
{
    Meter,     // a meter answered the read; Firmware and SerialNumber are its own
    Exception, // something answers at this ID, refusing the read
    Garbled    // something speaks at this line, in frames that are no answer (swapped wires, a wrong parity)
};

struct TFind
{
    TCandidate Where;
    TKind Kind = TKind::Meter;
    int Firmware = 0;
    int32_t SerialNumber = 0; // 0 when it could not be read
    int ExceptionCode = 0;
};

struct TPlan
{
    TToolKind Tool = TToolKind::Varnex;
    // The Lunor protocol: the serial number in Known is the one asked for, the bauds are swept.
    bool Lunor = false;
    // Tried first, in this order: the saved devices' settings and the last session's.
    QList<TCandidate> Known;
    // The sweep; empty behind a gateway.
    QList<int> BaudCodes;
    QList<int> ParityIndexes;
    int FirstSlave = 1;
    int LastSlave = 247;
    bool FindAll = false;
    // Added to each reply window for the latency of USB adapters (ms).
    int FloorMs = 20;
};

// The tries in order: the known settings, slave 1 on every baud and parity, then every slave of the
// range line by line; none twice.
QList<TCandidate> Order(const TPlan &plan);

// The wire time (ms) of so many bytes at the line of the candidate; 0 behind a gateway.
double WireMs(const TCandidate &candidate, int bytes);
// How long a try waits: the wire time of the request and of the answer, 3.5 characters of line
// quiet, and the floor. Behind a gateway the floor alone.
int ReplyWindowMs(const TCandidate &candidate, int requestBytes, int answerBytes, int floorMs);

struct TProgress
{
    int Done = 0;
    int Total = 0;
    TCandidate Trying;
};

struct TResult
{
    QList<TFind> Found;
    int Tries = 0;
    bool Cancelled = false;
    QString Error; // the port did not open or went away; what was found until then is kept
};

// Runs the plan on the open-able port: progress before each try, cancelled() between tries.
TResult Run(TScanPort &port, const TPlan &plan, const std::function<void(const TProgress &, const QList<TFind> &)> &progress,
            const std::function<bool()> &cancelled);

// "19200 baud, Even, 1 stopbit" or "the gateway's line".
QString LineText(const TCandidate &candidate);

} // namespace MeterScan
