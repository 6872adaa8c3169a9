#pragma once

#include <QString>
#include <cstdint>

// What went over a line, one line per frame or event, for the communication log and traces. A
// password written to or read from the meter is masked ("**" for each of its bytes and its check
// bytes) before any observer sees the line.
struct TFrameLine
{
    enum TKind : uint8_t
    {
        Sent,
        Received,
        Event // a time-out, a retry, a late answer dropped, a connection made or lost
    };
    qint64 Time = 0; // ms since the epoch
    TKind Kind = Event;
    QString Bytes;   // hex, two digits a byte
    QString Meaning; // what the bytes say, or the event
};

// Who watches the lines of every link: the communication log window, a trace file. Nobody by default,
// and then the links decode nothing.
class TFrameObserver
{
public:
    virtual ~TFrameObserver() = default;
    virtual void Frame(const TFrameLine &line) = 0;

    // Installs the observer of every link (nullptr: none); returns the one before.
    static TFrameObserver *Install(TFrameObserver *observer);
    static TFrameObserver *Current();
};

// "12:34:56.789  >  01 03 03 f3 00 02 35 3c  slave 1, read 2 registers at 1011": the time, the
// direction (">" sent, "<" received, "*" an event), the bytes and their meaning.
QString FrameLineText(const TFrameLine &line);
