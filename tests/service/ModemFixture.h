#pragma once

#include "ServiceFixture.h"

#include "service/KorvelMenuFrm.h"
#include "support/SimulatorProcess.h"

#include <QColor>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;

// The modem's registers as a Varnex 2139 holds them (0-based, as the simulator is asked).
namespace ModemRegister {
constexpr int UserPassword = 0; // PASSWORD_USER of the fixture's address map
constexpr int Present = 1015;
constexpr int RemoteIp = 1021;
constexpr int Gateway = 2650;
constexpr int User = 2682;
constexpr int Password = 2688;
constexpr int Port = 2640;
constexpr int Pin = 2642;
constexpr int PhoneHigh[] = {2620, 2624, 2628};
constexpr int PhoneLow[] = {2622, 2626, 2630};
constexpr int Events[] = {2600, 2602, 2604, 2606, 2608};
constexpr int Interval = 2610;
} // namespace ModemRegister

// A Varnex 2139 service window on the simulator (Modbus RTU on a pty), its address map the
// fixture's with the modem's keys, the simulator's user password 1111.
class ModemSession
{
public:
    ModemSession();
    // Starts the simulator, connects and sets the window up; false on a failure.
    bool start();
    // Shows a modem tab, entering the user password when asked; its Read buttons run.
    void enterTab(const QString &name);
    // The wait windows seen while body ran, as "caption gauge".
    QStringList waitsDuring(const std::function<void()> &body);

    SimulatorProcess simulator{TToolKind::Varnex};
    ProgramFolder folder;
    std::unique_ptr<TMyCommunication> link;
    std::unique_ptr<TformKorvelMenu> window;

    template <class T> T *control(const QString &name) const { return window->findChild<T *>(name); }
    QString text(const QString &labelName) const;
};

// The colour in the middle of a status circle as it is painted.
QColor CircleColour(const QLabel &shape);
QColor TextColour(const QLineEdit &edit);
