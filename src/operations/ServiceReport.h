#pragma once

#include "Progress.h"
#include "ServiceJournal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TMyCommunication;
class TNode;
class TNodes;
struct TMeterIdentity;

// What the service report for the customer holds, read from the meter without widgets: the
// identification, every parameter the open access levels can read with its value and unit, grouped
// as the menu tree groups them, the calibration points and the changes of the session. The windows
// and flowctl lay it out on paper (widgets/ServiceReportDocument).
namespace ServiceReport {

struct TRow
{
    QString Name;
    QString Value; // as the service window shows it; empty when not read
    QString Unit;
    bool Read = false;
};

// A folder of the menu tree with the values it holds itself; Path names it from the top.
struct TSection
{
    QString Path;
    QList<TRow> Rows;
};

struct TCalibrationPoint
{
    int Index = 0;
    std::optional<int32_t> Point;
    std::optional<int32_t> Measured;
};

struct TContent
{
    QString Tool;
    QString Software;
    QString Firmware;
    QString SerialNumber;
    QString Diameter; // empty where the meter has none
    QDateTime Date;
    QString Technician;
    QString Site;
    QList<TSection> Sections;
    QList<TCalibrationPoint> Calibration;
    QList<TJournalEntry> Changes;
    // Values that could not be read, by name.
    QStringList Unread;
};

// Whether the access level of a password folder is open: the windows know which they opened,
// flowctl asks the meter.
using TLevelOpen = std::function<bool(const TNode &passwordFolder)>;

// Reads the meter: each value once, in the order of the structure; the parameters behind a closed
// password folder are left out. After three reads in a row without an answer the meter is taken for
// gone: the values left are marked unread without asking it, so a report never waits long and never
// shows a value it did not read. progress goes from 0 to 100.
TContent Read(TMyCommunication &link, const TMeterIdentity &meter, const TNodes &nodes,
              const TLevelOpen &open, const TProgress &progress = {});

// The changes of a session in the journal, oldest first.
QList<TJournalEntry> SessionChanges(const TServiceJournal &journal);

} // namespace ServiceReport
