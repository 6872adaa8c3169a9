#pragma once

class TMyCommunication;
class TNode;

// The meter's restart command. The meter restarts without answering, so nothing is waited for;
// the caller closes the link afterwards. Raises "Not implemented!" on a link that cannot send it
// that way (TCP, demo).
void RestartMeter(TMyCommunication &link);

// Whether writing the node's switch is the restart command.
bool IsRestartCommand(const TNode &node, const TMyCommunication &link);
