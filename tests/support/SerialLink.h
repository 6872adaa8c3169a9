#pragma once

#include "link/MyCommunicationClass.h"
#include "link/SerialPortSetup.h"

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

// The benchmarks' wire: the simulator at address 1 on comPort, 19200 baud 8E1, as a site's meter.
inline bool OpenBenchLink(TMyCommunication &link, int comPort)
{
    TLinkConfig config;
    config.ComPort = comPort;
    config.DeviceAddress = 1;
    config.Speed = br19200;
    config.Parity = ptEVEN;
    config.Timeout = 1000;
    link.Configure(config);
    return link.Open();
}
