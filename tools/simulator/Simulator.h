#pragma once

#include "BootLoader.h"
#include "Commands.h"
#include "Faults.h"
#include "LunorMeter.h"
#include "MeterModel.h"
#include "PtyLine.h"
#include "RtuContext.h"
#include "TcpGateway.h"
#include "WireTiming.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <termios.h>
#include <vector>

struct TSimulatorSettings
{
    QString Device; // serial line for Modbus RTU or the Lunor protocol; empty: none
    QString Pty;    // a pseudo-terminal of its own instead, linked to from this path
    int Baud = 0;   // answer only while the program on the pty runs the line at this speed; 0: any
    TLineFormat Line;
    int TcpPort = -1; // RTU frames over TCP; -1: none, 0: a free port
    QString BindAddress = QStringLiteral("127.0.0.1");
    int Slave = 1;
    std::optional<TLineFormat> Wire; // delay answers by their wire time on this line
    bool Commands = true;            // read commands from the standard input
    bool Verbose = false;
    std::vector<TBootFault> BootFaults;
    QString ImageFile;        // where the boot loader stores each image it receives completely
    int BootWindowMs = 10000; // how long the boot loader waits for a transfer
    double FaultRate = 0;     // the share (%) of answers that meet a fault picked at random
    std::vector<TFaultRule> RandomFaults; // the faults picked from; empty: the protocol's own list
    TBootFaultRate BootFaultRate;
    std::optional<uint32_t> Seed; // repeats the random choices of a run
};

// Serves one meter on a serial line and/or a TCP gateway, one request at a time per connection,
// with the faults asked for. Every answer is planned first and written when it is due, so a late
// answer never stops the simulator from taking commands or requests.
//
// A Varnex, Korvel or Lunor (firmware 2xx) meter (TMeterModel) speaks Modbus RTU. A Korvel meter
// on the serial line runs its boot loader after the restart command (TBootLoader) and serves Modbus
// again once the transfer has ended or was never started. A Lunor meter of the proprietary protocol (TLunorMeter)
// is served on the serial line only; its online frames go out on their own schedule.
//
// Standard output carries "tcp PORT" (with a gateway) and "ready" once serving, then one line per
// command: "ok", "ok VALUE" or "error TEXT".
class TSimulator : private TCommandTarget
{
public:
    // Opens the line and the gateway; raises EToolError.
    TSimulator(TMeterModel &model, TFaultSet faults, const TSimulatorSettings &settings);
    // Opens the line for a meter of the Lunor protocol; raises EToolError.
    TSimulator(TLunorMeter &meter, TFaultSet faults, const TSimulatorSettings &settings);
    ~TSimulator();

    // Serves until "quit", the end of the standard input or the loss of the serial line; returns
    // the exit code.
    int Run();


private:
    using Clock = std::chrono::steady_clock;
    struct TConnection
    {
        int Id = 0;
        int Descriptor = -1;
        bool Serial = false;
        TRtuContext Context;
        Clock::time_point BusyUntil;
        std::unique_ptr<TBootLoader> Boot;
        termios ModbusLine{}; // the line's settings while the boot loader runs at its own
        TLunorFrameReader LunorReader;
        std::optional<Clock::time_point> NextOnlineFrame;
    };
    struct TPendingWrite
    {
        Clock::time_point Due;
        int ConnectionId = 0;
        QByteArray Bytes;
    };

    TSimulator(TMeterModel *model, TLunorMeter *lunor, TFaultSet faults, const TSimulatorSettings &settings);
    void serve(TConnection &connection);
    // A meter at another line speed hears only noise.
    bool atItsBaud(const TConnection &connection) const;
    // The fault a request meets: a rule that names it, or one picked at random.
    std::optional<TFaultRule> faultFor(int address, int count, int command);
    // What the connection has sent since the last read; false when nothing (a lost line is dropped).
    bool readInput(TConnection &connection, QByteArray &input);
    void serveLunor(TConnection &connection);
    void onlineTicks();
    void enterBootLoader(TConnection &connection);
    void serveBootLoader(TConnection &connection);
    void bootLoaderTicks();
    void leaveBootLoader(TConnection &connection);
    void schedule(TConnection &connection, const TAnswerPlan &plan, Clock::time_point received);
    void writeDue();
    // Until the next due write or boot loader tick.
    std::optional<Clock::duration> untilNextEvent() const;
    void acceptConnections();
    void lose(TConnection &connection);
    void closeConnection(int id);
    TConnection *find(int id);
    void readCommands();
    static void say(const QString &line);

    TMeterModel *Model() override { return m_model; }
    TLunorMeter *Lunor() override { return m_lunor; }
    void AddFault(const TFaultRule &rule) override { m_faults.Add(rule); }
    void ClearFaults() override;
    void SetFaultRate(double percent, std::vector<TFaultRule> kinds) override;
    int FaultsDrawn() const override { return m_randomFaults.Drawn(); }
    void AddBootFault(const TBootFault &fault) override { m_settings.BootFaults.push_back(fault); }
    void SetBootFaultRate(const TBootFaultRate &rate) override { m_settings.BootFaultRate = rate; }
    int Requests() const override { return m_requests; }
    int PendingAnswers() const override { return int(m_pending.size()); }
    QByteArray LastImage() const override { return m_lastImage; }
    bool BootLoaderRuns() const override;
    void DropTcpConnections() override;
    void Quit() override { m_exitCode = 0; }

    TMeterModel *m_model = nullptr; // a Modbus meter, or
    TLunorMeter *m_lunor = nullptr; // a meter of the Lunor protocol
    TFaultSet m_faults;
    TChance m_chance;
    TRandomFaults m_randomFaults;
    TModbusFaultFrames m_modbusFrames;
    TLunorFaultFrames m_lunorFrames;
    int m_requests = 0; // requests for this meter taken so far
    TSimulatorSettings m_settings;
    QByteArray m_lastImage; // the last image a boot loader received completely
    TReplyBuilder m_builder;
    std::unique_ptr<TTcpGateway> m_gateway;
    std::unique_ptr<TPtyLine> m_pty;
    std::vector<std::unique_ptr<TConnection>> m_connections;
    std::vector<TPendingWrite> m_pending;
    QByteArray m_input;
    bool m_inputOpen = true;
    int m_nextId = 1;
    std::optional<int> m_exitCode;
};
