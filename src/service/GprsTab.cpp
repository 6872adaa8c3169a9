/*
 * Reads and writes the modem's GPRS settings and shows the modem's state as a coloured circle.
 * Entering the tab starts a read, which fills the edits only once it has succeeded as a whole. A
 * write first checks the edits and marks the refused ones, and sends nothing while one is refused.
 * Both run through RunModemOperation, whose result is empty, false or true. ShowModem remembers
 * the state last shown, so that a change of language can draw it again.
 */
#include "GprsTab.h"

#include "ui_GprsTab.h"

#include "ModemOperation.h"
#include "model/TranslationUnit.h"
#include "widgets/ErrorGuard.h"

#include <QIntValidator>
#include <QPainter>
#include <QPixmap>

namespace {
const QString GprsReadSucceeded = QStringLiteral("Reading successfully");
const QString GprsReadFailed = QStringLiteral("Reading failed");
const QString GprsWriteSucceeded = QStringLiteral("GPRS setting writed successfully");
const QString GprsWriteFailed = QStringLiteral("GPRS setting writed failed");
const QString GprsIncorrectFormat = QStringLiteral("Incorrect format");

// The half-pixel inset keeps the one-pixel outline inside the pixmap: for size 16 the ellipse runs
// from 0.5 to 15.5, and the pen covers 0 to 16.
QPixmap circle(const QColor &colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return pixmap;
}

// The link carries one byte per character: a text outside Latin-1 would reach the meter changed.
bool fitsTheMeter(const QString &text)
{
    // A character outside Latin-1 does not survive the trip there and back, so the texts differ:
    // "é" passes, "€" is refused.
    return QString::fromLatin1(text.toLatin1()) == text;
}
} // namespace

TGprsTab::TGprsTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::TGprsTab>()), m_context(context)
{
    ui->setupUi(&page);
    // The edit is the validator's parent and deletes it. A validator still lets unfinished input
    // such as an empty text stand, so the write handler checks the PIN again.
    ui->seGPRS_PIN->setValidator(new QIntValidator(ui->seGPRS_PIN));
    ShowModem(TModemShown::Unknown);
    QObject::connect(ui->btnGPRS_Read, &QPushButton::clicked, &page, Guarded([this] { btnGPRS_ReadClick(); }));
    QObject::connect(ui->btnGPRS_Write, &QPushButton::clicked, &page, Guarded([this] { btnGPRS_WriteClick(); }));
    // A change to an edit removes its refused mark, also when a read fills in the new text; the
    // mark returns only at the next write that refuses it.
    for (QLineEdit *edit : {ui->edtGPRS_Gateway, ui->edtGPRS_User, ui->edtGPRS_Password, ui->seGPRS_PIN})
        QObject::connect(edit, &QLineEdit::textChanged, &page, Guarded([edit] { MarkRefused(*edit, false); }));
}

TGprsTab::~TGprsTab() = default;

void TGprsTab::TranslateCaptions()
{
    ShowModem(m_modem);
}

// A successful read replaces edits that were not yet written, so leaving the tab and coming back
// can discard them.
void TGprsTab::Enter()
{
    btnGPRS_ReadClick();
}

void TGprsTab::ShowModem(TModemShown state)
{
    struct TLook
    {
        QColor Colour;
        const char *Key;
        const char *Text;
    };
    // The table is indexed by the value of TModemShown, so its rows must stay in the order of that
    // enum, and a new state needs its row at the matching position.
    static const TLook looks[] = {
        {Qt::white, "GPRS_MODEM_UNKNOWN", "Modem state unknown"},
        {Qt::white, "GPRS_MODEM_READING", "Reading the modem state"},
        {QColor(0, 128, 0), "GPRS_MODEM_PRESENT", "Modem present"},
        {QColor(192, 192, 192), "GPRS_MODEM_ABSENT", "Modem absent"},
        {QColor(255, 0, 0), "GPRS_MODEM_FAILED", "Modem state not read"},
    };
    m_modem = state;
    const TLook &look = looks[int(state)];
    ui->shpGPRS_Status->setPixmap(circle(look.Colour, ui->shpGPRS_Status->width()));
    const QString text = Translate(QLatin1String(look.Key), QLatin1String(look.Text));
    ui->shpGPRS_Status->setAccessibleName(text);
    ui->shpGPRS_Status->setToolTip(text);
}

void TGprsTab::btnGPRS_ReadClick()
{
    TGprsState state;
    const std::optional<bool> read =
        RunModemOperation(m_context, *ui->lblGPRS_Status, [&](const TProgress &progress) {
            // Cleared before the read starts, so an address from an earlier read does not remain
            // beside a failed one.
            ui->lblGPRS_IPaddress->clear();
            ShowModem(TModemShown::Reading);
            return ReadGprsSettings(ModemAccess(m_context), state, progress);
        });
    // An empty result is no failure: neither the status text nor the modem state is set for it
    // here.
    if (!read)
        return;
    if (!*read) {
        ui->lblGPRS_Status->setText(GprsReadFailed);
        ShowModem(TModemShown::Failed);
        return;
    }
    ui->edtGPRS_Gateway->setText(state.Settings.Gateway);
    ui->edtGPRS_User->setText(state.Settings.User);
    ui->edtGPRS_Password->setText(state.Settings.Password);
    ui->seGPRS_Port->setValue(state.Settings.Port);
    ui->seGPRS_PIN->setText(QString::number(state.Settings.Pin));
    ui->lblGPRS_IPaddress->setText(FormatIpAddress(state.RemoteIp));
    ShowModem(state.ModemPresent ? TModemShown::Present : TModemShown::Absent);
    ui->lblGPRS_Status->setText(GprsReadSucceeded);
}

void TGprsTab::btnGPRS_WriteClick()
{
    // Checked before the edits are looked at, so a press without a link or during another
    // operation changes no marks and no status text.
    if (!m_context.Link || TOperationGuard::Busy(*m_context.Window))
        return;
    TGprsSettings settings;
    settings.Gateway = ui->edtGPRS_Gateway->text();
    settings.User = ui->edtGPRS_User->text();
    settings.Password = ui->edtGPRS_Password->text();
    settings.Port = ui->seGPRS_Port->value();
    bool pinIsNumber = false;
    // toInt reports failure through the flag: "12" gives 12 and true, an empty text gives 0 and
    // false, and that 0 is never sent.
    settings.Pin = ui->seGPRS_PIN->text().toInt(&pinIsNumber);
    bool refused = false;
    // The loop does not stop at the first refusal, so one press marks every bad edit and clears
    // the marks of the good ones. A gateway with "€" and an empty PIN are both marked at once.
    for (const auto &[edit, ok] : {std::pair{ui->edtGPRS_Gateway, fitsTheMeter(settings.Gateway)},
                                   std::pair{ui->edtGPRS_User, fitsTheMeter(settings.User)},
                                   std::pair{ui->edtGPRS_Password, fitsTheMeter(settings.Password)},
                                   std::pair{ui->seGPRS_PIN, pinIsNumber}}) {
        MarkRefused(*edit, !ok);
        refused = refused || !ok;
    }
    if (refused) {
        ui->lblGPRS_Status->setText(GprsIncorrectFormat);
        return;
    }
    const std::optional<bool> written =
        RunModemOperation(m_context, *ui->lblGPRS_Status, [&](const TProgress &progress) {
            return WriteGprsSettings(ModemAccess(m_context), settings, progress);
        });
    if (written)
        ui->lblGPRS_Status->setText(*written ? GprsWriteSucceeded : GprsWriteFailed);
}
