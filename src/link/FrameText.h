#pragma once

#include "FrameObserver.h"
#include "ModbusFrame.h"

#include <QByteArrayView>

// What the frames of each protocol say, as lines of the communication log: pure value code, checked
// against frames written out in hex. A secret (a password written, or one the Lunor meter keeps and
// gives) shows as "**" for each of its bytes and of the check bytes after it, and "****" in the
// meaning.
namespace FrameText {

// The bytes in hex; those from maskFrom on (none when negative) as "**".
QString Hex(QByteArrayView bytes, qsizetype maskFrom = -1);
TFrameLine Event(const QString &meaning);

// A Modbus RTU request as it went out; secret: it writes a password.
TFrameLine ModbusRequest(QByteArrayView frame, bool secret);
// A Modbus RTU answer as it came, with the request it answers (none when it answers nothing due);
// secret: the answer echoes a password.
TFrameLine ModbusAnswer(QByteArrayView frame, const ModbusFrame::TRequest *request, bool secret);
// Bytes that frame no answer.
TFrameLine Noise(QByteArrayView bytes);

// A frame of the Lunor protocol; secret: its data is a password.
TFrameLine LunorRequest(QByteArrayView frame, bool secret);
TFrameLine LunorAnswer(QByteArrayView frame, bool secret);

// XMODEM: a block or control byte the sender sent, the receiver's bytes.
TFrameLine XModemSent(QByteArrayView bytes);
TFrameLine XModemReceived(QByteArrayView bytes);

} // namespace FrameText
