#pragma once

#include "LunorFrame.h"
#include "MyCommunicationClass.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <deque>
#include <optional>

// The device link of the Lunor meters' own serial protocol (RS485 bus, meters told apart by their
// serial number, memory addressed by byte). Every operation is synchronous and blocks on the
// port's own waits: no event loop runs while it waits, so no window event can slip in between a
// request and its answer. An answer names its command, direction and address: a late answer to
// another request is dropped while the request waits for its own. Only an answer to the same
// command and address cannot be told apart, so a request first waits for those still due, unless
// they are its own (the same read, no write since).
class TMyCommPort : public TMyCommunication
{
    Q_OBJECT
public:
    // How the rest of an answer may trickle in once its first bytes are there: in all at most
    // ReadTotalConstant + ReadTotalPerByte per byte, with at most ReadInterval between two bytes.
    static constexpr int ReadInterval = 50;       // ms
    static constexpr int ReadTotalConstant = 100; // ms
    static constexpr int ReadTotalPerByte = 50;   // ms
    // A frame must leave within WriteTotalConstant + WriteTotalPerByte per byte.
    static constexpr int WriteTotalConstant = 50; // ms
    static constexpr int WriteTotalPerByte = 50;  // ms
    // ResyncPort sends this many 0xFF bytes, which no meter takes for the start of a frame.
    static constexpr int ResyncBytes = 20;

    explicit TMyCommPort(TToolKind tool, QObject *parent = nullptr);
    ~TMyCommPort() override;

    // DeviceAddress is the meter's serial number; Timeout (ms) bounds the wait for an answer's
    // first bytes. The line settings are kept for GetConfiguration only; HostAddress and HostPort
    // are not used.
    void Configure(const TLinkConfig &config) override;
    void GetConfiguration(TLinkConfig &config) const override;
    int GetComPort() const override;
    // The port always runs at 9600 baud, 8 data bits, no parity, 1 stop bit.
    bool Open() override;
    QString OpenFailure() const override;
    void Close() override;

    bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) override;
    bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) override;
    bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) override;
    // Raise "Not implemented for COM port!".
    bool ReadText(int address, QString &text, int byteLength) override;
    bool WriteText(int address, const QString &text, int byteLength) override;
    bool ReadInteger(int address, int32_t &value) override;
    bool WriteInteger(int address, int32_t value) override;
    // address: a 24-bit byte address in the meter's memory. buffer: the first lastIndex + 1 bytes.
    bool ReadBlock(QByteArray &buffer, int lastIndex, uint8_t byteCount, int address) override;
    // Sends the write and awaits no answer; true when the frame went out. Korvel: "Not implemented!".
    bool SendInteger(int address, int32_t value) override;
    // Firmware that does not know the version command is recognised by its version register.
    bool ReadFirmwareVersion(int &version) override;
    bool ReadClockField(int kind, int &value) override;
    bool WriteClockField(int kind, int value) override;
    bool WriteCalibrationPoint(int index, int32_t value) override;
    bool WriteCalibrationPair(int index, int32_t value, int32_t measuredValue) override;
    // Raise "Function disabled!".
    bool ReadCalibrationPoint(int index, int32_t &value) override;
    bool ReadCalibrationPair(int index, int32_t &value, int32_t &measuredValue) override;
    bool ReadMemoryModulePresent(bool &present) override;

    // Takes one online record that the meter streams after SelectTotalKind; nothing is sent.
    // firmwareVersion picks the record's form; totalKind becomes the kind the meter reports.
    bool ReadLunorOnlineValues(int firmwareVersion, int &totalKind, TLunorOnlineValues &values);
    // Starts the meter's stream of online records for the kind (0 stops it); awaits nothing.
    bool SelectTotalKind(int totalKind);
    // Drops what has arrived, unless an operation is running.
    void PurgeReceive();
    // Reopens the port and sends ResyncBytes x 0xFF so that a meter that lost track of a frame
    // starts afresh, then drops what has arrived. True when the bytes went out.
    bool ResyncPort();

    bool InOperation() const { return m_inOperation; }

private:
    // Integer and calibration writes go out once more than reads: four times by default.
    int writeAttempts() const { return RequestAttempts() + 1; }

    enum class TResync
    {
        Never,
        AfterEachFailure,
        AfterAllFailed
    };
    // What an answer to a request looks like; a streamed online frame may carry any address.
    struct TShape
    {
        uint8_t Command = 0;
        uint8_t Direction = 0;
        std::optional<uint32_t> Address;
        int Length = 0;
        bool operator==(const TShape &) const = default;
    };
    // A request sent whose answer has not come.
    struct TDue
    {
        TShape Shape;
        QByteArray Data;
        quint64 WritesBefore = 0; // writes sent until it went out, itself included
    };
    enum class TIncoming
    {
        Nothing,
        Garbage,
        Frame
    };

    LunorFrame::TRequest request(uint8_t command, uint8_t direction, int address,
                                 const QByteArray &data = {}) const;
    // Up to attempts exchanges of the request for an answer of answerLength data bytes.
    bool transact(int attempts, TResync resync, const LunorFrame::TRequest &request, int answerLength,
                  LunorFrame::TAnswer &answer);
    bool sendFrame(const LunorFrame::TRequest &request);
    // Waits for the answer of the shape, dropping the meter's frames of other shapes.
    bool receiveFrame(const TShape &shape, LunorFrame::TAnswer &answer);
    // The next whole frame of the meter with a good checksum, its first bytes due by first.
    TIncoming takeFrame(QDeadlineTimer first, QByteArray &frame);
    bool writeAll(const QByteArray &bytes);
    void setRts(bool on);
    bool openPort();
    void closePort();
    // Open, or opened again after it was lost.
    bool ensureOpen();
    // Waits until no answer due to an earlier request could pass for this one's.
    void settle(const LunorFrame::TRequest &request, const TShape &shape);
    bool confusable(const LunorFrame::TRequest &request, const TShape &shape) const;
    void sent(const LunorFrame::TRequest &request, const TShape &shape);
    void answered(const TShape &shape);
    bool readPage(int page, int byteCount, QByteArray &buffer, int lastIndex);

    QSerialPort m_port;
    TLinkConfig m_config;
    // True while an operation runs: a purge from outside must not drop its answer.
    bool m_inOperation = false;
    // True when a resync could not open the port again (the adapter pulled, the device gone): the
    // next operation tries again, so the session goes on once the cable is back. A port the owner
    // closed stays closed.
    bool m_lost = false;
    std::deque<TDue> m_due;
    // Writes of different requests sent so far, and the last of them.
    quint64 m_writes = 0;
    std::optional<TDue> m_lastWrite;
    // Since the last frame went out or byte came in.
    QElapsedTimer m_lastActivity;
};
