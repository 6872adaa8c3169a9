/*
 * Runs the calibration page of the service window: edit fields hold three calibration points,
 * three measured values and the extras of the meter, and buttons move them between the page, the
 * meter and a data file. Handlers that send field values read and check them first, then enter
 * RunOnMeter, and show the outcome in one of two status labels. The profile's calibration scheme
 * chooses the rules, the point scale, the file layout, the wording and the visible controls
 * together. Setup has to run once the meter is identified and before values are read or written,
 * since it settles whether there is a sensor unit number.
 */
#include "CalibrationTab.h"

#include "ui_CalibrationTab.h"

#include "model/Errors.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/AtomicFile.h"
#include "operations/Dialogs.h"
#include "operations/LunorCalibration.h"
#include "operations/MeterIdentity.h"
#include "operations/RememberedFolder.h"
#include "session/ToolProfile.h"
#include "widgets/ErrorGuard.h"
#include "widgets/WaitFrm.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>

namespace {

// Opening and saving remember their folders under separate keys of this section.
const QString IniSection = QStringLiteral("CALIBRATION");
const QString OpenPathKey = QStringLiteral("OpenPath");
const QString SavePathKey = QStringLiteral("SavePath");
const QString Filter = QStringLiteral("*.ini|*.ini|All files|*.*");
const QColor SuccessColour(0, 128, 0);
const QColor FailureColour(255, 0, 0);

// Lunor's program words some of the statuses its own way, by the dictionary key of the others.
const std::pair<const char *, const char *> LinkCommandTexts[] = {
    {"CALIB_POINT_WRITE_FAIL", "CalibrationPoint%d writed failed"},
    {"CALIB_POINT_WRITE_SUCC", "CalibrationPoint%d successfully writed"},
    {"MEAS_POINT_WRITE_FAIL", "MeasurmentPoint%d writed failed"},
    {"MEAS_POINT_WRITE_SUCC", "MeasurmentPoint%d successfully writed"},
    {"MEAS_POINTS_WRITE_SUCC", "MeasurmentPoint successfully writed"},
    {"MEAS_POINTS_WRITE_FAIL", "MeasurmentPoint writed failed"},
    {"PLS_WAIT", "Please wait..."},
};

// The folder of a chosen file, with a trailing separator, as the INI keeps it.
} // namespace

// Needs the profile in the context, as LinkCommands asks it for the scheme; the meter's identity
// is first needed in Setup.
TCalibrationTab::TCalibrationTab(QWidget &page, TServiceContext &context)
    : ui(std::make_unique<Ui::CalibrationTab>()), m_context(context)
{
    ui->setupUi(&page);
    ui->cbFlowUnit->addItems(MeterFlowUnits);
    ui->cbFlowUnit->setCurrentIndex(Calibration::BaseFlowUnit);
    // The three buttons share one handler, which learns its point number from the button's "tag"
    // property. A button without that property would give 0, outside the 1 to 3 that CalEdit
    // accepts.
    for (QPushButton *button : {ui->btnWriteCalData1, ui->btnWriteCalData2, ui->btnWriteCalData3})
        connect(button, &QPushButton::clicked, this,
                Guarded([this, button] { btnWriteCalDataClick(*button); }));
    for (QPushButton *button : {ui->btnWriteMeasData1, ui->btnWriteMeasData2, ui->btnWriteMeasData3})
        connect(button, &QPushButton::clicked, this,
                Guarded([this, button] { btnWriteMeasDataClick(*button); }));
    // Handlers without arguments, connected in one loop below. They throw EToolError on bad input,
    // so they go through Guarded like the others.
    const std::pair<QPushButton *, void (TCalibrationTab::*)()> handlers[] = {
        {ui->btnAutomaticZeroConst, &TCalibrationTab::btnAutomaticZeroConstClick},
        {ui->btnManualZeroConst, &TCalibrationTab::btnManualZeroConstClick},
        {ui->btnMeasurementCalculate, &TCalibrationTab::btnMeasurementCalculateClick},
        {ui->btnReadAll, &TCalibrationTab::btnReadAllClick},
        {ui->btnWriteAll, &TCalibrationTab::btnWriteAllClick},
        {ui->btnOpenDataFile, &TCalibrationTab::btnOpenDataFileClick},
        {ui->btnSaveDataFile, &TCalibrationTab::btnSaveDataFileClick},
        {ui->btnWriteSensorUnitNo, &TCalibrationTab::btnWriteSensorUnitNoClick},
    };
    for (const auto &[button, handler] : handlers)
        connect(button, &QPushButton::clicked, this,
                Guarded([this, handler = handler] { (this->*handler)(); }));
    connect(ui->btnWriteZeroFlow, &QPushButton::clicked, this, Guarded([this] { btnWriteZeroFlowClick(); }));
    // Stays hidden until Setup knows from the firmware whether the meter has this number.
    ui->pnlSensorUnitNo->hide();
    const bool commands = LinkCommands();
    // The register meters keep a zero-flow constant; Lunor meters find theirs on a command.
    for (QWidget *zeroConstant : std::initializer_list<QWidget *>{
             ui->ZeroConstSpinEdit, ui->btnAutomaticZeroConst, ui->btnManualZeroConst})
        zeroConstant->setVisible(!commands);
    ui->btnWriteZeroFlow->setVisible(commands);
    ui->pnlDiameter->setVisible(commands);
    ClearStatuses();
}

