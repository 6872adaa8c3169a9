#pragma once

#include "ServiceFixture.h"
#include "WindowProbe.h"

#include "link/MyCommunicationClass.h"
#include "service/KorvelMenuFrm.h"
#include "session/ToolProfile.h"

#include <QAbstractButton>
#include <QTest>
#include <memory>

// A service window of the clock and calibration tabs' tests: set up on a demo link or the simulator, shown, with
// a clock tab open after its password was typed. Members go in reverse order: window, link, folder.
class ClockWindow
{
public:
    // False when the link or the tab could not be opened.
    bool open(const ToolProfile &profile, int firmware, uint8_t protocol, const SimulatorProcess *simulator,
              const QString &tab, const QString &password, const TAddressMap &map = FixtureAddressMap())
    {
        m_folder.addFirmware(firmware, map);
        m_folder.writeFile(QStringLiteral("Varnex_Error.dat"), "Error 1\r\n");
        m_folder.writeFile(QStringLiteral("Korvel_Error.dat"), "Error 1\r\n");
        m_link = ConnectedLink(profile.Tool, protocol, simulator);
        if (!m_link)
            return false;
        m_window = std::make_unique<TformKorvelMenu>(profile);
        m_window->Setup(*m_link, firmware, protocol);
        m_window->show();
        PasswordDialogs passwords;
        passwords.then(PasswordDialogs::Enter(password));
        showTab(*m_window, tab);
        return currentTab(*m_window) == tab && passwords.shown() == 1;
    }

    TformKorvelMenu &window() const { return *m_window; }
    template <class T> T *control(const QString &name) const { return m_window->findChild<T *>(name); }
    QAbstractButton *button(const QString &name) const { return control<QAbstractButton>(name); }
    QString text(const QString &labelName) const { return label(*m_window, labelName); }
    // A user's mouse click.
    void press(const QString &buttonName) const { QTest::mouseClick(button(buttonName), Qt::LeftButton); }

private:
    ProgramFolder m_folder;
    std::unique_ptr<TMyCommunication> m_link;
    std::unique_ptr<TformKorvelMenu> m_window;
};
