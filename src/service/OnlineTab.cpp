/*
 * Polls the meter on a timer between Start and Stop and spreads each reading over the live
 * display, an optional mirror of it, the table of error flags and a record file. OnlineTimerTimer
 * reads one poll, which ShowPoll hands on; the timer is stopped for the read and re-armed
 * afterwards. m_polling carries the wish to go on, so a Stop that arrives during a read holds.
 * Recording runs on top of the polling: it adds a line for each successful poll and ends with
 * Leave, with the button or when the file refuses a line.
 */
#include "OnlineTab.h"

#include "ui_OnlineTab.h"

#include "OnlineDisplay.h"
#include "link/MyCommunicationClass.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "operations/Dialogs.h"
#include "operations/MeterIdentity.h"
#include "session/ToolProfile.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int CellsPerRow = 4;
constexpr int CellMinimumHeight = 30;
// The failures in a row after which the user is told.
constexpr int FailuresBeforeNotice = 3;
const QColor FlagSet(255, 0, 0);
const QColor FlagClear(255, 255, 255);

void Fill(QWidget &widget, const QColor &color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

QString RecordFailText(const QString &path, const QString &error)
{
    return FillIn(Translate(QStringLiteral("ONLINE_RECORD_FAIL"),
                            QStringLiteral("Cannot write the record file \"%s\": %s")),
                  {QDir::toNativeSeparators(path), error});
}

// What a screen reader tells of an error flag's cell.
QString FlagState(bool set)
{
    return set ? Translate(QStringLiteral("ERROR_FLAG_ON"), QStringLiteral("on"))
               : Translate(QStringLiteral("ERROR_FLAG_OFF"), QStringLiteral("off"));
}

QString RecordCaption(bool recording)
{
    return recording ? Translate(QStringLiteral("ONLINE_RECORD_STOP"), QStringLiteral("Stop recording"))
                     : Translate(QStringLiteral("ONLINE_RECORD"), QStringLiteral("Record ..."));
}
} // namespace

TOnlineTab::TOnlineTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::OnlineTab>()), m_context(context)
{
    const bool temperatures = context.Profile->Meter.LiveSensors;
    m_errorBits = context.Profile->ErrorLabelCount;
    auto *content = new QWidget(&page);
    ui->setupUi(content);
    auto *pageLayout = qobject_cast<QBoxLayout *>(page.layout());
    // The page must already have a box layout. Index 0 puts the content ahead of whatever is
    // there, and the stretch set further down refers to the same index.
    pageLayout->insertWidget(0, content);

    QList<TOnlineDisplay::TExtraRow> sensors;
    // The order matters: index 0 is read back below as m_xTemp and index 1 as m_xPress.
    if (temperatures)
        sensors = {{QStringLiteral("lblOnlineXTemp"), QStringLiteral("XTemp.:"), "XTEMP"},
                   {QStringLiteral("lblOnlineXPress"), QStringLiteral("XPress.:"), "XPRESS"}};
    m_display = new TOnlineDisplay(QString(), temperatures, sensors, content);
    if (temperatures) {
        m_xTemp = m_display->ExtraValues().at(0);
        m_xPress = m_display->ExtraValues().at(1);
    }
    ui->layoutLive->addWidget(m_display);

    QFont bold = ui->lblErrorTable->font();
    bold.setBold(true);
    ui->lblErrorTable->setFont(bold);
    QPalette red = ui->lblErrorTable->palette();
    red.setColor(QPalette::WindowText, FlagSet);
    ui->lblErrorTable->setPalette(red);
    auto *flags = page.findChild<QWidget *>(QStringLiteral("pnlErrorFlags"));
    BuildErrorTable(*flags);
    // The chart takes the room the error table leaves.
    pageLayout->setStretch(0, 1);

    // The page owns the timer, while the connections have this tab as their context and end with
    // it. The timer stays idle until Start.
    OnlineTimer = new QTimer(&page);
    OnlineTimer->setObjectName(QStringLiteral("OnlineTimer"));
    OnlineTimer->setInterval(context.Profile->OnlinePollMs);
    connect(OnlineTimer, &QTimer::timeout, this, Guarded([this] { OnlineTimerTimer(); }));
    connect(ui->btnOnlineRecord, &QPushButton::clicked, this, Guarded([this] { btnOnlineRecordClick(); }));
    context.Online = this;
}