TCalibrationTab::~TCalibrationTab() = default;

// The caption in place serves as the default text for a key, so the form's own wording stays where
// there is no translation.
void TCalibrationTab::TranslateCaptions()
{
    const std::pair<QLabel *, const char *> labels[] = {
        {ui->lblCalibrationData, "CALIB_DATA"},
        {ui->lblUnit, "UNIT"},
        {ui->lblMeasurementData, "MEAS_DATA"},
        {ui->lblError, "ERROR_PROC"},
    };
    for (const auto &[label, key] : labels)
        label->setText(Translate(QLatin1String(key), label->text()));
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {ui->btnWriteCalData1, "CALIB_WRITE_DATA1"},
        {ui->btnWriteCalData2, "CALIB_WRITE_DATA2"},
        {ui->btnWriteCalData3, "CALIB_WRITE_DATA3"},
        {ui->btnAutomaticZeroConst, "AUTOMATIC_ZERO_CONST"},
        {ui->btnManualZeroConst, "MANUAL_ZERO_CONST"},
        {ui->btnWriteMeasData1, "MEAS_WRITE_DATA1"},
        {ui->btnWriteMeasData2, "MEAS_WRITE_DATA2"},
        {ui->btnWriteMeasData3, "MEAS_WRITE_DATA3"},
        {ui->btnMeasurementCalculate, "CALC_MEAS_POINT"},
        {ui->btnReadAll, "READ_ALL"},
        {ui->btnWriteAll, "WRITE_ALL"},
        {ui->btnOpenDataFile, "OPEN_DATA"},
        {ui->btnSaveDataFile, "SAVE_DATA"},
    };
    for (const auto &[button, key] : buttons)
        button->setText(Translate(QLatin1String(key), button->text()));
}

void TCalibrationTab::Setup()
{
    const ToolProfile &profile = *m_context.Profile;
    // Kept for the whole connection: Rules, EditedSet and btnWriteSensorUnitNoClick rely on it.
    // Setup has to run again when another meter or firmware is served.
    m_sensorUnitNumber = profile.Meter.SensorUnitNumber(m_context.Meter->Firmware);
    ui->pnlSensorUnitNo->setVisible(m_sensorUnitNumber);
    if (profile.CalibrationLiveValues && m_context.Online)
        m_context.Online->AttachMirror(*ui->pnlOnlineMirror);
}

// The measurement panel and "write all" go together: without the panel the measured values could
// not be seen before being written.
void TCalibrationTab::Prepare()
{
    const bool measurement = m_context.Profile->Meter.MeasurementPanel(m_context.Meter->Firmware);
    ui->Panel6->setVisible(measurement);
    ui->btnWriteAll->setVisible(measurement);
    ui->CalSpinEdit1->setFocus();
}

