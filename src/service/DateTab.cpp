/*
 * Connects a calendar and a label to the meter's date. The read and write buttons go through
 * ReadClockDate and WriteClockDate, and both paths end in ShowDate, which sets label and calendar
 * together. When a command yields no date, the display stays as it was.
 */
#include "DateTab.h"

#include "ui_DateTab.h"

#include "ClockCommand.h"
#include "model/TranslationUnit.h"
#include "widgets/ErrorGuard.h"

#include <QDate>
#include <QTextCharFormat>

namespace {
// As the tab's label shows it: "18 . 12 . 2026".
QString DateLabelText(const TClockDate &date)
{
    // Day and month are padded to two digits: 5 March 2026 gives "05 . 03 . 2026".
    return QString::asprintf("%02d . %02d . %02d", date.Day, date.Month, date.Year);
}

// The casts lose nothing for the dates the calendar offers, as its range ends at year 9999.
TClockDate ClockDate(const QDate &date)
{
    return {uint16_t(date.day()), uint16_t(date.month()), uint16_t(date.year())};
}
} // namespace

TDateTab::TDateTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::DateTab>()), m_context(context)
{
    ui->setupUi(&page);
    // The calendar's own Saturday format is the starting point, so only the text colour changes;
    // Sunday then gets the same format.
    QTextCharFormat weekend = ui->mxCalendar1->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QColor(192, 192, 192)); // silver
    ui->mxCalendar1->setWeekdayTextFormat(Qt::Saturday, weekend);
    ui->mxCalendar1->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Every date the meter's packed word can hold can be shown.
    ui->mxCalendar1->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    ui->mxCalendar1->setSelectedDate(QDate::currentDate());
    // A read can throw EReadingError, and Qt does not support exceptions that leave a slot, so the
    // handlers are connected through Guarded.
    connect(ui->btnReadDate, &QPushButton::clicked, this, Guarded([this] { btnReadDateClick(); }));
    connect(ui->btnWriteDate, &QPushButton::clicked, this, Guarded([this] { btnWriteDateClick(); }));
    connect(ui->btnWritePcDate, &QPushButton::clicked, this, Guarded([this] { btnWritePcDateClick(); }));
    connect(ui->btnGoToday, &QPushButton::clicked, this, Guarded([this] { btnGoTodayClick(); }));
}

TDateTab::~TDateTab() = default;

void TDateTab::TranslateCaptions()
{
    // Each button's present caption is passed along as the default text for its key.
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {ui->btnReadDate, "READ_DATE"},
        {ui->btnWriteDate, "WRITE_DATE"},
        {ui->btnWritePcDate, "SET_PC_DATE"},
        {ui->btnGoToday, "GO_TODAY"},
    };
    for (const auto &[button, key] : buttons)
        button->setText(Translate(QLatin1String(key), button->text()));
    ui->lblNowInMemDate->setText(Translate(QStringLiteral("NOW_IN_MEM"), ui->lblNowInMemDate->text()));
    ui->lblDateMem->setText(Translate(QStringLiteral("UNKNOWN"), ui->lblDateMem->text()));
}

// A word that is no date changes nothing: neither the calendar nor "Now In Memory".
void TDateTab::btnReadDateClick()
{
    const std::optional<TClockDate> date = ReadClockDate(m_context);
    if (date)
        ShowDate(*date);
}

void TDateTab::btnWriteDateClick()
{
    WriteDate([this] { return ui->mxCalendar1->selectedDate(); });
}

// The computer's date at the moment of each attempt, so a retry after midnight sends the new day.
void TDateTab::btnWritePcDateClick()
{
    WriteDate(&QDate::currentDate);
}

// Moves only the selection; nothing is sent to the meter until a write button is pressed.
void TDateTab::btnGoTodayClick()
{
    ui->mxCalendar1->setSelectedDate(QDate::currentDate());
}

void TDateTab::WriteDate(const std::function<QDate()> &date)
{
    // The lambda may hold date by reference because WriteClockDate finishes before it returns. It
    // converts to the meter's date type on each call.
    const std::optional<TClockDate> written = WriteClockDate(m_context, [&date] { return ClockDate(date()); });
    if (written)
        ShowDate(*written);
}

// Because the selection follows the date too, writing the computer's date also moves the calendar
// to that day.
void TDateTab::ShowDate(const TClockDate &date)
{
    ui->lblDateMem->setText(DateLabelText(date));
    ui->mxCalendar1->setSelectedDate(QDate(date.Year, date.Month, date.Day));
}
