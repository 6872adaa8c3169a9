#include "KorvelValuePaswFrame.h"

#include "ui_KorvelValuePaswFrame.h"

#include "EditorHost.h"
#include "PasswordEntry.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "model/TranslationUnit.h"
#include "operations/Dialogs.h"
#include "session/ErrorGuard.h"

#include <QLabel>
#include <QPushButton>

TframeKorvelValuePasw::TframeKorvelValuePasw(TEditorHost &host, TNode &node, TMyCommunication &link)
    : TframeKorvelHead(host, node, link), ui(std::make_unique<Ui::TframeKorvelValuePasw>())
{
    ui->setupUi(ClientArea());
    SetupPasswordEntry(*ui->eValue);
    Title()->setText(node.GetDisplayText());
    // The frame passes its focus on to the entry.
    setFocusProxy(ui->eValue);
    connect(ui->btnOK, &QPushButton::clicked, this, Guarded([this] { btnConfirmClick(); }));
    connect(ui->eValue, &QLineEdit::returnPressed, this, Guarded([this] { btnConfirmClick(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &TframeKorvelValuePasw::btnCancelClick);
}

TframeKorvelValuePasw::~TframeKorvelValuePasw() = default;

void TframeKorvelValuePasw::btnConfirmClick()
{
    TBusy busy(*this);
    if (Link().ProtocolKind == pkLunorSerial)
        throw EToolError(QStringLiteral("Unsuported communications protocol"));
    const std::optional<bool> accepted = SubmitPassword(Link(), Node().Address1 - 1, ui->eValue->text());
    if (!accepted)
        throw EToolError(QStringLiteral("Error read password"));
    if (*accepted) {
        Host().ExpandSelectedItem();
        return;
    }
    Dialogs::Warning(Translate(QStringLiteral("INCORRECT_PASSWORD"), QStringLiteral("Incorrect password")));
    ui->eValue->setFocus();
}

void TframeKorvelValuePasw::btnCancelClick()
{
    ui->eValue->clear();
    ui->eValue->setFocus();
}
