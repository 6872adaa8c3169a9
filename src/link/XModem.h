#pragma once

#include "SerialComponent.h"

#include <QByteArray>
#include <functional>

class QIODevice;

// Sends an image to a meter's boot loader with XMODEM-CRC: 128-byte blocks, each tried up to
// MaxTries times until the receiver acknowledges it, EOT at the end. The transfer is synchronous
// for its caller and waits for every answer on the event loop, so the windows keep repainting.
class TXModem : public TSerialComponent
{
    Q_OBJECT
public:
    // Error codes (LastError).
    enum TXModemError : uint8_t
    {
        xeNone = 0,
        xeNoStart = 1,      // the receiver never asked for the transfer ('C')
        xeNoAnswer = 2,     // no answer within Timeout
        xeCancelled = 3,    // the receiver answered with EOT or CAN
        xeWriteStalled = 4, // a block could not be written (output stalled)
        xeTriesUsed = 5,    // MaxTries answers to the same block (or to EOT) were no ACK
        xeBusy = 10,        // a transfer is already running
        xePortClosed = 11   // the port is not open
    };

    static constexpr int MaxTries = 10;
    // The least wait for the answer to EOT, in ms.
    static constexpr int EotQuietMs = 2000;
    // The percentage of blocks acknowledged (the operations' TProgress takes it as it is).
    using TTransferProgress = std::function<void(int)>;

    explicit TXModem(TToolKind tool, QObject *parent = nullptr);
    ~TXModem() override;

    // Sends the whole stream from its start. progress gets, after each answer to a block (a
    // refusal too), the percentage of blocks acknowledged so far. True only when the receiver
    // acknowledged the final EOT. Raises ECommunicationPortError "Send error" when the port takes
    // no byte of a write; the transfer has ended by then. The port stays open in every case.
    bool SendStream(QIODevice &stream, const TTransferProgress &progress = {});

    // Waits until at least one byte has arrived or Timeout ms have passed, then takes up to
    // QueueSize bytes into Received(); returns their count, 0 when nothing came.
    int ReceiveBytes();
    const QByteArray &Received() const { return m_received; }
    // Raises "Send error" when the port takes no byte.
    void SendControlByte(uint8_t byte);
    // False when the output stayed full for WriteStallLimit ms.
    bool SendBlock(const QByteArray &block);

    bool Busy() const { return m_busy; }
    uint8_t LastError() const { return m_lastError; }

Q_SIGNALS:
    // Only for a transfer refused at its start (codes 10 and 11).
    void Error(uint8_t code);

private:
    int receive(int waitMs);
    bool waitForStart();
    // The block's tries; an error code, or xeNone when it was acknowledged.
    uint8_t sendWithTries(const QByteArray &block, int acknowledged, int blocks,
                          const TTransferProgress &progress);
    uint8_t endTransfer();
    bool fail(uint8_t code);

    QByteArray m_received;
    bool m_busy = false;
    uint8_t m_lastError = xeNone;
};
