/*
 * Builds Modbus RTU request frames and checks answers against them, with no I/O and no state of
 * its own. BuildRequest lays out the fields and closes the frame with Crc16; on the way back
 * IsCompleteAnswer judges whether the queued bytes make an answer, and ParseAnswer verifies and
 * unpacks it. Both rely on ExpectedLength, so a function code added to BuildRequest needs its
 * answer length there too. Register fields travel high byte first, the CRC low byte first.
 */
#include "ModbusFrame.h"

#include <algorithm>

namespace ModbusFrame {

uint16_t Crc16(QByteArrayView bytes)
{
    uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        // The CRC is reflected: a byte enters at the low end and bits leave to the right, so the
        // low bit decides whether the polynomial is applied.
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint16_t FrameCrc(QByteArrayView frame)
{
    if (frame.size() < 3)
        return 0xFFFF;
    return Crc16(frame.first(frame.size() - 2));
}

bool CrcMatches(QByteArrayView frame)
{
    if (frame.size() < 2)
        return false;
    const uint16_t stored =
        uint16_t(uint8_t(frame[frame.size() - 2]) | uint8_t(frame[frame.size() - 1]) << 8);
    return stored == FrameCrc(frame);
}

TModbusError BuildRequest(const TRequest &r, QByteArray &frame)
{
    // Cleared first, so a refused request leaves an empty frame rather than the previous one.
    frame.clear();
    qsizetype length = 8;
    QByteArray body;
    body.reserve(260);
    body.append(char(r.SlaveId));
    body.append(char(r.FunctionCode));
    body.append(char(r.Offset >> 8));
    body.append(char(r.Offset & 0xFF));
    switch (r.FunctionCode) {
    case 1:
    case 2:
    case 3:
    case 4:
        body.append(char(r.Quantity >> 8));
        body.append(char(r.Quantity & 0xFF));
        break;
    case 5:
        if (r.WriteData.size() < 2)
            return TModbusError::IllegalData;
        body.append(r.WriteData.left(2));
        break;
    case 6:
        if (r.WriteData.size() < r.RegisterDim)
            return TModbusError::IllegalData;
        body.append(r.WriteData.left(r.RegisterDim));
        length = r.RegisterDim + 6;
        break;
    case 15:
    case 16: {
        // The byte count travels in one byte, so a long write wraps modulo 256.
        const uint8_t n = r.FunctionCode == 15 ? uint8_t((r.Quantity + 7) / 8)
                                               : uint8_t(((r.Quantity & 0xFF) * r.RegisterDim) % 256);
        if (r.WriteData.size() < n)
            return TModbusError::IllegalData;
        body.append(char(r.Quantity >> 8));
        body.append(char(r.Quantity & 0xFF));
        body.append(char(n));
        body.append(r.WriteData.left(n));
        // Address, function, offset, quantity, count byte and CRC make 9: two registers of two
        // bytes give n = 4 and a 13-byte frame.
        length = n + 9;
        break;
    }
    default:
        return TModbusError::IllegalFunction;
    }
    // The branches have appended exactly length - 2 bytes, so this changes nothing while length
    // and the appended fields agree; a shortfall would go out as zeros.
    body.resize(length - 2, '\0');
    const uint16_t crc = Crc16(body);
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    frame = body;
    return TModbusError::None;
}

// Reads carry five bytes around the data (address, function, byte count, CRC): 10 coils give 2 + 5
// = 7, two registers of two bytes give 9.
int ExpectedLength(uint8_t functionCode, uint16_t quantity, uint8_t registerDim)
{
    switch (functionCode) {
    case 1:
    case 2:
        return (quantity + 7) / 8 + 5;
    case 3:
    case 4:
        return quantity * registerDim + 5;
    case 5:
    case 15:
    case 16:
        return 8;
    case 6:
        return registerDim + 6;
    default:
        return -1;
    }
}

bool IsExceptionFunction(uint8_t functionCode)
{
    return (functionCode >= 0x81 && functionCode <= 0x86) || functionCode == 0x8F || functionCode == 0x90;
}

int AnswerLength(uint8_t answerFunctionCode, const TRequest &request)
{
    // Must come first: ExpectedLength knows no function code with the high bit set and would
    // return -1.
    if (IsExceptionFunction(answerFunctionCode))
        return ExceptionLength;
    return ExpectedLength(answerFunctionCode, request.Quantity, request.RegisterDim);
}

bool IsCompleteAnswer(const TRequest &request, QByteArrayView queue)
{
    if (queue.size() == ExpectedLength(request.FunctionCode, request.Quantity, request.RegisterDim))
        return true;
    // Five bytes may also be the start of a longer answer, so here the CRC must match as well. The
    // size test comes first and keeps queue[1] in range.
    return queue.size() == ExceptionLength && IsExceptionFunction(uint8_t(queue[1])) && CrcMatches(queue);
}

TModbusError ParseAnswer(const TRequest &request, QByteArrayView answer, QByteArray &payload)
{
    payload.clear();
    if (answer.size() < 2 || !CrcMatches(answer))
        return TModbusError::Communication;
    // Answers from another slave or to another function are never taken as data.
    if (uint8_t(answer[0]) != request.SlaveId)
        return TModbusError::Communication;
    const uint8_t function = uint8_t(answer[1]);
    if (function != request.FunctionCode && function != (request.FunctionCode | 0x80))
        return TModbusError::IllegalFunction;
    if (IsExceptionFunction(function)) {
        // Codes 7 and 9 to 11 are the master's own errors in TModbusError; passing a slave's 7
        // through would look like a time-out.
        const uint8_t code = answer.size() >= 3 ? uint8_t(answer[2]) : 0;
        if (code >= 1 && code <= 8 && code != 7)
            return TModbusError(code);
        return TModbusError::SlaveFailure;
    }
    const int expected = ExpectedLength(function, request.Quantity, request.RegisterDim);
    if (expected < 0)
        return TModbusError::IllegalFunction;
    // The exact length also keeps the indexes below in range: a read answer has at least 5 bytes
    // here, a write's at least 6.
    if (answer.size() != expected)
        return TModbusError::SlaveFailure;
    if (function <= 4) {
        // A byte count that disagrees with the length would make the caller decode CRC bytes or
        // miss registers.
        const qsizetype count = uint8_t(answer[2]);
        if (count != answer.size() - 5)
            return TModbusError::SlaveFailure;
        payload = answer.sliced(3, count).toByteArray();
    } else {
        // A write is confirmed by its own echo only: another register's, count's or value's belongs
        // to another request.
        const auto word = [&answer](qsizetype at) {
            return uint16_t(uint8_t(answer[at]) << 8 | uint8_t(answer[at + 1]));
        };
        if (word(2) != request.Offset)
            return TModbusError::SlaveFailure;
        if (function == 15 || function == 16) {
            if (word(4) != request.Quantity)
                return TModbusError::SlaveFailure;
        } else {
            // Two bytes for function 5, RegisterDim bytes for function 6. The std::min keeps
            // first() within WriteData; if that is shorter, the comparison fails.
            const qsizetype valueBytes = answer.size() - 6;
            if (answer.sliced(4, valueBytes) !=
                QByteArrayView(request.WriteData).first(std::min(valueBytes, request.WriteData.size())))
                return TModbusError::SlaveFailure;
        }
        payload = answer.sliced(4, 2).toByteArray();
    }
    return TModbusError::None;
}

QString ErrorText(TModbusError error)
{
    const int code = int(error);
    // Indexed by the numeric code, so the order must follow TModbusError. A code past the end, say
    // 12, becomes " 12-Error".
    static const char *const texts[] = {
        " 00-No Hay Error",
        " 01-Función ilegal",
        " 02-Dirección ilegal",
        "  ",
        " 04-Error de trabajo del esclavo",
        " 05-El esclavo requiere más tiempo",
        " 06-El esclavo está ocupado y no atiende al query",
        " 07-Time out",
        " 08-Error de acceso a memoria del esclavo",
        " 09-Error de comunicación",
        " 10-Controlador ocupado",
        " 11-Puerto no iniciado",
    };
    if (code < 0 || code > 11)
        return QStringLiteral(" %1-Error").arg(code, 2, 10, QLatin1Char('0'));
    return QString::fromUtf8(texts[code]);
}

} // namespace ModbusFrame