void TCalibrationTab::Enter()
{
    // Clicked rather than called, so the read takes the same guarded way as the user's own click.
    // It has returned before the live values start, which keeps their start behind the full read.
    ui->btnReadAll->click();
    if (m_context.Profile->CalibrationLiveValues && m_context.Online)
        m_context.Online->Start();
}

void TCalibrationTab::Leave()
{
    // Stopped whatever the profile says, so leaving needs no knowledge of whether Enter started
    // it.
    if (m_context.Online)
        m_context.Online->Stop();
}

void TCalibrationTab::RunOnMeter(const std::function<void()> &body)
{
    // The object returned lives until body has returned and marks the operation as running for
    // that time. When it is empty, body is not run and the page stays as it was.
    if (const auto running = StartTabOperation(m_context))
        body();
}

// Put together anew at each call, so link, address map and protocol are those the context holds at
// that moment.
Calibration::TMeter TCalibrationTab::Meter() const
{
    return {*m_context.Link, m_context.Meter->AddressMap, m_context.Meter->Protocol};
}

// The one question that separates the two kinds of meter on this page. A new scheme has to be
// considered wherever this is asked: the constructor, Rules, Scale, FileLayout and Text.
bool TCalibrationTab::LinkCommands() const
{
    return m_context.Profile->CalibrationScheme == Calibration::TScheme::LinkCommands;
}

// Made for one operation and dropped after it, so nothing is carried from one click to the next.
std::unique_ptr<Calibration::TRules> TCalibrationTab::Rules() const
{
    if (LinkCommands())
        return std::make_unique<LunorCalibration::TRules>(Meter());
    return std::make_unique<Calibration::TRegisterRules>(Meter(), m_sensorUnitNumber);
}

const Calibration::TPointScale &TCalibrationTab::Scale() const
{
    return LinkCommands() ? LunorCalibration::LitresPerSecond : Calibration::CubicMetresPerHour;
}

CalibrationFile::TLayout TCalibrationTab::FileLayout() const
{
    return LinkCommands() ? CalibrationFile::TLayout::Diameter : CalibrationFile::TLayout::ZeroConstant;
}

// The default text gives way to the wording for link commands where the table has the key, and the
// result is translated unless the profile is fixed to English. For "PLS_WAIT" the default "Please
// wait ..." thus becomes "Please wait..." before the dictionary is asked.
QString TCalibrationTab::Text(const char *key, const QString &defaultText) const
{
    QString text = defaultText;
    if (LinkCommands()) {
        // Keys are plain character pointers, so their contents are compared, not their addresses.
        for (const auto &[commandKey, commandText] : LinkCommandTexts)
            if (qstrcmp(commandKey, key) == 0)
                text = QLatin1String(commandText);
    }
    return m_context.Profile->FixedEnglish ? text : Translate(QLatin1String(key), text);
}

// The text has to keep one %d. With n = 2 the untranslated default "Calibration point %d writed
// failed" reads "Calibration point 2 writed failed".
QString TCalibrationTab::Numbered(const char *key, const QString &defaultText, int n) const
{
    return FillIn(Text(key, defaultText), {QString::number(n)});
}

// A spin box whose text is empty or half typed still returns a number from value(), one the user
// does not see. Checking the text first keeps such a number from reaching the meter or a file.
void TCalibrationTab::CheckNumber(const QAbstractSpinBox &edit) const
{
    if (!edit.hasAcceptableInput())
        throw EToolError(
            FillIn(Text("CALIB_NO_NUMBER", QStringLiteral("Not a number: \"%s\"")), {edit.text()}));
}

int32_t TCalibrationTab::IntegerOf(const QSpinBox &edit) const
{
    CheckNumber(edit);
    return int32_t(edit.value());
}

double TCalibrationTab::NumberOf(const QDoubleSpinBox &edit) const
{
    CheckNumber(edit);
    return edit.value();
}

