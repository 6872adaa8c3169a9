#pragma once

#include "SimulatorProcess.h"

#include <QString>
#include <cstdint>

// A parameter of a simulated Lunor meter as the tests of both its protocols name it: by its key on
// the proprietary protocol, by its 0-based register over Modbus.
struct LunorParameter
{
    QString Key;
    int Register = 0;

    QString address(bool proprietary) const { return proprietary ? Key : QString::number(Register); }

    bool set(SimulatorProcess &simulator, bool proprietary, int32_t value) const
    {
        return simulator.command(QStringLiteral("set %1 %2").arg(address(proprietary)).arg(value));
    }
    // -1 when the simulator does not answer.
    int32_t get(SimulatorProcess &simulator, bool proprietary) const
    {
        QString reply;
        if (!simulator.command(QStringLiteral("get ") + address(proprietary), &reply))
            return -1;
        return reply.toInt();
    }
};

// The calibration parameters of a Lunor meter; the zero-flow constant only on the proprietary one.
inline const LunorParameter LunorCalibrationPoint[] = {{QStringLiteral("CALIBRATION_POINT_ONE"), 4009},
                                                       {QStringLiteral("CALIBRATION_POINT_TWO"), 4011},
                                                       {QStringLiteral("CALIBRATION_POINT_THREE"), 4013}};
inline const LunorParameter LunorMeasuredPoint[] = {{QStringLiteral("MEASURED_POINT_ONE"), 4015},
                                                    {QStringLiteral("MEASURED_POINT_TWO"), 4019},
                                                    {QStringLiteral("MEASURED_POINT_THREE"), 4023}};
inline const LunorParameter LunorDiameter{QStringLiteral("DIAMETER"), 3999};
inline const LunorParameter LunorZeroFlow{QStringLiteral("ZERO_FLOW"), 4017};
inline const LunorParameter LunorZeroFlowConstant{QStringLiteral("ZERO_FLOW_CONSTANT"), -1};
