/*
 * Sends a stream block by block to an XModem receiver over the port of its base class. SendStream
 * waits for the receiver's start request, repeats each block until it is acknowledged, and ends
 * with EOT. Each step reads the answer into m_received, which the next receive overwrites. Waiting
 * runs a nested event loop, so other slots can run during a transfer; m_busy turns away a second
 * SendStream meanwhile.
 */
#include "XModem.h"

#include "FrameText.h"
#include "XModemBlock.h"

#include <QEventLoop>
#include <QIODevice>
#include <QScopeGuard>
#include <QTimer>

TXModem::TXModem(TToolKind tool, QObject *parent)
    : TSerialComponent(tool, QStringLiteral("Send error"), parent)
{
}

TXModem::~TXModem() = default;

int TXModem::ReceiveBytes()
{
    return receive(Timeout());
}

int TXModem::receive(int waitMs)
{
    m_received.clear();
    if (!IsPortOpen())
        return 0;
    // Bytes already buffered are taken at once, since readyRead does not come again for them.
    // Otherwise the first readyRead ends the wait, so an answer still arriving may be read only in
    // part.
    if (Port().bytesAvailable() == 0) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&Port(), &QSerialPort::readyRead, &loop, &QEventLoop::quit);
        // A port that vanishes delivers nothing more; the time-out need not be waited out.
        connect(&Port(), &QSerialPort::errorOccurred, &loop, [&loop](QSerialPort::SerialPortError error) {
            if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
                loop.quit();
        });
        timeout.start(waitMs);
        loop.exec();
    }
    // A slot run by the nested loop may have closed the port.
    if (IsPortOpen())
        m_received = Port().read(QueueSize);
    if (TFrameObserver *observer = TFrameObserver::Current(); observer && !m_received.isEmpty())
        observer->Frame(FrameText::XModemReceived(m_received));
    return int(m_received.size());
}

void TXModem::SendControlByte(uint8_t byte)
{
    const char c = char(byte);
    WritePort(QByteArrayView(&c, 1));
    if (TFrameObserver *observer = TFrameObserver::Current())
        observer->Frame(FrameText::XModemSent(QByteArrayView(&c, 1)));
}

bool TXModem::SendBlock(const QByteArray &block)
{
    // A stalled write returns zero or a negative count, so only a block taken whole compares
    // equal.
    const bool sent = WritePort(block) == block.size();
    if (TFrameObserver *observer = TFrameObserver::Current())
        observer->Frame(FrameText::XModemSent(block));
    return sent;
}

bool TXModem::fail(uint8_t code)
{
    m_lastError = code;
    return false;
}

bool TXModem::SendStream(QIODevice &stream, const TTransferProgress &progress)
{
    if (!IsPortOpen() || m_busy) {
        m_lastError = IsPortOpen() ? xeBusy : xePortClosed;
        Q_EMIT Error(m_lastError);
        return false;
    }
    m_busy = true;
    // Set up after the busy check, so a refused call leaves the running transfer's flag alone; it
    // also clears the flag when WritePort throws.
    const auto idle = qScopeGuard([this] { m_busy = false; });
    // Only the output is purged: the receiver's 'C' may have come before the transfer started.
    PurgePort(false, true);
    m_lastError = xeNone;
    if (!waitForStart())
        return fail(xeNoStart);

    // The block count drives both the loop and the percentage, so the stream must know its size up
    // front and allow seeking.
    const int blocks = XModemBlock::BlockCount(stream.size());
    stream.seek(0);
    for (int k = 0; k < blocks; ++k) {
        // Block numbers start at 1 and wrap at 8 bits: the 255th block carries 255, the 256th
        // carries 0.
        const QByteArray block = XModemBlock::Build(uint8_t(k + 1), stream.read(XModemBlock::DataSize));
        // These tests rely on xeNone being zero.
        if (const uint8_t code = sendWithTries(block, k, blocks, progress))
            return fail(code);
    }
    if (const uint8_t code = endTransfer())
        return fail(code);
    return true;
}

bool TXModem::waitForStart()
{
    // Input that holds no start request uses up a try just as a time-out does.
    for (int i = 0; i < MaxTries; ++i) {
        ReceiveBytes();
        if (XModemBlock::AsksToStart(m_received))
            return true;
    }
    return false;
}

uint8_t TXModem::sendWithTries(const QByteArray &block, int acknowledged, int blocks,
                               const TTransferProgress &progress)
{
    for (int i = 0; i < MaxTries; ++i) {
        if (!SendBlock(block))
            return xeWriteStalled;
        ReceiveBytes();
        // None and Cancelled end the transfer at once; any other reply but Ack sends the same
        // block again, up to MaxTries times.
        const XModemBlock::TReply reply = XModemBlock::BlockReply(m_received);
        if (reply == XModemBlock::TReply::None)
            return xeNoAnswer;
        if (reply == XModemBlock::TReply::Cancelled)
            return xeCancelled;
        const bool ack = reply == XModemBlock::TReply::Ack;
        // With 8 blocks and one acknowledged, an Ack for the second reports 25 percent and a
        // refusal 12.
        if (progress)
            progress((acknowledged + (ack ? 1 : 0)) * 100 / blocks);
        if (ack)
            return xeNone;
    }
    return xeTriesUsed;
}

// Receivers often confirm EOT only after a quiet second (lrzsz: an EOT followed by more bytes
// was noise), or refuse the first one; EOT is sent again until it is acknowledged, but never
// within that second.
uint8_t TXModem::endTransfer()
{
    for (int i = 0; i < MaxTries; ++i) {
        SendControlByte(XModemBlock::EOT);
        receive(qMax<int>(Timeout(), EotQuietMs));
        if (XModemBlock::BlockReply(m_received) == XModemBlock::TReply::Ack)
            return xeNone;
    }
    // Only the last try's answer is still held, so xeNoAnswer means that the last EOT met silence,
    // even if earlier ones were refused.
    return m_received.isEmpty() ? xeNoAnswer : xeTriesUsed;
}