// Does not return: callers use the value of their optional right after it, which holds only
// because this throws.
void TCalibrationTab::OutOfRange(const QString &text) const
{
    throw EToolError(FillIn(Text("CALIB_OUT_OF_RANGE", QStringLiteral("Out of range: %s")), {text}));
}

// The position in the list is the unit's number, so the order of MeterFlowUnits must not be
// changed for display.
uint8_t TCalibrationTab::FlowUnit() const
{
    return uint8_t(ui->cbFlowUnit->currentIndex());
}

// n runs from 1 to 3, as the points are numbered on the page, and is not checked. The same holds
// for MeasEdit and ErrorEdit.
QDoubleSpinBox &TCalibrationTab::CalEdit(int n) const
{
    QDoubleSpinBox *const edits[] = {ui->CalSpinEdit1, ui->CalSpinEdit2, ui->CalSpinEdit3};
    return *edits[n - 1];
}

QSpinBox &TCalibrationTab::MeasEdit(int n) const
{
    QSpinBox *const edits[] = {ui->MeasSpinEdit1, ui->MeasSpinEdit2, ui->MeasSpinEdit3};
    return *edits[n - 1];
}

QDoubleSpinBox &TCalibrationTab::ErrorEdit(int n) const
{
    QDoubleSpinBox *const edits[] = {ui->ErrorSpinEdit1, ui->ErrorSpinEdit2, ui->ErrorSpinEdit3};
    return *edits[n - 1];
}

// Turns the number shown, taken in the unit selected at that moment, into the integer the meter
// holds. Throws when the text is no number or the result does not fit.
int32_t TCalibrationTab::PointOnWire(int n) const
{
    const double value = NumberOf(CalEdit(n));
    const std::optional<int32_t> wire = Calibration::PointToWire(Scale(), FlowUnit(), value);
    if (!wire)
        OutOfRange(CalEdit(n).textFromValue(value));
    return *wire;
}

// The content of a data file from the fields. Throws on the first field that is not acceptable, so
// no partly filled data gets out.
CalibrationFile::TData TCalibrationTab::EditedData() const
{
    CalibrationFile::TData data;
    for (int n = 1; n <= 3; ++n) {
        // Sent through the wire form and back in the base unit: the file then holds the points as
        // the meter would keep them, whichever unit is selected on the page. ShowPoint does the
        // reverse when a file is opened.
        data.Points[n - 1] = Calibration::PointFromWire(Scale(), Scale().BaseUnit, PointOnWire(n));
        data.Measured[n - 1] = IntegerOf(MeasEdit(n));
    }
    switch (FileLayout()) {
    case CalibrationFile::TLayout::ZeroConstant:
        data.ZeroConstant = IntegerOf(*ui->ZeroConstSpinEdit);
        break;
    case CalibrationFile::TLayout::Diameter:
        data.Diameter = ui->DNEdit->text();
        break;
    }
    return data;
}

// The same fields as EditedData, but with the points as wire integers. Zero constant and sensor
// unit number are set just for meters that have them, so a hidden field can neither be sent nor
// stop the write with a bad text.
Calibration::TCalibrationSet TCalibrationTab::EditedSet() const
{
    Calibration::TCalibrationSet set;
    for (int n = 1; n <= 3; ++n) {
        set.Points[n - 1] = PointOnWire(n);
        set.Measured[n - 1] = IntegerOf(MeasEdit(n));
    }
    if (FileLayout() == CalibrationFile::TLayout::ZeroConstant)
        set.ZeroConstant = IntegerOf(*ui->ZeroConstSpinEdit);
    if (m_sensorUnitNumber)
        set.SensorUnitNumber = IntegerOf(*ui->seSensorUnitNo);
    return set;
}

// For points in the base unit, as files hold them; ShowWirePoint takes the meter's integers. The
// spin box rounds to its decimals and holds the value within its limits, so what is shown may
// differ slightly from what came in.
void TCalibrationTab::ShowPoint(int n, double base)
{
    CalEdit(n).setValue(Scale().FromBase(FlowUnit(), base));
}

