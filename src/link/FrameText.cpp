/*
 * Turns raw frame bytes into log lines: the public functions pick fields out by position, put them
 * into words and hand both the hex and the words to line(), which adds the time. Nothing is kept
 * between calls, so what an answer can't say itself, such as the address that was read, has to
 * come in from the caller. A secret has to be masked in the hex and in the meaning, since either
 * one alone would show it.
 */
#include "FrameText.h"

#include "LunorFrame.h"

#include <QDateTime>
#include <QStringList>

using namespace ModbusFrame;

namespace {
const QString Masked = QStringLiteral("****");

// The cast keeps high bytes positive: where char is signed, 0xf3 would otherwise come out as -13.
uint8_t byteAt(QByteArrayView bytes, qsizetype i)
{
    return uint8_t(bytes[i]);
}

// High byte first, as Modbus sends its fields: 03 f3 gives 0x03f3, which is 1011. Bytes i and i +
// 1 must both be there.
uint16_t wordAt(QByteArrayView bytes, qsizetype i)
{
    return uint16_t(byteAt(bytes, i) << 8 | byteAt(bytes, i + 1));
}

// The time is that of this call, so callers have to decode a frame as it passes, not later.
TFrameLine line(TFrameLine::TKind kind, const QString &bytes, const QString &meaning)
{
    return TFrameLine{QDateTime::currentMSecsSinceEpoch(), kind, bytes, meaning};
}

// Zero takes the plural; just a count of exactly 1 picks the first form.
QString plural(int count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// The 16-bit words of the data, in hex.
// Written straight into the string: a download decodes every frame while a log is open, and
// arg() or an append per byte would cost more than the rest of the link's work.
constexpr char HexDigits[] = "0123456789abcdef";

// Writes from the highest digit down and returns the position after the last one, so that calls
// can follow each other through one buffer. With 2 digits the shifts are 4 and 0, and 0xf3 gives
// "f3". The caller must have made room.
QChar *putHex(QChar *out, unsigned value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *out++ = QLatin1Char(HexDigits[(value >> shift) & 0xF]);
    return out;
}

QString words(QByteArrayView data)
{
    // An odd byte at the end is left out by the division.
    const qsizetype count = data.size() / 2;
    // Without this, empty data would ask for a string of -1 characters below.
    if (count == 0)
        return {};
    // Four digits and a space for each word, less the last space: 3 words take 14 characters. The
    // string starts uninitialized, so the loop has to fill exactly that many.
    QString text(count * 5 - 1, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            *out++ = QLatin1Char(' ');
        out = putHex(out, wordAt(data, 2 * i), 4);
    }
    return text;
}

// A code without a case here, such as 7, gets the general text; ModbusAnswer prints the number
// beside it.
QString exceptionText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("illegal function");
    case 2:
        return QStringLiteral("illegal data address");
    case 3:
        return QStringLiteral("illegal data value");
    case 4:
        return QStringLiteral("slave device failure");
    case 5:
        return QStringLiteral("needs more time");
    case 6:
        return QStringLiteral("slave device busy");
    case 8:
        return QStringLiteral("memory parity error");
    }
    return QStringLiteral("unknown exception");
}

// Just a remark for the log: with a wrong CRC, ModbusAnswer still describes the fields as they
// came.
QString crcVerdict(QByteArrayView frame)
{
    return CrcMatches(frame) ? QStringLiteral("CRC ok") : QStringLiteral("CRC wrong");
}

// The direction matters just to the integer and clock commands, which go both ways; there,
// anything but dirRead is worded as a write.
QString lunorCommand(uint8_t command, uint8_t direction)
{
    const bool read = direction == LunorFrame::dirRead;
    switch (command) {
    case LunorFrame::cmdReadBlock:
        return QStringLiteral("read block");
    case LunorFrame::cmdInteger:
        return read ? QStringLiteral("read integer") : QStringLiteral("write integer");
    case LunorFrame::cmdClockField:
        return read ? QStringLiteral("read clock field") : QStringLiteral("write clock field");
    case LunorFrame::cmdCalibration:
        return QStringLiteral("write calibration");
    case LunorFrame::cmdOnlineValues:
        return QStringLiteral("online values");
    case LunorFrame::cmdFirmwareVersion:
        return QStringLiteral("firmware version");
    }
    return QStringLiteral("command %1").arg(command);
}
} // namespace

