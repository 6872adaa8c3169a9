#pragma once

#include "operations/ConnectDevice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// flowctl's command line: the tool, the connection, the command and its options. Parsing is pure
// apart from reading a named device from the tool's device list.
struct TFlowctlOptions
{
    TToolKind Tool = TToolKind::Varnex;
    TConnectionSettings Connection;
    // The device named by --port; the link opens it as COM port 0.
    QString PortDevice;
    // The command and its arguments: "get", "UNIT_NO", ...
    QStringList Command;

    bool Json = false;
    // The access level to open before the command (1 user .. 4 authorize), and where its password is.
    std::optional<int> Level;
    QString PasswordFile;
    // How often a failed read or write is repeated before it is given up.
    int Retries = 2;

    bool Raw = false; // get/set: the meter's integers
    int Day = 0;      // statistics: 0 for the meter's today
    int Month = 0;
    QString Csv;                  // statistics: the file to write
    bool Now = false;             // clock set: the computer's time and date
    double IntervalSeconds = 1.0; // live
    int Count = 0;                // live: polls before it stops, 0 until interrupted

    // scan: the slave IDs swept, whether it goes on after the first meter, the reply window's floor
    int FirstSlave = 1;
    int LastSlave = 247;
    bool FindAll = false;
    int FloorMs = 20;
    // --slave, --baud or --parity (or --serial-number) was given: tried first by a scan.
    bool SettingsGiven = false;
    // Every frame of the command's link goes to this file.
    QString Trace;
    // journal: the entries from this time on (UTC); none: all.
    std::optional<QDateTime> Since;
    // report: who did the work (default: the operating-system user) and where.
    QString Technician;
    QString Site;
};

namespace FlowctlOptions {

// The arguments without the program name. Raises EFlowctl with ecUsage for anything wrong, naming it.
TFlowctlOptions Parse(const QStringList &arguments);
// The command's words of a command line that Parse refused, as far as they can be told: what an
// error report names as its command.
QStringList CommandWords(const QStringList &arguments);
// Whether the arguments ask for the help text or the version.
bool WantsHelp(const QStringList &arguments);
bool WantsVersion(const QStringList &arguments);
QString HelpText();

} // namespace FlowctlOptions