void TCalibrationTab::ShowWirePoint(int n, int32_t wire)
{
    CalEdit(n).setValue(Calibration::PointFromWire(Scale(), FlowUnit(), wire));
}

// Success also colours messages that are no result yet, such as "Please wait ...".
void TCalibrationTab::ShowStatus(QLabel &label, const QString &text, bool success)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, success ? SuccessColour : FailureColour);
    label.setPalette(palette);
    label.setText(text);
}

void TCalibrationTab::ClearStatuses()
{
    ui->CalibrationStatusLabel->clear();
    ui->MeasurmentStatusLabel->clear();
}

// Goes into the names of data files; empty without a meter, which leaves the name without a
// number.
QString TCalibrationTab::SerialNumber() const
{
    return m_context.Meter ? m_context.Meter->SerialNumberText() : QString();
}

void TCalibrationTab::btnWriteCalDataClick(const QAbstractButton &button)
{
    const int n = button.property("tag").toInt();
    // Worked out before the meter operation starts: a bad number throws here, with nothing sent
    // and the old status still in place.
    const int32_t point = PointOnWire(n);
    RunOnMeter([&] {
        ClearStatuses();
        const Calibration::TPointResult result = Rules()->WritePoint(n, point);
        if (!result.Outcome) {
            ShowStatus(
                *ui->CalibrationStatusLabel,
                Numbered("CALIB_POINT_WRITE_FAIL", QStringLiteral("Calibration point %d writed failed"), n),
                false);
            return;
        }
        // The rules may hand back a measured value along with the point; the field then follows
        // it, so a later "write all" does not send an outdated one.
        if (result.Measured)
            MeasEdit(n).setValue(*result.Measured);
        ShowStatus(
            *ui->CalibrationStatusLabel,
            Numbered("CALIB_POINT_WRITE_SUCC", QStringLiteral("Calibration point %d successfully writed"), n),
            true);
    });
}

void TCalibrationTab::btnWriteMeasDataClick(const QAbstractButton &button)
{
    const int n = button.property("tag").toInt();
    const int32_t point = PointOnWire(n);
    // The value to write is the measured one corrected by the error entered beside it. The field
    // itself is left alone until the meter has accepted the result.
    const std::optional<int32_t> measured =
        Calibration::CorrectedMeasured(Scale(), IntegerOf(MeasEdit(n)), NumberOf(ErrorEdit(n)));
    if (!measured)
        OutOfRange(MeasEdit(n).text());
    RunOnMeter([&] {
        ClearStatuses();
        const Calibration::TPointResult result = Rules()->WriteMeasuredPoint(n, point, *measured);
        if (!result.Outcome) {
            ShowStatus(
                *ui->MeasurmentStatusLabel,
                Numbered("MEAS_POINT_WRITE_FAIL", QStringLiteral("Measurment point %d writed failed"), n),
                false);
            return;
        }
        MeasEdit(n).setValue(*result.Measured);
        // The point is redrawn when the rules hand one back, converted from the wire integer to
        // the selected unit.
        if (result.Point)
            ShowWirePoint(n, *result.Point);
        // The correction is now part of the measured value. Left in place, the error would be
        // applied a second time by the next click.
        ErrorEdit(n).setValue(0);
        ShowStatus(
            *ui->MeasurmentStatusLabel,
            Numbered("MEAS_POINT_WRITE_SUCC", QStringLiteral("Measurment point %d successfully writed"), n),
            true);
    });
}

