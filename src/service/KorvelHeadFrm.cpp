#include "KorvelHeadFrm.h"

#include "ui_KorvelHeadFrm.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "operations/MeterPassword.h"
#include "session/CommLogFrm.h"

#include <QFileInfo>

namespace {
QString unsupportedFirmwareText()
{
    return Translate(QStringLiteral("UNSUPPORTED_FW"), QStringLiteral("Unsupported firmware"));
}
} // namespace

TformKorvelHead::TformKorvelHead(const ToolProfile &profile, QWidget *parent)
    : QWidget(parent), m_profile(profile), ui(std::make_unique<Ui::TformKorvelHead>())
{
    ui->setupUi(this);
    AddCommunicationLogShortcut(this);
    ui->lblDemo->hide();
    const QPixmap banner(Places::ProgramFile(QStringLiteral("Header.jpg")));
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
    m_protocol = protocol;
    m_firmwareVersion = firmware;
    ui->lblFW->setText(FirmwareVersionText(firmware));
    ui->lblSW->setText(FileVersionText());
    loadAddressMap(link);
    link.SetSecretAddresses(PasswordAddresses(m_addressMap, m_protocol));

    int32_t serialNumber = 0;
    if (!ReadWithRetry([&] { return link.ReadInteger(m_profile.Meter.SerialNumberAddress, serialNumber); }))
        throw EReadingError(QStringLiteral("Error read serial number"));
    ui->lblSerNo->setText(SerialNumberText(serialNumber));
}

void TformKorvelHead::loadAddressMap(TMyCommunication &link)
{
    switch (m_protocol) {
    case pkLunorSerial: {
        const QString name = TAddressMap::FileName(m_protocol, m_firmwareVersion);
        if (name.isEmpty()) {
            link.Close();
            throw EUnsuportedFirmwareException(unsupportedFirmwareText());
        }
        m_addressMap.LoadFromFile(Places::ProgramFile(name));
        return;
    }
    case pkDemo:
        ShowDemoLabel();
        [[fallthrough]];
    case pkModbusRtu:
    case pkModbusTcp: {
        const QString path = Places::ProgramFile(TAddressMap::FileName(m_protocol, m_firmwareVersion));
        if (!QFileInfo(path).isFile())
            throw EUnsuportedFirmwareException(unsupportedFirmwareText());
        m_addressMap.LoadFromFile(path);
        return;
    }
    default:
        throw EToolError(Translate(QStringLiteral("UNKNOWN_COMM_PROTOCOL"),
                                   QStringLiteral("Unknown communications protokol")));
    }
}

BackupFile::THeader TformKorvelHead::Identification() const
{
    return {ui->lblSW->text(), ui->lblFW->text(), ui->lblSerNo->text()};
}
