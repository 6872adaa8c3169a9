/*
 * Gathers the content of a service report: one pass over the meter's nodes turns the readable
 * parameters into rows grouped by menu path, and three calibration points follow. One reader
 * serves the whole pass and counts the reads without an answer, so a silent meter also ends the
 * calibration reads. Whether a password folder is open is asked through the caller's callback.
 * Read leaves the technician, the site and the changes empty; SessionChanges picks the changes
 * from the journal file.
 */
#include "ServiceReport.h"

#include "MeterIdentity.h"
#include "ParameterValue.h"
#include "QSet"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "model/ValueEncodings.h"

#include <QHash>

namespace {

constexpr int GoneAfterFailures = 3;
const QString DiameterKey = QStringLiteral("DIAMETER");

// Reads with a count of the failures in a row; once the meter is taken for gone nothing is asked.
class TReader
{
public:
    explicit TReader(TMyCommunication &link) : m_link(link) {}

    // A success sets the count back to zero: failure, failure, success, failure stands at 1. At
    // three in a row nothing is sent any more, and since nothing can then succeed, the reader
    // stays gone for the rest of the report.
    std::optional<int32_t> Integer(int address)
    {
        if (Gone())
            return std::nullopt;
        int32_t value = 0;
        if (m_link.ReadInteger(address, value)) {
            m_failures = 0;
            return value;
        }
        ++m_failures;
        return std::nullopt;
    }
    bool Gone() const { return m_failures >= GoneAfterFailures; }

private:
    TMyCommunication &m_link;
    int m_failures = 0;
};

QString withUnit(const QString &text, const QString &unit)
{
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

} // namespace

namespace ServiceReport {

TContent Read(TMyCommunication &link, const TMeterIdentity &meter, const TNodes &nodes,
              const TLevelOpen &open, const TProgress &progress)
{
    TContent content;
    content.Tool = ToolName(meter.Tool);
    content.Software = FileVersionText();
    content.Firmware = meter.FirmwareText().trimmed();
    content.SerialNumber = meter.SerialNumberText();
    content.Date = QDateTime::currentDateTime();

    QHash<int32_t, const TNode *> byId;
    QSet<int32_t> branches;         // folders holding folders
    // Decides whether a folder is named in the path: under A, a folder B with one value and no
    // subfolder gives "A", with two values "A / B".
    QHash<int32_t, int> valueCount; // values by their folder
    for (const auto &node : nodes) {
        byId.insert(node->Id, node.get());
        if (node->IsFolder())
            branches.insert(node->ParentId);
        else
            ++valueCount[node->ParentId];
    }
    QHash<int32_t, bool> levelOpen; // password folders asked so far
    // Walks from the node's parent up to the top, prepending names, and gives false at the first
    // closed password folder. The path is then incomplete, so it is to be used after true alone.
    const auto reachable = [&](const TNode &node, QStringList &path) {
        path.clear();
        const TNode *parent = byId.value(node.ParentId);
        // A structure whose parents run in a circle ends after every node was passed once.
        for (int steps = 0; parent && steps < nodes.Count(); ++steps, parent = byId.value(parent->ParentId)) {
            if (parent->Kind == nkPasw) {
                // The callback may have to ask the meter, so its answer is kept for the other
                // values below the same folder.
                if (!levelOpen.contains(parent->Id))
                    levelOpen.insert(parent->Id, open(*parent));
                if (!levelOpen.value(parent->Id))
                    return false;
            }
            path.prepend(parent->GetDisplayText());
        }
        // A leaf of the tree with a single value is that value's item: the group is the folder the
        // item stands in.
        if (!branches.contains(node.ParentId) && valueCount.value(node.ParentId) == 1 && !path.isEmpty())
            path.removeLast();
        return true;
    };

    TReader reader(link);
    QStringList path;
    int done = 0;
    for (const auto &node : nodes) {
        ++done;
        // Skipped nodes count too, and the last tenth is left to the calibration: the 50th of 200
        // nodes gives 90 * 50 / 200 = 22.
        if (progress)
            progress(90 * done / std::max(1, nodes.Count()));
        const ParameterValue::TAccess access = ParameterValue::AccessOf(*node);
        if (access == ParameterValue::TAccess::Folder || access == ParameterValue::TAccess::Secret ||
            access == ParameterValue::TAccess::Command || !reachable(*node, path))
            continue;
        const QString sectionPath = path.join(QStringLiteral(" / "));
        // Compared with the last section alone, so rows keep the order of the structure; a path
        // that comes back after another one opens a second section.
        if (content.Sections.isEmpty() || content.Sections.last().Path != sectionPath)
            content.Sections << TSection{sectionPath, {}};
        TRow row;
        row.Name = node->GetDisplayText();
        row.Unit = ParameterValue::ValueUnit(*node, 1);
        QStringList values;
        bool read = true;
        for (int value = 1; value <= (node->Kind == nk4Win ? 4 : 1); ++value) {
            std::optional<int32_t> raw;
            try {
                // The address is worked out before Integer is entered, so a key that throws here
                // adds nothing to the count of failures.
                raw = reader.Integer(meter.ParameterAddress(*node, value));
            } catch (const EToolError &) {
                // A key the address map lacks has nothing to read.
            }
            // One missing part makes the whole row unread: a value of four parts is not shown in
            // pieces.
            if (!raw) {
                read = false;
                break;
            }
            values << ParameterValue::ValueText(*node, value, *raw);
        }
        row.Read = read;
        if (read) {
            row.Value = values.join(QStringLiteral(" / "));
            if (node->Key1.compare(DiameterKey, Qt::CaseInsensitive) == 0)
                content.Diameter = withUnit(row.Value, row.Unit);
        } else {
            content.Unread << row.Name;
        }
        content.Sections.last().Rows << row;
    }

    for (int n = 1; n <= 3; ++n) {
        TCalibrationPoint point;
        point.Index = n;
        int32_t value = 0;
        int32_t measured = 0;
        try {
            if (!reader.Gone() && link.ReadCalibrationPair(n, value, measured)) {
                point.Point = value;
                point.Measured = measured;
            }
        } catch (const EToolError &) {
            // The link has no such command (Lunor's own protocol).
        }
        // Added even when nothing was read, so the list holds points 1 to 3 with the missing
        // numbers left empty.
        content.Calibration << point;
    }
    if (progress)
        progress(100);
    return content;
}

QList<TJournalEntry> SessionChanges(const TServiceJournal &journal)
{
    QList<TJournalEntry> changes;
    for (const TJournalEntry &entry : ServiceJournal::ReadFile(journal.Path()).Entries) {
        // The file is kept per meter and holds earlier sessions as well.
        if (entry.Session == journal.Session())
            changes << entry;
    }
    return changes;
}

} // namespace ServiceReport