// A long wait (Korvel's adjustment takes about 20 s) shows the wait window with its gauge; a short
// one says "Please wait ..." in the status.
void TCalibrationTab::btnAutomaticZeroConstClick()
{
    RunOnMeter([this] {
        const TMeterFacts &facts = m_context.Profile->Meter;
        std::unique_ptr<TWaitScope> wait;
        // Called with the percentage while the adjustment waits. The number of wait steps in the
        // profile decides between the status text and the wait window.
        const auto progress = [&](int percent) {
            if (facts.ZeroWaitSteps <= 1) {
                ShowStatus(*ui->CalibrationStatusLabel, Text("PLS_WAIT", QStringLiteral("Please wait ...")),
                           true);
                // Draws the label at once; a plain update would wait for the event loop, which
                // this handler is holding up.
                ui->CalibrationStatusLabel->repaint();
                return;
            }
            // Made at the first call and kept for the later ones, so no window appears when the
            // adjustment ends before reporting progress.
            if (!wait)
                wait = std::make_unique<TWaitScope>(m_context.Window,
                                                    Text("PLS_WAIT", QStringLiteral("Please wait ...")),
                                                    TWaitPlacement::OnScreen);
            wait->Wait().Gauge()->setValue(percent);
        };
        const Calibration::TZeroResult result =
            Calibration::AutomaticZero(Meter(), facts.ZeroWaitSteps, facts.ZeroWaitStepMs, progress);
        // Closes the wait window before the result is shown; it would otherwise stay until the
        // handler ends.
        wait.reset();
        if (!result.Started) {
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("ZERO_FLOW_WRITE_FAIL", QStringLiteral("Zero Flow writed failed")), false);
            return;
        }
        // The adjustment was started but its constant could not be read back. The field keeps its
        // old number, which may no longer be the meter's.
        if (!result.Constant) {
            ShowStatus(*ui->CalibrationStatusLabel, Text("READ_FAIL", QStringLiteral("Reading failed")),
                       false);
            return;
        }
        ui->ZeroConstSpinEdit->setValue(*result.Constant);
        ShowStatus(*ui->CalibrationStatusLabel,
                   Text("ZERO_FLOW_WRITE_SUCC", QStringLiteral("Zero Flow successfully writed")), true);
    });
}

void TCalibrationTab::btnManualZeroConstClick()
{
    // Read before RunOnMeter, so text that is no number throws without the meter being touched.
    const int32_t value = IntegerOf(*ui->ZeroConstSpinEdit);
    RunOnMeter([&] {
        if (Calibration::WriteZeroConstant(Meter(), value))
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("ZERO_FLOW_WRITE_SUCC", QStringLiteral("Zero Flow successfully writed")), true);
        else
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("ZERO_FLOW_WRITE_FAIL", QStringLiteral("Zero Flow writed failed")), false);
    });
}

// Works on the fields alone and sends nothing: the third measured value has to be written
// afterwards. The points go in as shown, all three in the selected unit.
void TCalibrationTab::btnMeasurementCalculateClick()
{
    const std::array<double, 3> points = {NumberOf(CalEdit(1)), NumberOf(CalEdit(2)), NumberOf(CalEdit(3))};
    const int32_t measured1 = IntegerOf(MeasEdit(1));
    const int32_t measured2 = IntegerOf(MeasEdit(2));
    // Points 1 and 2 give the line that is extended to point 3; with equal points there is no
    // slope to extend.
    if (points[0] == points[1])
        throw EToolError(
            Text("CALIB_EQUAL_POINTS",
                 QStringLiteral("Calibration points 1 and 2 are equal: measurement point 3 cannot be "
                                "calculated.")));
    const std::optional<int32_t> third = Calibration::ExtrapolateThird(points, measured1, measured2);
    if (!third)
        OutOfRange(CalEdit(3).text());
    MeasEdit(3).setValue(*third);
}