namespace FrameText {

// Masks by position: callers pass the offset of the first secret byte, and the rest of the frame
// is hidden with it. That takes in the check bytes, from which a short value could be worked out.
QString Hex(QByteArrayView bytes, qsizetype maskFrom)
{
    if (bytes.isEmpty())
        return {};
    // Two characters a byte and a space between: 8 bytes take 23. A masked byte is two characters
    // as well, so the size holds either way.
    QString text(bytes.size() * 3 - 1, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            *out++ = QLatin1Char(' ');
        if (maskFrom >= 0 && i >= maskFrom) {
            *out++ = QLatin1Char('*');
            *out++ = QLatin1Char('*');
        } else {
            out = putHex(out, byteAt(bytes, i), 2);
        }
    }
    return text;
}

TFrameLine Event(const QString &meaning)
{
    return line(TFrameLine::Event, {}, meaning);
}

TFrameLine ModbusRequest(QByteArrayView frame, bool secret)
{
    // The shortest request described here is slave, function, two 16-bit fields and the CRC, 8
    // bytes; past this test the reads up to offset 5 are in range.
    if (frame.size() < 8)
        return line(TFrameLine::Sent, Hex(frame), QStringLiteral("a frame too short for a request"));
    const int slave = byteAt(frame, 0);
    const int function = byteAt(frame, 1);
    const int address = wordAt(frame, 2);
    // A count for the reads and the multiple writes, but the value itself for functions 5 and 6.
    const int count = wordAt(frame, 4);
    const QString who = QStringLiteral("slave %1, ").arg(slave);
    switch (function) {
    case 1:
    case 2:
        return line(TFrameLine::Sent, Hex(frame),
                    who + QStringLiteral("read %1 at %2")
                              .arg(plural(count, function == 1 ? "coil" : "input",
                                          function == 1 ? "coils" : "inputs"))
                              .arg(address));
    case 3:
    case 4:
        return line(
            TFrameLine::Sent, Hex(frame),
            who + QStringLiteral("read %1 at %2").arg(plural(count, "register", "registers")).arg(address));
    // On the wire a coil is set with ff00 and cleared with 0000; anything but zero is shown as on.
    case 5:
        return line(TFrameLine::Sent, Hex(frame),
                    who + QStringLiteral("write coil %1: %2")
                              .arg(address)
                              .arg(count ? QStringLiteral("on") : QStringLiteral("off")));
    case 6:
        // Slave, function and address fill bytes 0 to 3, so masking from 4 hides the value and the
        // CRC. In clear, the value is padded to four hex digits: 5 shows as 0005.
        return line(TFrameLine::Sent, Hex(frame, secret ? 4 : -1),
                    who +
                        QStringLiteral("write register %1: %2")
                            .arg(address)
                            .arg(secret ? Masked : QStringLiteral("%1").arg(count, 4, 16, QLatin1Char('0'))));
    case 15:
        return line(TFrameLine::Sent, Hex(frame),
                    who + QStringLiteral("write %1 at %2").arg(plural(count, "coil", "coils")).arg(address));
    case 16: {
        // The data begins after slave, function, address, count and byte count, 7 bytes, and ends
        // before the 2 of the CRC: a frame of 13 bytes holds 4, two registers. The max keeps an
        // 8-byte frame from giving a negative length.
        const QByteArrayView data = frame.sliced(7, std::max<qsizetype>(0, frame.size() - 9));
        return line(TFrameLine::Sent, Hex(frame, secret ? 7 : -1),
                    who + QStringLiteral("write %1 at %2: %3")
                              .arg(plural(count, "register", "registers"))
                              .arg(address)
                              .arg(secret ? Masked : words(data)));
    }
    }
    return line(TFrameLine::Sent, Hex(frame), who + QStringLiteral("function %1").arg(function));
}

TFrameLine ModbusAnswer(QByteArrayView frame, const TRequest *request, bool secret)
{
    // An exception is the shortest answer: slave, function, code and CRC, 5 bytes.
    if (frame.size() < 5)
        return Noise(frame);
    const int slave = byteAt(frame, 0);
    const int function = byteAt(frame, 1);
    const QString who = QStringLiteral("slave %1, ").arg(slave);
    const QString crc = crcVerdict(frame);
    // What the answer is to: nothing in a read's answer names its address.
    const QString at = request ? QStringLiteral(" from %1").arg(request->Offset) : QString();
    // This has to come before the switch: an exception carries the function number with its top
    // bit set, 0x83 for function 3, which no case would match. The mask below takes the bit off
    // again for the text.
    if (IsExceptionFunction(uint8_t(function))) {
        const int code = byteAt(frame, 2);
        return line(TFrameLine::Received, Hex(frame),
                    who + QStringLiteral("exception %1 (%2) to function %3%4, %5")
                              .arg(code)
                              .arg(exceptionText(code))
                              .arg(function & 0x7F)
                              .arg(request ? QStringLiteral(" at %1").arg(request->Offset) : QString(), crc));
    }
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Slave, function and byte count come before the data and the CRC after it, so an answer
        // of 9 bytes holds 4, two registers. The length is taken from the frame's size, not from
        // its byte count.
        const QByteArrayView data = frame.sliced(3, frame.size() - 5);
        // Coils and inputs come packed eight to a byte, and the answer doesn't say how many of the
        // bits were asked for, so they are shown as bytes.
        const QString values = function <= 2 ? Hex(data) : words(data);
        const QString what = function <= 2
                                 ? QStringLiteral("%1 of bits").arg(plural(int(data.size()), "byte", "bytes"))
                                 : plural(int(data.size() / 2), "register", "registers");
        return line(TFrameLine::Received, Hex(frame),
                    who + QStringLiteral("%1%2: %3, %4").arg(what, at, values, crc));
    }
    case 5:
    case 6:
        // The answer to a single write repeats the address and the value, so a password written
        // has to be masked here as in the request.
        return line(TFrameLine::Received, Hex(frame, secret ? 4 : -1),
                    who + QStringLiteral("written at %1: %2, %3")
                              .arg(wordAt(frame, 2))
                              .arg(secret
                                       ? Masked
                                       : QStringLiteral("%1").arg(wordAt(frame, 4), 4, 16, QLatin1Char('0')))
                              .arg(secret ? QStringLiteral("CRC not shown") : crc));
    case 15:
    case 16:
        // A multiple write is answered with address and count, without the data, so there is
        // nothing to mask even when a password was written.
        return line(TFrameLine::Received, Hex(frame),
                    who + QStringLiteral("%1 written at %2, %3")
                              .arg(plural(wordAt(frame, 4), function == 15 ? "coil" : "register",
                                          function == 15 ? "coils" : "registers"))
                              .arg(wordAt(frame, 2))
                              .arg(crc));
    }
    return line(TFrameLine::Received, Hex(frame),
                who + QStringLiteral("function %1, %2").arg(function).arg(crc));
}

