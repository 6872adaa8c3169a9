#include "MeterRestart.h"

#include "MeterChanges.h"
#include "link/MyCommunicationClass.h"
#include "model/NodeClass.h"

void RestartMeter(TMyCommunication &link)
{
    TChange change;
    change.Key = QStringLiteral("RESTART");
    change.Name = QStringLiteral("Restart");
    change.New.Text = QStringLiteral("restart");
    // The meter restarts without answering: that the command went out is all there is to know.
    try {
        change.Outcome = link.SendInteger(link.Facts.RestartAddress, link.Facts.RestartValue)
                             ? TChangeOutcome::Written
                             : TChangeOutcome::Failed;
    } catch (const std::exception &error) {
        change.Message = QString::fromUtf8(error.what());
        MeterChanges::Record(change);
        throw;
    }
    MeterChanges::Record(change);
}

bool IsRestartCommand(const TNode &node, const TMyCommunication &link)
{
    // Nodes hold register numbers, counted from 1.
    return node.Address1 == link.Facts.RestartAddress + 1;
}
