#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

// The controls of the calibration tab, the same in the Korvel and Varnex window and in the Lunor
// window, found by name on the page that holds them; and a user's typing into its edits.
class CalibrationControls
{
public:
    virtual ~CalibrationControls() = default;

    static QColor colour(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

protected:
    // The page or window the tab is on; only asked once the tab is open.
    virtual QWidget &calibrationPage() const = 0;

    template <class T> T *control(const QString &name) const
    {
        T *found = calibrationPage().findChild<T *>(name);
        if (!found)
            qFatal("control %s missing", qPrintable(name));
        return found;
    }
    QDoubleSpinBox *cal(int n) const
    {
        return control<QDoubleSpinBox>(QStringLiteral("CalSpinEdit%1").arg(n));
    }
    QSpinBox *meas(int n) const { return control<QSpinBox>(QStringLiteral("MeasSpinEdit%1").arg(n)); }
    QDoubleSpinBox *error(int n) const
    {
        return control<QDoubleSpinBox>(QStringLiteral("ErrorSpinEdit%1").arg(n));
    }
    QLabel *calibrationStatus() const { return control<QLabel>(QStringLiteral("CalibrationStatusLabel")); }
    QLabel *measurementStatus() const { return control<QLabel>(QStringLiteral("MeasurmentStatusLabel")); }
    void chooseUnit(const QString &unit) const
    {
        auto *units = control<QComboBox>(QStringLiteral("cbFlowUnit"));
        units->setCurrentIndex(units->findText(unit));
    }
    // Replaces an edit's text as a user types it.
    static void type(QAbstractSpinBox *edit, const QString &text)
    {
        QLineEdit *line = edit->findChild<QLineEdit *>();
        line->selectAll();
        line->del();
        QTest::keyClicks(line, text);
    }
};
