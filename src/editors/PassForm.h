#pragma once

#include "operations/MeterPassword.h"

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class TAddressMap;
class TMyCommunication;
namespace Ui {
class TformPassword;
}

// Asks for the password of one access level. With the register protocols the typed number is
// written into the level's register and read back: the meter answers 1 when it took it. With the
// proprietary protocol the meter's stored password is read and compared as text. The modal result
// is mrOk once the password was accepted and mrCancel when the user gave up.
class TformPassword : public QDialog
{
    Q_OBJECT
public:
    enum TModalResult : int
    {
        mrOk = 1,
        mrCancel = 2
    };

    // accessLevel 1..4; translateCaption: the group caption from the dictionary, else fixed;
    // passwordLength: the characters the entry takes.
    TformPassword(QWidget *owner, uint8_t protocol, const TAddressMap &addressMap, TMyCommunication &link,
                  int accessLevel, bool translateCaption, int passwordLength = 8);
    ~TformPassword() override;

    int AccessLevel() const { return m_accessLevel; }

    // The OK button. Raises EReadingError with "Communication error" when the password cannot be
    // written and the user aborts; a refused password shows "Incorrect password" and keeps the
    // dialog open.
    void Confirm();

    void reject() override;

private:
    void refuse(bool withIcon);

    std::unique_ptr<Ui::TformPassword> ui;
    uint8_t m_protocol;
    const TAddressMap &m_addressMap;
    TMyCommunication &m_link;
    int m_accessLevel;
};