TOnlineTab::~TOnlineTab()
{
    if (m_context.Online == this)
        m_context.Online = nullptr;
}

// The error labels of the window sit on cells numbered by rows, four to a row; each cell turns red
// while its flag is set.
void TOnlineTab::BuildErrorTable(QWidget &panel)
{
    // A widget holds one layout at a time, so the old one must go first. Deleting it leaves the
    // labels as children of the panel, where findChild still finds them.
    delete panel.layout();
    auto *grid = new QGridLayout(&panel);
    grid->setSpacing(2);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_errorBits; ++i) {
        // Labels count from 1, cells from 0: i = 5 takes lblRealTimeError6 and lands in row 1,
        // column 1. A label must exist for each flag.
        auto *label = panel.findChild<QLabel *>(QStringLiteral("lblRealTimeError%1").arg(i + 1));
        auto *cell = new QFrame(&panel);
        cell->setObjectName(QStringLiteral("shpRealTimeError%1").arg(i + 1));
        cell->setFrameShape(QFrame::Box);
        cell->setAutoFillBackground(true);
        cell->setMinimumHeight(CellMinimumHeight);
        Fill(*cell, FlagClear);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(2, 1, 2, 1);
        label->setParent(cell);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAutoFillBackground(false);
        label->setAccessibleDescription(FlagState(false));
        cellLayout->addWidget(label);
        grid->addWidget(cell, i / CellsPerRow, i % CellsPerRow);
        m_cells << cell;
    }
}

void TOnlineTab::TranslateCaptions()
{
    m_display->TranslateCaptions();
    ui->lblErrorTable->setText(Translate(QStringLiteral("ERROR_TABLE"), ui->lblErrorTable->text()));
    ui->btnOnlineRecord->setText(RecordCaption(m_record.IsOpen()));
}

void TOnlineTab::Enter()
{
    Start();
}

void TOnlineTab::Leave()
{
    StopRecording();
    Stop();
}

void TOnlineTab::Start()
{
    m_range.Restart();
    m_display->ShowChart(m_range);
    if (m_mirror)
        m_mirror->ShowChart(m_range);
    m_polling = true;
    OnlineTimer->start();
}

// Ends the polling but not a recording; Leave closes that as well. Clearing the flag matters when
// a read is in progress, as the timer is already stopped then and OnlineTimerTimer would start it
// again.
void TOnlineTab::Stop()
{
    m_polling = false;
    OnlineTimer->stop();
}

// The channels carry no key, so their captions stay fixed. Their order must match the raw values
// that ShowPoll writes by index. The mirror's other captions are translated here, when it is made.
void TOnlineTab::AttachMirror(QWidget &container)
{
    const QList<TOnlineDisplay::TExtraRow> channels = {{QStringLiteral("lblOnlineA1"), QStringLiteral("A1:")},
                                                       {QStringLiteral("lblOnlineA2"), QStringLiteral("A2:")},
                                                       {QStringLiteral("lblOnlineA3"), QStringLiteral("A3:")},
                                                       {QStringLiteral("lblOnlineA"), QStringLiteral("A:")}};
    m_mirror =
        new TOnlineDisplay(QStringLiteral("2"), m_context.Profile->Meter.LiveSensors, channels, &container);
    m_mirror->TranslateCaptions();
    if (!container.layout())
        new QVBoxLayout(&container);
    container.layout()->addWidget(m_mirror);
}

// One poll. It waits while another operation of the window talks to the meter (a clock or
// calibration command, or this poll's previous tick while the link waits), and holds the window's
// input and closing off while it reads, as every device operation does.
void TOnlineTab::OnlineTimerTimer()
{
    const auto running = StartTabOperation(m_context);
    if (!running)
        return;
    // Stopped only once the operation is granted: a refused tick leaves the timer running and the
    // next tick tries again. The interval thus counts from the end of one poll to the start of the
    // next.
    OnlineTimer->stop();
    const OnlineValues::TPoll poll = OnlineValues::Read(*m_context.Link, m_context.Meter->Firmware);
    if (poll.OnlineRead) {
        ShowPoll(poll);
        PollFailures = 0;
    } else {
        ++PollFailures;
    }
    // Three failures in a row pass silently and the fourth brings the notice; the count then
    // starts over, so another four are needed. One good read also resets it.
    if (PollFailures > FailuresBeforeNotice) {
        Dialogs::RetryOnly(QStringLiteral("Communictaion error"));
        PollFailures = 0;
    }
    // Not after an error (a port that has gone): its box would come again with every tick.
    if (m_polling)
        OnlineTimer->start();
}

