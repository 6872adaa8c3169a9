#include "KorvelValueISelFrame.h"

#include "ui_KorvelValueISelFrame.h"

#include "EditorHost.h"
#include "model/NodeClass.h"
#include "operations/Dialogs.h"
#include "operations/ParameterValue.h"
#include "widgets/ErrorGuard.h"

#include <QPushButton>

TframeKorvelValueISel::TframeKorvelValueISel(TEditorHost &host, TNode &node, TMyCommunication &link)
    : TframeKorvelHead(host, node, link), ui(std::make_unique<Ui::TframeKorvelValueISel>())
{
    ui->setupUi(ClientArea());
    connect(ui->btnWrite, &QPushButton::clicked, this, Guarded([this] { btnWriteClick(); }));
    ui->cbValues->addItems(ParameterValue::SelectionOptions(node));
    ui->cbValues->setCurrentIndex(-1);

    TBusy busy(*this);
    int32_t value = 0;
    // A value without an option leaves the choice empty.
    if (ReadNodeValue(1, value) && value >= 0 && value < ui->cbValues->count())
        ui->cbValues->setCurrentIndex(value);
    busy.Step();
}

TframeKorvelValueISel::~TframeKorvelValueISel() = default;

void TframeKorvelValueISel::btnWriteClick()
{
    // No choice on show (the read failed, or the meter holds a value without an option): writing
    // "no position" would put a value into the meter that nobody chose.
    const int position = ui->cbValues->currentIndex();
    if (position < 0) {
        Dialogs::Plain(QStringLiteral("Choose a value first: none is selected."));
        return;
    }
    TBusy busy(*this, TBusy::Write);
    // Only the meter's communication settings end the session here; passwords are no choices.
    if (WriteNodeValue(1, position) && Rules().KeyedWriteEffects &&
        ParameterValue::ChangesCommunication(Node().Key1))
        ReportCommunicationChange();
    busy.Step();
}
