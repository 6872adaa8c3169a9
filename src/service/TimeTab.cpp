#include "TimeTab.h"

#include "ui_TimeTab.h"

#include "ClockCommand.h"
#include "model/TranslationUnit.h"
#include "widgets/ErrorGuard.h"

#include <QStyle>
#include <QTime>

namespace {
constexpr int TimeTextPixels = 37;

QString TimeText(const TClockTime &time)
{
    return QString::asprintf("%02d : %02d", time.Hours, time.Minutes);
}

// |tag| 1 steps the seconds, 2 the minutes, 3 the hours, up for a positive tag; a field that runs
// over carries into the next larger one, the hours wrap without touching the date.
TClockTime Stepped(TClockTime time, int tag)
{
    const int delta = tag > 0 ? 1 : -1;
    switch (tag > 0 ? tag : -tag) {
    case 1:
        time.Seconds += delta;
        break;
    case 2:
        time.Minutes += delta;
        break;
    case 3:
        time.Hours += delta;
        break;
    default:
        break;
    }
    // A field that ran out of its range starts over; the carry goes to the next larger field.
    const auto wrap = [](int32_t &field, int32_t limit) {
        if (field < 0) {
            field = limit - 1;
            return -1;
        }
        if (field >= limit) {
            field = 0;
            return 1;
        }
        return 0;
    };
    time.Minutes += wrap(time.Seconds, 60);
    time.Hours += wrap(time.Minutes, 60);
    wrap(time.Hours, 24);
    return time;
}

TClockTime PcTime()
{
    const QTime now = QTime::currentTime();
    return {now.second(), now.minute(), now.hour()};
}
} // namespace

TTimeTab::TTimeTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::TimeTab>()), m_context(context)
{
    ui->setupUi(&page);
    QFont font = ui->lblTime->font();
    font.setPixelSize(TimeTextPixels);
    ui->lblTime->setFont(font);
    for (QToolButton *arrow : {ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton15, ui->SpeedButton16}) {
        const bool up = arrow->property("tag").toInt() > 0;
        arrow->setIcon(arrow->style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        connect(arrow, &QToolButton::clicked, this, Guarded([this, arrow] { SpeedButton3Click(*arrow); }));
    }
    connect(ui->btnReadTime, &QPushButton::clicked, this, Guarded([this] { btnReadTimeClick(); }));
    connect(ui->btnWriteTime, &QPushButton::clicked, this, Guarded([this] { btnWriteTimeClick(); }));
    connect(ui->btnWritePcTime, &QPushButton::clicked, this, Guarded([this] { btnWritePcTimeClick(); }));
}

TTimeTab::~TTimeTab() = default;

void TTimeTab::TranslateCaptions()
{
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {ui->btnReadTime, "READ_TIME"},
        {ui->btnWriteTime, "WRITE_TIME"},
        {ui->btnWritePcTime, "SET_PC_TIME"},
    };
    for (const auto &[button, key] : buttons)
        button->setText(Translate(QLatin1String(key), button->text()));
    ui->lblNowInMemTime->setText(Translate(QStringLiteral("NOW_IN_MEM"), ui->lblNowInMemTime->text()));
    ui->lblTimeMem->setText(Translate(QStringLiteral("UNKNOWN"), ui->lblTimeMem->text()));
}

void TTimeTab::SpeedButton3Click(const QAbstractButton &button)
{
    IncTime(button);
}

void TTimeTab::IncTime(const QAbstractButton &button)
{
    EditedTime = Stepped(EditedTime, button.property("tag").toInt());
    ShowEditedTime();
}

void TTimeTab::ShowEditedTime()
{
    ui->lblTime->setText(TimeText(EditedTime));
}

void TTimeTab::btnReadTimeClick()
{
    const std::optional<TClockTime> time = ReadClockTime(m_context);
    if (!time)
        return;
    EditedTime = *time;
    ShowEditedTime();
    ui->lblTimeMem->setText(TimeText(*time));
}

// The seconds are those of the last read, or 0.
void TTimeTab::btnWriteTimeClick()
{
    WriteTime([this] { return EditedTime; });
}

// The computer's time at the moment of each attempt, seconds included, so a retry sends no stale one.
void TTimeTab::btnWritePcTimeClick()
{
    WriteTime(PcTime);
}

// What was written becomes the edited time and shows in both displays.
void TTimeTab::WriteTime(const std::function<TClockTime()> &time)
{
    const std::optional<TClockTime> written = WriteClockTime(m_context, time);
    if (!written)
        return;
    EditedTime = *written;
    ShowEditedTime();
    ui->lblTimeMem->setText(TimeText(*written));
}
