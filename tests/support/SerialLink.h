#pragma once

#include "link/MyCommunicationClass.h"

// Configures a link on COM1, where the fixtures put the simulator or a scripted meter, for the meter
// at address, and opens it.
inline bool OpenSerialLink(TMyCommunication &link, int address = 1, int timeoutMs = 300)
{
    TLinkConfig config;
    config.ComPort = 1;
    config.DeviceAddress = address;
    config.Timeout = timeoutMs;
    link.Configure(config);
    return link.Open();
}
