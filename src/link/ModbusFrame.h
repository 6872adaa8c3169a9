#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Modbus RTU framing as pure value code, shared by the serial master and the TCP link.
namespace ModbusFrame {

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR) over the given bytes.
uint16_t Crc16(QByteArrayView bytes);
// The CRC over every byte of a frame except its last two; 0xFFFF for a frame shorter than three bytes.
uint16_t FrameCrc(QByteArrayView frame);
// The frame's last two bytes (low byte first) match FrameCrc.
bool CrcMatches(QByteArrayView frame);

// The outcome of a request: an exception code a slave sent (1..8), or what the master met. The
// numbers are the master's error codes; ErrorText gives their texts.
enum class TModbusError : uint8_t
{
    None = 0,
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalData = 3,
    SlaveFailure = 4,
    SlaveNeedsTime = 5,
    SlaveBusy = 6,
    Timeout = 7,
    MemoryParity = 8,
    Communication = 9,
    MasterBusy = 10,
    PortClosed = 11
};

struct TRequest
{
    uint8_t SlaveId = 0;
    uint8_t FunctionCode = 0;
    uint16_t Offset = 0;
    uint16_t Quantity = 0;
    uint8_t RegisterDim = 2;
    QByteArray WriteData;
};

// Builds the request frame with its CRC. Returns None, or IllegalFunction for a function code other
// than 1..6, 15, 16, IllegalData for too little WriteData.
TModbusError BuildRequest(const TRequest &request, QByteArray &frame);

// Length of the normal answer to the request; -1 for a function without a known answer.
int ExpectedLength(uint8_t functionCode, uint16_t quantity, uint8_t registerDim = 2);

bool IsExceptionFunction(uint8_t functionCode);
// Slave address, function | 0x80, exception code and CRC.
constexpr int ExceptionLength = 5;

// Length of a complete answer judged from the function code in its byte 1 (exception answers are
// five bytes); -1 when the function code is unknown.
int AnswerLength(uint8_t answerFunctionCode, const TRequest &request);

// Whether the serial master takes what is queued as the whole answer to the request: exactly
// the normal answer's length, or an exception answer with a good CRC. Noise, a truncated answer or
// two answers in a row never pass for one.
bool IsCompleteAnswer(const TRequest &request, QByteArrayView queue);

// Checks a complete answer against its request. Returns None and fills payload (byte count and
// data for functions 1..4, bytes 4 and 5 for 5, 6, 15, 16), or: Communication for a CRC mismatch or
// an answer from another slave; SlaveFailure for a wrong length, a byte count that does not fit it
// or a write's echo that is not the request's; the exception code of an exception answer (0, 7 and
// codes above 8 are reported as SlaveFailure); IllegalFunction for an unknown function code or one
// that is not the request's.
TModbusError ParseAnswer(const TRequest &request, QByteArrayView answer, QByteArray &payload);

// The master's error texts by code (each begins with a blank).
QString ErrorText(TModbusError error);

} // namespace ModbusFrame
