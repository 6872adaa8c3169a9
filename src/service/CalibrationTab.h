#pragma once

#include "ServiceTab.h"
#include "operations/Calibration.h"
#include "operations/CalibrationFile.h"

#include <QObject>
#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractSpinBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
namespace Ui {
class CalibrationTab;
}

// The "Calibration" tab of the service window: the meter's three calibration points and the values
// it measured at them, read and written one by one or all at once, corrected by the error found on
// a test rig, the third measured value extrapolated from the first two, and the whole set kept in a
// calibration data file. The profile's calibration scheme says how the meter takes them and what
// else the tab shows: Korvel and Varnex the zero-flow constant (Varnex also the live values beside
// it and the sensor unit number), Lunor a zero-flow command and the sensor's DN, with fixed texts.
class TCalibrationTab : public QObject, public TServiceTab
{
public:
    TCalibrationTab(QWidget &page, TServiceContext &context);
    ~TCalibrationTab() override;

    void TranslateCaptions() override;
    void Setup() override;
    void Prepare() override;
    void Enter() override;
    void Leave() override;

private:
    void btnWriteCalDataClick(const QAbstractButton &button);
    void btnWriteMeasDataClick(const QAbstractButton &button);
    void btnAutomaticZeroConstClick();
    void btnManualZeroConstClick();
    void btnMeasurementCalculateClick();
    void btnReadAllClick();
    void btnWriteAllClick();
    void btnOpenDataFileClick();
    void btnSaveDataFileClick();
    void btnWriteSensorUnitNoClick();
    void btnWriteZeroFlowClick();

    // Runs body while nothing else talks to the meter: with the window's busy flag set and its
    // input held off; a press while another operation waits for the meter is ignored.
    void RunOnMeter(const std::function<void()> &body);
    Calibration::TMeter Meter() const;
    bool LinkCommands() const;
    std::unique_ptr<Calibration::TRules> Rules() const;
    const Calibration::TPointScale &Scale() const;
    CalibrationFile::TLayout FileLayout() const;
    uint8_t FlowUnit() const;
    QDoubleSpinBox &CalEdit(int n) const;
    QSpinBox &MeasEdit(int n) const;
    QDoubleSpinBox &ErrorEdit(int n) const;

    // The values as edited; an edit that holds no number, or a point or count the meter's
    // registers cannot hold, raises EToolError before anything is sent.
    int32_t IntegerOf(const QSpinBox &edit) const;
    double NumberOf(const QDoubleSpinBox &edit) const;
    void CheckNumber(const QAbstractSpinBox &edit) const;
    [[noreturn]] void OutOfRange(const QString &text) const;
    int32_t PointOnWire(int n) const;
    CalibrationFile::TData EditedData() const;
    Calibration::TCalibrationSet EditedSet() const;
    // A point in the meter's base unit, or as the meter holds it, shown in the chosen unit.
    void ShowPoint(int n, double base);
    void ShowWirePoint(int n, int32_t wire);

    // The dictionary's text of key, or defaultText where the tool shows fixed texts.
    QString Text(const char *key, const QString &defaultText) const;
    QString Numbered(const char *key, const QString &defaultText, int n) const;
    void ShowStatus(QLabel &label, const QString &text, bool success);
    void ClearStatuses();
    QString SerialNumber() const;

    std::unique_ptr<Ui::CalibrationTab> ui;
    TServiceContext &m_context;
    bool m_sensorUnitNumber = false;
};