void TCalibrationTab::btnReadAllClick()
{
    RunOnMeter([this] {
        const TWaitScope wait(m_context.Window, Text("PLS_WAIT", QStringLiteral("Please wait ...")),
                              TWaitPlacement::OnScreen);
        ClearStatuses();
        // Runs inside the wait window's lifetime, as the progress callback moves that window's
        // gauge.
        const Calibration::TReadResult result =
            Rules()->ReadAll([&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
        // Values that arrived are shown even when the read as a whole failed. The other fields
        // keep what they held, so after a failure the page can mix new and old values.
        for (int n = 1; n <= 3; ++n) {
            if (result.Points[n - 1])
                ShowWirePoint(n, *result.Points[n - 1]);
            if (result.Measured[n - 1])
                MeasEdit(n).setValue(*result.Measured[n - 1]);
        }
        if (result.ZeroConstant)
            ui->ZeroConstSpinEdit->setValue(*result.ZeroConstant);
        if (result.SensorUnitNumber)
            ui->seSensorUnitNo->setValue(*result.SensorUnitNumber);
        if (result.Diameter)
            ui->DNEdit->setText(QString::number(*result.Diameter));
        // Tells whether the whole read succeeded, not whether single fields were filled.
        if (result.Outcome)
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("READ_SUCCESS", m_context.Profile->ReadAllSuccessText), true);
        else
            ShowStatus(*ui->CalibrationStatusLabel, Text("READ_FAILED", QStringLiteral("Reading failed")),
                       false);
    });
}

// The calibration the meter holds is kept in a file of the data folder before it is overwritten.
void TCalibrationTab::btnWriteAllClick()
{
    // Every field is checked before the operation starts, so one bad number stops the write as a
    // whole instead of leaving the meter with half a set.
    const Calibration::TCalibrationSet set = EditedSet();
    RunOnMeter([&] {
        // A new file name for each write, with the serial number in it, so calibrations kept from
        // different meters can be told apart.
        const QString undoPath =
            Places::NewDataFile(m_context.Profile->Tool, QStringLiteral("CalibrationAuto") + SerialNumber(),
                                QStringLiteral(".ini"));
        const TWaitScope wait(m_context.Window, Text("PLS_WAIT", QStringLiteral("Please wait ...")),
                              TWaitPlacement::OnScreen);
        ClearStatuses();
        const Calibration::TWriteAllResult result = Rules()->WriteAll(
            set, undoPath, [&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
        // The undo result is looked at first: if the old calibration could not be read or saved,
        // the rules have written nothing, and the handler ends with the reason instead of a write
        // result.
        switch (result.Undo) {
        case Calibration::TUndo::NotRead:
            ShowStatus(
                *ui->MeasurmentStatusLabel,
                Text("CALIB_UNDO_READ_FAIL", QStringLiteral("Nothing was written: the calibration the meter "
                                                            "holds could not be read to keep it first.")),
                false);
            return;
        case Calibration::TUndo::NotSaved:
            ShowStatus(*ui->MeasurmentStatusLabel,
                       FillIn(Text("CALIB_UNDO_SAVE_FAIL",
                                   QStringLiteral("Nothing was written: the calibration the "
                                                  "meter holds could not be saved first. %s")),
                              {result.UndoError}),
                       false);
            return;
        case Calibration::TUndo::Saved:
        case Calibration::TUndo::NotAsked:
            break;
        }
        ShowStatus(*ui->CalibrationStatusLabel,
                   FillIn(Text("CALIB_UNDO",
                               QStringLiteral("The calibration the meter held before is saved in \"%s\".")),
                          {QDir::toNativeSeparators(undoPath)}),
                   true);
        // Goes to the other label, so the place of the saved calibration stays readable beside the
        // result. It matters most after a failed write, when the old values may be needed.
        if (result.Outcome)
            ShowStatus(
                *ui->MeasurmentStatusLabel,
                Text("MEAS_POINTS_WRITE_SUCC", QStringLiteral("Measurment points successfully writed")),
                true);
        else
            ShowStatus(*ui->MeasurmentStatusLabel,
                       Text("MEAS_POINTS_WRITE_FAIL", QStringLiteral("Measurment points writed failed")),
                       false);
    });
}

void TCalibrationTab::btnWriteSensorUnitNoClick()
{
    // Firmware without this number has its panel hidden; the check also keeps a click sent by code
    // from writing.
    if (!m_sensorUnitNumber)
        return;
    const int32_t value = IntegerOf(*ui->seSensorUnitNo);
    RunOnMeter([&] {
        if (Calibration::WriteSensorUnitNumber(Meter(), value))
            ShowStatus(*ui->MeasurmentStatusLabel,
                       Text("WRITE_SUCCESS", QStringLiteral("Writing successful")), true);
        else
            ShowStatus(*ui->MeasurmentStatusLabel, Text("WRITE_FAILED", QStringLiteral("Writing failed")),
                       false);
    });
}

// A file that is no calibration file, or holds a value out of range, changes no control.
void TCalibrationTab::btnOpenDataFileClick()
{
    const TRememberedFolder folder(m_context.Profile->Tool, IniSection, OpenPathKey);
    TFileChoice choice;
    choice.Caption = ui->btnOpenDataFile->text();
    choice.Filter = Filter;
    choice.DefaultSuffix = QStringLiteral("ini");
    const QString path = folder.OpenFile(choice);
    // An empty path means the dialog was cancelled: nothing changes and no folder is remembered.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EToolError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Parse refuses anything longer than a calibration file can be.
    const CalibrationFile::TParsed parsed =
        CalibrationFile::Parse(file.read(CalibrationFile::LargestFile + 1), FileLayout());
    // Both errors throw before the first field is set. The message for a bad value names the key
    // and the text found, so the line can be found in the file.
    switch (parsed.Error) {
    case CalibrationFile::TError::NotIni:
        throw EToolError(
            FillIn(Text("CALIB_FILE_NOT_INI", QStringLiteral("\"%s\" is not a calibration data file.")),
                   {QDir::toNativeSeparators(path)}));
    case CalibrationFile::TError::BadValue:
        throw EToolError(FillIn(
            Text("CALIB_FILE_BAD_VALUE", QStringLiteral("\"%s\" holds no number in range for %s: \"%s\"")),
            {QDir::toNativeSeparators(path), parsed.Key, parsed.Value}));
    case CalibrationFile::TError::None:
        break;
    }
    for (int n = 1; n <= 3; ++n) {
        // Files hold points in the base unit; ShowPoint converts them to the unit selected, which
        // the file does not change.
        ShowPoint(n, parsed.Data.Points[n - 1]);
        MeasEdit(n).setValue(parsed.Data.Measured[n - 1]);
    }
    if (FileLayout() == CalibrationFile::TLayout::ZeroConstant)
        ui->ZeroConstSpinEdit->setValue(parsed.Data.ZeroConstant);
    // Reached after a file was accepted, so a wrong file does not move the remembered folder.
    folder.Remember(path);
}

void TCalibrationTab::btnSaveDataFileClick()
{
    // Taken before the dialog opens: a bad number is reported at once, not after a file name was
    // chosen.
    const CalibrationFile::TData data = EditedData();
    const TRememberedFolder folder(m_context.Profile->Tool, IniSection, SavePathKey);
    TFileChoice choice;
    choice.Caption = ui->btnSaveDataFile->text();
    choice.FileName = QStringLiteral("Calibration") + SerialNumber() + QStringLiteral(".ini");
    choice.Filter = Filter;
    choice.DefaultSuffix = QStringLiteral("ini");
    const QString path = folder.SaveFile(choice);
    if (path.isEmpty())
        return;
    // An empty text means success. The file is replaced as a whole, so a failed write does not
    // leave a cut-off file in place of an earlier one.
    const QString error = WriteFileAtomically(path, CalibrationFile::Write(data, FileLayout()));
    if (!error.isEmpty())
        throw EToolError(error);
    folder.Remember(path);
}

// The counterpart of the zero-constant buttons for meters with link commands. It takes no number
// from the page and gets none back, so the status is the whole result.
void TCalibrationTab::btnWriteZeroFlowClick()
{
    RunOnMeter([this] {
        ClearStatuses();
        if (LunorCalibration::WriteZeroFlow(Meter()))
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("ZERO_FLOW_WRITE_SUCC", QStringLiteral("Zero Flow successfully writed")), true);
        else
            ShowStatus(*ui->CalibrationStatusLabel,
                       Text("ZERO_FLOW_WRITE_FAIL", QStringLiteral("Zero Flow writed failed")), false);
    });
}
