#include "OptionsFrm.h"

#include "ui_OptionsFrm.h"

#include "MainFrm.h"
#include "widgets/ErrorGuard.h"

#include <QLayout>

TformOptions::TformOptions(TformMain &main)
    : TformBasicChild(main, QStringLiteral("Options")), ui(std::make_unique<Ui::TformOptions>())
{
    auto *client = new QWidget(ClientArea());
    ui->setupUi(client);
    ClientArea()->layout()->addWidget(client);
    AddLevelItems();
    connect(ui->OkButton, &QPushButton::clicked, this, Guarded([this] { OkButtonClick(); }));
    connect(ui->CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelButtonClick(); }));
    FormCreate();
    // A small fixed form: the main window opens its frame at this size.
    resize(sizeHint());
}

TformOptions::~TformOptions() = default;

void TformOptions::FormCreate()
{
    ui->cbFlowUnit->clear();
    ui->cbFlowUnit->addItems(FlowUnitNames());
    ui->cbVolumeUnit->clear();
    ui->cbVolumeUnit->addItems(VolumeUnitNames());
    ui->cbFlowUnit->setCurrentIndex(m_main.Units().Flow);
    ui->cbVolumeUnit->setCurrentIndex(m_main.Units().Volume);
}

void TformOptions::OkButtonClick()
{
    m_main.SetUnits({ui->cbFlowUnit->currentIndex(), ui->cbVolumeUnit->currentIndex()});
    CloseChild();
}

void TformOptions::CancelButtonClick()
{
    CloseChild();
}