// Needs a poll whose online values were read. Sensor and analog values have their own flags, and
// labels whose group was not read keep their last text.
void TOnlineTab::ShowPoll(const OnlineValues::TPoll &poll)
{
    const TOnlineValues &values = poll.Online;
    m_display->ShowValues(values, m_errorBits);
    if (m_mirror)
        m_mirror->ShowValues(values, m_errorBits);
    if (poll.SensorsRead && m_xTemp) {
        m_xTemp->setText(OnlineValues::TemperatureText(poll.Sensors.Temperature));
        m_xPress->setText(OnlineValues::PressureText(poll.Sensors.Pressure));
    }
    if (poll.AnalogRead && m_mirror) {
        const int32_t raw[] = {poll.Analog.A1, poll.Analog.A2, poll.Analog.A3, poll.Analog.A};
        const QList<QLabel *> &channels = m_mirror->ExtraValues();
        for (int i = 0; i < channels.size(); ++i)
            channels.at(i)->setText(QString::number(raw[i]));
    }
    ShowErrorTable(uint32_t(values.ErrorWord));
    m_range.Add(values.Flow);
    m_display->ShowChart(m_range);
    if (m_mirror)
        m_mirror->ShowChart(m_range);
    // Last, because a failed write opens a notice, and by then the displays already show the
    // reading.
    Record(poll);
}

// Bit i drives cell i: the word 0x21 has bits 0 and 5 set and turns the first and sixth cells red.
// The cell's colour serves as its stored state, so unchanged cells are skipped. The shift allows
// at most 32 cells.
void TOnlineTab::ShowErrorTable(uint32_t errorWord)
{
    for (int i = 0; i < m_cells.size(); ++i) {
        const bool set = (errorWord >> i) & 1u;
        QFrame *cell = m_cells.at(i);
        if (cell->palette().color(QPalette::Window) == (set ? FlagSet : FlagClear))
            continue;
        Fill(*cell, set ? FlagSet : FlagClear);
        if (auto *label = cell->findChild<QLabel *>())
            label->setAccessibleDescription(FlagState(set));
    }
}

void TOnlineTab::btnOnlineRecordClick()
{
    if (m_record.IsOpen())
        StopRecording();
    else
        StartRecording();
}

// The caption and the file name change only after the file has opened, so a cancelled choice or a
// failed open leaves the tab as it was.
void TOnlineTab::StartRecording()
{
    TFileChoice choice;
    choice.Caption =
        Translate(QStringLiteral("ONLINE_RECORD_CAPTION"), QStringLiteral("Record the live values"));
    choice.Folder = Places::DataFolder(m_context.Profile->Tool);
    choice.FileName = QStringLiteral("Online%1.csv")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    choice.Filter =
        Translate(QStringLiteral("ONLINE_RECORD_FILTER"), QStringLiteral("CSV files|*.csv|All files|*.*"));
    choice.DefaultSuffix = QStringLiteral("csv");
    const QString path = Dialogs::SaveFile(choice);
    if (path.isEmpty())
        return;
    if (!m_record.Open(path)) {
        Dialogs::Error(RecordFailText(path, m_record.ErrorText()));
        return;
    }
    ui->btnOnlineRecord->setText(RecordCaption(true));
    ui->lblOnlineRecordFile->setText(QDir::toNativeSeparators(path));
}

void TOnlineTab::StopRecording()
{
    m_record.Close();
    ui->btnOnlineRecord->setText(RecordCaption(false));
    ui->lblOnlineRecordFile->clear();
}

// A file that takes no more lines (a full disk, a removed stick) ends the recording with a notice.
void TOnlineTab::Record(const OnlineValues::TPoll &poll)
{
    if (!m_record.IsOpen() || m_record.Append(QDateTime::currentDateTime(), poll))
        return;
    // Both texts are fetched before StopRecording closes the record, so the notice does not depend
    // on what closing leaves of them.
    const QString path = m_record.FileName();
    const QString error = m_record.ErrorText();
    StopRecording();
    Dialogs::Error(RecordFailText(path, error));
}
