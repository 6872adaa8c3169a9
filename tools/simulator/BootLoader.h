#pragma once

#include "Faults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// Ways the boot loader can misbehave, asked for by a test.
enum class TBootFaultKind
{
    Nak,      // refuses block Block Count times before it takes it
    Cancel,   // answers block Block with CAN and gives up
    Silent,   // answers nothing from block Block on
    NoStart,  // never asks for a transfer
    LateStart, // asks for the transfer only DelayMs after the restart
    // Only at random (TBootFaultRate):
    BadAck, // keeps the block, but its ACK arrives garbled
    Lost    // the block never arrives: no answer, nothing kept
};

struct TBootFault
{
    TBootFaultKind Kind = TBootFaultKind::Nak;
    int Block = 1; // counted from 1 over the whole transfer
    int Count = 1;
    int DelayMs = 0;
};

// "nak:BLOCK[:TIMES]", "can:BLOCK", "silent:BLOCK", "no-c", "late-c:MS". Returns an empty text or
// what is wrong.
QString ParseBootFault(const QString &text, TBootFault &fault);
QString BootFaultSyntaxHelp();

// A share of the blocks meets one of the kinds (Nak, BadAck, Lost), picked at random.
struct TBootFaultRate
{
    double Percent = 0;
    std::vector<TBootFaultKind> Kinds;
};

// PERCENT[:KIND,KIND,...] with KIND nak, bad-ack or lost; by default nak and bad-ack. Returns an
// empty text or what is wrong.
QString ParseBootFaultRate(const QString &text, TBootFaultRate &rate);
QString BootFaultRateSyntaxHelp();

// Writes an image the boot loader received to a file, whole or not at all.
bool StoreImage(const QString &path, const QByteArray &image);

// The Korvel meter's boot loader as it runs after the restart command: an XMODEM-CRC receiver that
// asks for a transfer with 'C' at intervals, takes 128-byte blocks, acknowledges a repeated block
// without keeping it twice, and ends with EOT. Without a first block within the start window it
// gives up, and the meter runs its old firmware again. Time is handed in, so it runs in the
// simulator's own poll loop.
class TBootLoader
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds FirstRequest{50};
    static constexpr std::chrono::milliseconds RequestInterval{500};

    TBootLoader(std::vector<TBootFault> faults, std::chrono::milliseconds startWindow, Clock::time_point now,
                TBootFaultRate rate = {}, TChance *chance = nullptr);

    // Bytes from the line; returns the answer to send.
    QByteArray Receive(QByteArrayView bytes);
    // When Tick has something to do.
    std::optional<Clock::time_point> NextTick() const;
    // The 'C' that is due, if any; ends the loader when the start window has passed.
    QByteArray Tick(Clock::time_point now);

    // The loader is done: the transfer ended or was given up; the meter serves Modbus again.
    bool Finished() const { return m_state == TState::Finished; }
    // The transfer ended with EOT: Image() holds every block's data, fill included.
    bool Complete() const { return m_complete; }
    const QByteArray &Image() const { return m_image; }
    int BlocksTaken() const { return m_taken; }

private:
    enum class TState
    {
        Waiting, // asking for the transfer
        Receiving,
        Silent, // answering nothing any more
        Finished
    };

    QByteArray answerBlock(QByteArrayView block);
    const TBootFault *faultFor(TBootFaultKind kind, int block) const;

    std::optional<TBootFaultKind> randomFault();

    std::vector<TBootFault> m_faults;
    TBootFaultRate m_rate;
    TChance *m_chance;
    TState m_state = TState::Waiting;
    Clock::time_point m_nextRequest;
    Clock::time_point m_giveUp;
    QByteArray m_buffer;
    QByteArray m_image;
    int m_taken = 0;   // blocks kept
    int m_refused = 0; // refusals of the block expected next
    bool m_complete = false;
    bool m_asks = true;
};
