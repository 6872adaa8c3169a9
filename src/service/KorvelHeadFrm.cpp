/*
 * Builds the upper part of the service window and keeps the identity of the connected meter in
 * m_meter. Identify() fills it once a link exists, and the accessors in the header serve derived
 * windows from it, so their values mean nothing before that call.
 */
#include "KorvelHeadFrm.h"

#include "ui_KorvelHeadFrm.h"

#include "link/MyCommunicationClass.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "widgets/CommLogFrm.h"

TformKorvelHead::TformKorvelHead(const ToolProfile &profile, QWidget *parent)
    : QWidget(parent), m_profile(profile), ui(std::make_unique<Ui::TformKorvelHead>())
{
    ui->setupUi(this);
    AddCommunicationLogShortcut(this);
    ui->lblDemo->hide();
    const QPixmap banner(Places::ProgramFile(QStringLiteral("Header.jpg")));
    // A missing or unreadable picture gives a null pixmap; the label is then hidden.
    if (banner.isNull())
        ui->imgHeader->hide();
    else
        ui->imgHeader->setPixmap(banner);
}

TformKorvelHead::~TformKorvelHead() = default;

QWidget *TformKorvelHead::ClientArea() const
{
    return ui->pnlClient;
}

void TformKorvelHead::ShowDemoLabel()
{
    ui->lblDemo->show();
}

void TformKorvelHead::Identify(TMyCommunication &link, int firmware, uint8_t protocol)
{
    ui->lblFW->setText(FirmwareVersionText(firmware));
    ui->lblSW->setText(FileVersionText());
    // When this throws, m_meter keeps its former value, although the version labels have already
    // changed.
    m_meter = MeterIdentity::Identify(link, firmware, protocol, ReadWithRetry, MeterIdentity::TTexts::Translated);
    if (protocol == pkDemo)
        ShowDemoLabel();
    ui->lblSerNo->setText(m_meter.SerialNumberText());
}

void TformKorvelHead::ShowUnitNumber(std::optional<int32_t> number)
{
    // The text is taken from m_meter after the update, so label and identity agree.
    m_meter.UnitNumberWritten(number);
    ui->lblSerNo->setText(m_meter.SerialNumberText());
}
