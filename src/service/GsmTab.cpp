/*
 * Moves the SMS settings between the page's controls and the meter's modem. Phone numbers and
 * events are two independent groups, each with its own read, write and status label, so one can
 * fail while the other succeeds. Each transfer runs inside RunModemOperation, whose optional
 * result separates "no outcome" from success and failure. A successful event read is also kept in
 * m_events, which the next event write falls back on for flags the lists cannot show.
 */
#include "GsmTab.h"

#include "ui_GsmTab.h"

#include "ModemOperation.h"
#include "model/TranslationUnit.h"
#include "widgets/ErrorGuard.h"

namespace {
const QString GsmReadSucceeded = QStringLiteral("Reading successfully");
const QString GsmReadFailed = QStringLiteral("Reading failed");
const QString GsmWriteSucceeded = QStringLiteral("Writed successfully");
const QString GsmWriteFailed = QStringLiteral("Write error");
const QString GsmIncorrectFormat = QStringLiteral("Incorrect format");
} // namespace

TGsmTab::TGsmTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::TGsmTab>()), m_context(context)
{
    ui->setupUi(&page);
    // The page is the context of every connection here, so they last as long as the page does. The
    // handlers use this object, which therefore has to stay alive until then.
    QObject::connect(ui->btnGSMReadNumbers, &QPushButton::clicked, &page,
                     Guarded([this] { btnGSMReadNumbersClick(); }));
    QObject::connect(ui->btnGSMWriteNumbers, &QPushButton::clicked, &page,
                     Guarded([this] { btnGSMWriteNumbersClick(); }));
    QObject::connect(ui->btnGSMReadEvents, &QPushButton::clicked, &page,
                     Guarded([this] { btnGSMReadEventsClick(); }));
    QObject::connect(ui->btnGSMWriteEvents, &QPushButton::clicked, &page,
                     Guarded([this] { btnGSMWriteEventsClick(); }));
    // Any change of the text clears the refusal mark, including the setText of a successful read.
    for (QLineEdit *edit : Phones())
        QObject::connect(edit, &QLineEdit::textChanged, &page, Guarded([this, edit] { edtGSMPhoneChange(*edit); }));
}

// Defined here because Ui::TGsmTab is complete only in this file, and unique_ptr needs the
// complete type to delete it.
TGsmTab::~TGsmTab() = default;

void TGsmTab::TranslateCaptions()
{
    ui->lblGSMPhoneRule->setText(Translate(QStringLiteral("GSM_PHONE_RULE"), ui->lblGSMPhoneRule->text()));
}

void TGsmTab::Enter()
{
    // The two reads run one after the other; the second is started whatever the first one
    // returned.
    btnGSMReadNumbersClick();
    btnGSMReadEventsClick();
}

std::array<QLineEdit *, GsmPhoneCount> TGsmTab::Phones() const
{
    // The position is the index into TGsmPhones: phones[0] belongs to edtGSMPhone1.
    return {ui->edtGSMPhone1, ui->edtGSMPhone2, ui->edtGSMPhone3};
}

std::array<QComboBox *, 5> TGsmTab::EventCombos() const
{
    return {ui->cmbGSMEventEmptyPipe, ui->cmbGSMEventZeroFlow, ui->cmbGSMEventError, ui->cmbGSMSendEventEmptyPipe,
            ui->cmbGSMSendEventZeroFlow};
}

void TGsmTab::edtGSMPhoneChange(QLineEdit &edit)
{
    MarkRefused(edit, false);
}

void TGsmTab::btnGSMReadNumbersClick()
{
    TGsmPhones phones;
    const std::optional<bool> read =
        RunModemOperation(m_context, *ui->lblGSMNumbersStatus, [&](const TProgress &progress) {
            return ReadGsmPhones(ModemAccess(m_context), phones, progress);
        });
    // Without a value there is no outcome to report, so the fields and the status text are not
    // touched here.
    if (!read)
        return;
    // A failed read leaves the numbers in the fields as they were; only the status changes.
    if (*read) {
        for (size_t i = 0; i < phones.size(); ++i)
            Phones()[i]->setText(FormatPhone(phones[i].High, phones[i].Low));
    }
    ui->lblGSMNumbersStatus->setText(*read ? GsmReadSucceeded : GsmReadFailed);
}

// Every number is checked before any is written: a refused one leaves the meter's numbers as they were.
void TGsmTab::btnGSMWriteNumbersClick()
{
    if (!m_context.Link || TOperationGuard::Busy(*m_context.Window))
        return;
    TGsmPhones phones;
    bool refused = false;
    // The loop goes on after a refused number so that every bad field is marked in one pass. With
    // fields 1 and 3 malformed, both are marked.
    for (size_t i = 0; i < phones.size(); ++i) {
        QLineEdit &edit = *Phones()[i];
        const bool ok = SplitPhone(edit.text(), phones[i].High, phones[i].Low);
        MarkRefused(edit, !ok);
        refused = refused || !ok;
    }
    if (refused) {
        ui->lblGSMNumbersStatus->setText(GsmIncorrectFormat);
        return;
    }
    const std::optional<bool> written =
        RunModemOperation(m_context, *ui->lblGSMNumbersStatus, [&](const TProgress &progress) {
            return WriteGsmPhones(ModemAccess(m_context), phones, progress);
        });
    if (written)
        ui->lblGSMNumbersStatus->setText(*written ? GsmWriteSucceeded : GsmWriteFailed);
}

void TGsmTab::btnGSMReadEventsClick()
{
    TGsmEvents events;
    const std::optional<bool> read =
        RunModemOperation(m_context, *ui->lblGSMEventsStatus, [&](const TProgress &progress) {
            return ReadGsmEvents(ModemAccess(m_context), events, progress);
        });
    if (!read)
        return;
    if (*read) {
        m_events = events;
        for (size_t i = 0; i < events.Flags.size(); ++i) {
            QComboBox *combo = EventCombos()[i];
            const int32_t flag = events.Flags[i];
            // With two items in the list, a flag of 1 selects the second and a flag of 7 gives -1,
            // an empty selection.
            combo->setCurrentIndex(flag >= 0 && flag < combo->count() ? int(flag) : -1);
        }
        ui->seGSMInterval->setValue(events.Interval);
    }
    ui->lblGSMEventsStatus->setText(*read ? GsmReadSucceeded : GsmReadFailed);
}

void TGsmTab::btnGSMWriteEventsClick()
{
    TGsmEvents events;
    for (size_t i = 0; i < events.Flags.size(); ++i) {
        const int index = EventCombos()[i]->currentIndex();
        // An index of -1 takes the flag from the last successful read, so a 7 the list could not
        // show goes back as 7. Before any such read it is the value m_events was constructed with.
        events.Flags[i] = index >= 0 ? index : m_events.Flags[i];
    }
    events.Interval = ui->seGSMInterval->value();
    const std::optional<bool> written =
        RunModemOperation(m_context, *ui->lblGSMEventsStatus, [&](const TProgress &progress) {
            return WriteGsmEvents(ModemAccess(m_context), events, progress);
        });
    if (written)
        ui->lblGSMEventsStatus->setText(*written ? GsmWriteSucceeded : GsmWriteFailed);
}
