#pragma once

#include "BootLoader.h"
#include "Faults.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TLunorMeter;
class TMeterModel;

// What the commands act on: the simulator's meter, its faults and its connections.
class TCommandTarget
{
public:
    virtual ~TCommandTarget() = default;
    // A Modbus meter, or a meter of the Lunor protocol; the other is null.
    virtual TMeterModel *Model() = 0;
    virtual TLunorMeter *Lunor() = 0;

    virtual void AddFault(const TFaultRule &rule) = 0;
    // Every fault rule, random faults and boot loader faults too.
    virtual void ClearFaults() = 0;
    virtual void SetFaultRate(double percent, std::vector<TFaultRule> kinds) = 0;
    virtual int FaultsDrawn() const = 0;
    virtual void AddBootFault(const TBootFault &fault) = 0;
    virtual void SetBootFaultRate(const TBootFaultRate &rate) = 0;

    virtual int Requests() const = 0;
    // Answers due but not yet sent (a slow gateway's backlog).
    virtual int PendingAnswers() const = 0;
    // The last image a boot loader received completely; empty when none.
    virtual QByteArray LastImage() const = 0;
    // The serial line's boot loader runs.
    virtual bool BootLoaderRuns() const = 0;
    virtual void DropTcpConnections() = 0;
    virtual void Quit() = 0;
};

// The simulator's command language, one command a line on its standard input: how a test or a
// trainer changes the meter and its faults while it serves.
namespace SimulatorCommands {

// Carries out one line; the reply is "ok", "ok VALUE" or "error TEXT".
QString Run(TCommandTarget &target, const QString &line);
// The commands, for --help.
QString Help();

} // namespace SimulatorCommands
