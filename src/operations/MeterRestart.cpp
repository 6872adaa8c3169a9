#include "MeterRestart.h"

#include "link/MyCommunicationClass.h"
#include "model/NodeClass.h"

void RestartMeter(TMyCommunication &link)
{
    link.SendInteger(link.Facts.RestartAddress, link.Facts.RestartValue);
}

bool IsRestartCommand(const TNode &node, const TMyCommunication &link)
{
    // Nodes hold register numbers, counted from 1.
    return node.Address1 == link.Facts.RestartAddress + 1;
}