// ModbusAnswer and LunorAnswer also end here with frames too short for them, so an empty view has
// to work: it gives no hex and "0 bytes".
TFrameLine Noise(QByteArrayView bytes)
{
    return line(
        TFrameLine::Received, Hex(bytes),
        QStringLiteral("%1 that frame no answer, dropped").arg(plural(int(bytes.size()), "byte", "bytes")));
}

TFrameLine LunorRequest(QByteArrayView frame, bool secret)
{
    if (frame.size() < LunorFrame::HeaderBytes)
        return line(TFrameLine::Sent, Hex(frame), QStringLiteral("a frame too short for a request"));
    const LunorFrame::THeader header = LunorFrame::HeaderAt(frame);
    // The serial number is padded to seven digits: 12345 shows as 0012345.
    QString meaning = QStringLiteral("serial number %1, %2 at %3")
                          .arg(header.SerialNumber, 7, 10, QLatin1Char('0'))
                          .arg(lunorCommand(header.Command, header.Direction))
                          .arg(header.Address);
    // In a block read the length byte is the number of bytes wanted from the meter; in a command
    // with data it counts the data, which keeps the checksum out of the meaning.
    if (header.Command == LunorFrame::cmdReadBlock)
        meaning += QStringLiteral(", %1").arg(plural(header.Length, "byte", "bytes"));
    else if (frame.size() > LunorFrame::HeaderBytes)
        meaning += QStringLiteral(": %1").arg(
            secret ? Masked : Hex(frame.sliced(LunorFrame::HeaderBytes, header.Length)));
    // The checksum is masked with the data because it is a plain sum: for a single byte it would
    // be that byte.
    return line(TFrameLine::Sent, Hex(frame, secret ? LunorFrame::HeaderBytes : -1), meaning);
}

