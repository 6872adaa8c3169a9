#include "PassForm.h"

#include "ui_PassForm.h"

#include "PasswordEntry.h"
#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/Dialogs.h"
#include "session/ErrorGuard.h"
#include "session/WaitFrm.h"

namespace {
QString incorrectPasswordText()
{
    return Translate(QStringLiteral("INCORRECT_PASSWORD"), QStringLiteral("Incorrect password"));
}
} // namespace

const std::array<TPasswordLevel, 4> &PasswordLevels()
{
    static const std::array<TPasswordLevel, 4> levels = {{
        {QStringLiteral("PASSWORD_USER"), QStringLiteral("Password (user)")},
        {QStringLiteral("PASSWORD_SERVICE"), QStringLiteral("Password (Service)")},
        {QStringLiteral("PASSWORD_FACTORY"), QStringLiteral("Password (Factory)")},
        {QStringLiteral("PASSWORD_AUTHORIZE"), QStringLiteral("Password (Authorize)")},
    }};
    return levels;
}

int32_t PasswordNumber(const QString &text)
{
    bool ok = false;
    const int32_t number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

TformPassword::TformPassword(QWidget *owner, uint8_t protocol, const TAddressMap &addressMap,
                             TMyCommunication &link, int accessLevel, bool translateCaption,
                             int passwordLength)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TformPassword>()), m_protocol(protocol), m_addressMap(addressMap), m_link(link),
      m_accessLevel(accessLevel)
{
    ui->setupUi(this);
    SetupPasswordEntry(*ui->eValue, passwordLength);

    const TPasswordLevel &level = PasswordLevels().at(size_t(accessLevel - 1));
    ui->gbPassword->setTitle(translateCaption ? Translate(level.Key, level.Caption) : level.Caption);

    connect(ui->btnOK, &QPushButton::clicked, this, Guarded([this] { Confirm(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &TformPassword::reject);
    ui->eValue->setFocus();
    adjustSize();
}

TformPassword::~TformPassword() = default;

void TformPassword::reject()
{
    done(mrCancel);
}

void TformPassword::refuse(bool withIcon)
{
    if (withIcon)
        Dialogs::Error(incorrectPasswordText());
    else
        Dialogs::Plain(incorrectPasswordText());
    ui->eValue->setFocus();
}

void TformPassword::Confirm()
{
    const QString key = PasswordLevels().at(size_t(m_accessLevel - 1)).Key;
    const QString typed = ui->eValue->text();
    bool accepted = false;
    {
        const TWaitCursor cursor;
        if (m_protocol == pkLunorSerial) {
            // The meter keeps the password itself; compared as texts, so a leading zero does not match.
            const int address = m_addressMap.GetAddress(m_protocol, key);
            int32_t stored = 0;
            if (!ReadWithRetry([&] { return m_link.ReadInteger(address, stored); }))
                return;
            accepted = QString::number(stored) == typed;
        } else if (m_protocol > pkDemo) {
            throw EToolError(Translate(QStringLiteral("UNKNOWN_COMM_PROTOCOL"),
                                       QStringLiteral("Unknown communications protokol")));
        } else {
            const std::optional<bool> answer =
                SubmitPassword(m_link, m_addressMap.GetAddress(m_protocol, key), typed);
            if (!answer)
                throw EReadingError(
                    Translate(QStringLiteral("COMMUNICATION_ERROR"), QStringLiteral("Communication error")));
            accepted = *answer;
        }
    }
    if (accepted)
        done(mrOk);
    else
        refuse(m_protocol != pkLunorSerial);
}
