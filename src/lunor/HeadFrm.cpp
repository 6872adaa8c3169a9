/*
 * Brings up the device link and fills the identification labels from the meter's answers.
 * ConnectAndIdentify works in a fixed order: take over the link, configure it, open it, read the
 * firmware version, then identify the meter with that version. A failed step leaves by exception,
 * so the later labels stay as they were.
 */
#include "HeadFrm.h"

#include "ui_HeadFrm.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "operations/ConnectDevice.h"
#include "widgets/CommLogFrm.h"
#include "widgets/WaitFrm.h"

#include <QThread>

namespace {

// The meter needs a short rest after each request of the identification.
constexpr int RestAfterRequestMs = 50;

// Runs a read of the identification in the Abort/Retry loop with its rest after each attempt.
bool readWithRest(const std::function<bool()> &read)
{
    // The rest is part of the retried step, so a failed attempt is followed by it as well, before
    // a retry can reach the meter.
    return RunWithAbortRetryText(ReadingErrorText, [&] {
        const bool ok = read();
        QThread::msleep(RestAfterRequestMs);
        return ok;
    });
}

} // namespace

TformHead::TformHead(TToolKind tool, QWidget *parent)
    : QMainWindow(parent), m_tool(tool), ui(std::make_unique<Ui::TformHead>())
{
    ui->setupUi(this);
    AddCommunicationLogShortcut(this);
    QPalette panel = ui->Panel7->palette();
    panel.setColor(QPalette::Window, QColor(213, 216, 223));
    ui->Panel7->setPalette(panel);
    ui->lblDemo->hide();
    // A missing or unreadable picture gives a null pixmap, and the banner is then hidden.
    const QPixmap banner(Places::ProgramFile(QStringLiteral("Header.jpg")));
    if (banner.isNull())
        ui->Image21->hide();
    else
        ui->Image21->setPixmap(banner);
}

TformHead::~TformHead() = default;

TMyCommunication &TformHead::Link() const
{
    Q_ASSERT(m_link);
    return *m_link;
}

QWidget *TformHead::ClientArea() const
{
    return ui->pnlClient;
}

void TformHead::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Centres once only, so a window that is hidden and shown again keeps its place. A maximized
    // first show leaves the flag unset, and a later normal show still centres.
    if (!m_centred && !isMaximized()) {
        m_centred = true;
        CenterOnScreen(this);
    }
}

void TformHead::ConnectAndIdentify(uint8_t protocol, const TConnectionSettings &settings)
{
    ConnectAndIdentify(CreateLink(protocol, m_tool), settings);
}

void TformHead::ConnectAndIdentify(std::unique_ptr<TMyCommunication> link,
                                   const TConnectionSettings &settings)
{
    // Assigning frees a link from an earlier call, and the window owns the new one before any step
    // can throw.
    m_link = std::move(link);
    ConfigureLink(*m_link, settings);
    if (!m_link->Open())
        throw ECommunicationPortError(PortErrorText(*m_link));
    int version = 0;
    if (!readWithRest([&] { return m_link->ReadFirmwareVersion(version); }))
        throw ENoDeviceDetected(QStringLiteral("No device was detected"));
    ui->lblFW->setText(FirmwareVersionText(version));
    ui->lblSW->setText(FileVersionText());
    // Passing readWithRest on gives the reads of the identification the same retry question and
    // rest as the version read.
    m_meter = MeterIdentity::Identify(*m_link, version, m_link->ProtocolKind, readWithRest,
                                      MeterIdentity::TTexts::English);
    if (m_meter.Protocol == pkDemo)
        ui->lblDemo->show();
    ui->lblSerNo->setText(m_meter.SerialNumberText());
}

void TformHead::ShowUnitNumber(std::optional<int32_t> number)
{
    m_meter.UnitNumberWritten(number);
    ui->lblSerNo->setText(m_meter.SerialNumberText());
}
