#pragma once

#include "PtyPair.h"
#include "TempDataHome.h"
#include "model/ToolKind.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

// The meter simulator (metersim) as a test's peer. It runs on a fresh pty pair, with COM port n of
// the tool mapped to the link's end in a temporary tool INI (<XDG_DATA_HOME>/<Tool>/<Tool>.ini,
// section "ComPorts"), or behind its TCP gateway on a free port. Between requests a test switches
// faults with command(); each command waits for the simulator's answer, so the next request already
// meets the new behaviour. Everything stops with the object.
//
// TToolKind::Lunor starts a Lunor meter of the proprietary protocol (firmware 106 unless the
// arguments say --firmware 105 or 107, serial number 1234567 unless --serial-number) with the
// address map that the Lunor program ships for that firmware, so its parameters have their keys.
// With any other --firmware (203, 210) it starts a Lunor meter over Modbus with the program's
// DemoValues.dat and Modbus<firmware>.dat (passwords 1111, 2222, 3333, 4444); startTcp() serves it
// behind the gateway. A values file written by the test replaces the demo values.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(TToolKind meter = TToolKind::Varnex);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Further metersim arguments for the following starts (--firmware, --fault, --clock, ...).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    // Writes a values file (DemoValues.dat format) into the fixture's folder; the following starts
    // pass it with --values. Returns its path.
    QString writeValuesFile(const QByteArray &content);
    // A file in the fixture's temporary folder, for address maps and the like.
    QString filePath(const QString &name) const { return m_files.filePath(name); }

    // Starts socat and the simulator on one end and maps COM comPort to the other end.
    bool startSerial(int comPort = 1);
    // Starts the simulator on a pty of its own and maps COM comPort to it: the simulated meter sees
    // the line speed the link sets, so that with --baud it answers only at that speed.
    bool startOwnPty(int comPort = 1);
    // Starts the simulator with its TCP gateway on a free port (tcpPort()).
    bool startTcp();
    // Stops the simulator and, on a serial run, socat: the port vanishes for the link.
    void stop();
    // Starts again as before (same pty paths and COM port, or the same TCP port, as a gateway that
    // comes back).
    bool restart();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Sends one command line and waits for its answer; true for "ok". reply gets the rest of the
    // answer line (a value, or the error text).
    bool command(const QString &line, QString *reply = nullptr);
    bool fault(const QString &rule) { return command(QStringLiteral("fault ") + rule); }
    bool clearFaults() { return command(QStringLiteral("clear")); }
    // The 32-bit value at a register (a Lunor parameter's byte address) as the meter holds it now.
    int32_t value(int address);
    // The 252 bytes of a statistics page as the meter holds them now; empty on failure.
    QByteArray page(int number);
    // How many requests for the meter it has taken so far; -1 on failure.
    int requests();

    TToolKind meter() const { return m_meter; }
    int comPort() const { return m_comPort; }
    quint16 tcpPort() const { return m_tcpPort; }
    // The pty end a link or a libmodbus master opens.
    QString linkDevice() const { return m_ownPty ? m_files.filePath(QStringLiteral("ttyLink")) : m_pty.deviceA(); }
    QString toolIniPath() const;
    const TempDataHome &dataHome() const { return m_home; }

private:
    bool startTcpOn(quint16 port);
    bool launch(const QStringList &transport);
    QStringList meterArguments() const;
    bool readLine(QString &line, int timeoutMs);

    TToolKind m_meter;
    TempDataHome m_home;
    QTemporaryDir m_files;
    PtyPair m_pty;
    QProcess m_process;
    QStringList m_arguments;
    QString m_valuesFile;
    QByteArray m_output;
    bool m_serial = false;
    bool m_ownPty = false;
    int m_comPort = 0;
    quint16 m_tcpPort = 0;
};