TFrameLine LunorAnswer(QByteArrayView frame, bool secret)
{
    if (frame.size() < LunorFrame::HeaderBytes)
        return Noise(frame);
    const LunorFrame::THeader header = LunorFrame::HeaderAt(frame);
    const qsizetype dataEnd = LunorFrame::HeaderBytes + header.Length;
    QString meaning = QStringLiteral("serial number %1, %2 at %3")
                          .arg(header.SerialNumber, 7, 10, QLatin1Char('0'))
                          .arg(lunorCommand(header.Command, header.Direction))
                          .arg(header.Address);
    // The length byte sets the size to expect: 4 data bytes need 11 + 4 + 4 = 19. Int32At below
    // reads the checksum without a test of its own, so other sizes have to leave here.
    if (frame.size() != LunorFrame::AnswerLength(header.Length))
        return line(TFrameLine::Received, Hex(frame), meaning + QStringLiteral(", cut short"));
    const QByteArrayView data = frame.sliced(LunorFrame::HeaderBytes, header.Length);
    // A wrong sum is reported and no more; the data still goes into the line.
    const bool sumOk = uint32_t(LunorFrame::Int32At(frame, dataEnd)) == LunorFrame::Checksum(data);
    if (secret)
        meaning += QStringLiteral(": %1, checksum not shown").arg(Masked);
    else
        meaning += QStringLiteral(": %1, checksum %2")
                       .arg(Hex(data), sumOk ? QStringLiteral("ok") : QStringLiteral("wrong"));
    return line(TFrameLine::Received, Hex(frame, secret ? LunorFrame::HeaderBytes : -1), meaning);
}

TFrameLine XModemSent(QByteArrayView bytes)
{
    // A lone byte with neither of these values falls through to the plain byte count at the end.
    if (bytes.size() == 1) {
        switch (byteAt(bytes, 0)) {
        case 0x04:
            return line(TFrameLine::Sent, Hex(bytes), QStringLiteral("EOT, end of the image"));
        case 0x18:
            return line(TFrameLine::Sent, Hex(bytes), QStringLiteral("CAN, transfer cancelled"));
        }
    }
    // SOH, the block number and its complement come before the data and two CRC bytes after it, 5
    // in all: a block of 133 bytes carries 128.
    if (bytes.size() >= 3 && byteAt(bytes, 0) == 0x01)
        return line(TFrameLine::Sent, Hex(bytes),
                    QStringLiteral("block %1, %2")
                        .arg(byteAt(bytes, 1))
                        .arg(plural(int(bytes.size()) - 5, "byte", "bytes")));
    return line(TFrameLine::Sent, Hex(bytes),
                QStringLiteral("%1").arg(plural(int(bytes.size()), "byte", "bytes")));
}

// The receiver answers in single bytes and several may come in one read, so they are named one by
// one in the order of arrival. A byte without a name shows as "?", its value still to be seen in
// the hex.
TFrameLine XModemReceived(QByteArrayView bytes)
{
    QStringList names;
    for (const char c : bytes) {
        switch (uint8_t(c)) {
        case 0x06:
            names << QStringLiteral("ACK");
            break;
        case 0x15:
            names << QStringLiteral("NAK");
            break;
        case 0x18:
            names << QStringLiteral("CAN");
            break;
        case 'C':
            names << QStringLiteral("C (ready, CRC)");
            break;
        default:
            names << QStringLiteral("?");
        }
    }
    return line(TFrameLine::Received, Hex(bytes), names.join(QStringLiteral(", ")));
}

} // namespace FrameText
