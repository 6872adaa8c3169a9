/*
 * Lets the user pick the flow and volume units from two lists and sends the choice by signal,
 * leaving it to the receiver to store and apply them.
 */
#include "OptionsFrm.h"

#include "ui_OptionsFrm.h"

#include "widgets/ErrorGuard.h"

#include <QLayout>

TformOptions::TformOptions(const TStatUnits &units)
    : TformBasicChild(QStringLiteral("Options")), ui(std::make_unique<Ui::TformOptions>())
{
    auto *client = new QWidget(ClientArea());
    ui->setupUi(client);
    ClientArea()->layout()->addWidget(client);
    AddLevelItems();
    connect(ui->OkButton, &QPushButton::clicked, this, Guarded([this] { OkButtonClick(); }));
    connect(ui->CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelButtonClick(); }));
    FormCreate(units);
    // A small fixed form: the main window opens its frame at this size.
    resize(sizeHint());
}

TformOptions::~TformOptions() = default;

void TformOptions::FormCreate(const TStatUnits &units)
{
    // The units are stored as list positions: a Flow of 1 selects the second name, so reordering
    // the names changes their meaning.
    ui->cbFlowUnit->clear();
    ui->cbFlowUnit->addItems(FlowUnitNames());
    ui->cbVolumeUnit->clear();
    ui->cbVolumeUnit->addItems(VolumeUnitNames());
    ui->cbFlowUnit->setCurrentIndex(units.Flow);
    ui->cbVolumeUnit->setCurrentIndex(units.Volume);
}

void TformOptions::OkButtonClick()
{
    // Sent before the child closes, while the combo boxes still exist.
    Q_EMIT UnitsChosen({ui->cbFlowUnit->currentIndex(), ui->cbVolumeUnit->currentIndex()});
    CloseChild();
}

void TformOptions::CancelButtonClick()
{
    CloseChild();
}
