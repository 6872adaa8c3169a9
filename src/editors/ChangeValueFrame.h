#pragma once

#include "DigitCells.h"
#include "DigitRow.h"

#include <QWidget>
#include <cstdint>
#include <memory>

namespace Ui {
class TframeValueChange;
}

// A digit spinner: a number entered digit by digit, right-aligned in the rightmost n = integer
// digits + decimals positions; the others stay greyed. The four-value editor places four.
class TframeValueChange : public QWidget
{
    Q_OBJECT
public:
    TframeValueChange(int intDigits, int decimals, QWidget *parent = nullptr);
    ~TframeValueChange() override;

    // Shows number when it fits the used positions and returns true. A negative or longer number
    // cannot be shown as it would be written back: the digits stay as they are, and Unshown()
    // holds until the user steps a digit.
    bool FillArray(int64_t number);
    // The number the used positions spell.
    int64_t ArrayToInt() const;
    // A step button with tag t (1..8 up, -1..-8 down) was pressed.
    void IncValue(int tag);
    void FillLabels();

    bool Unshown() const { return m_unshown; }
    // The digits do not show the meter's value (its read failed): Unshown() until a digit is stepped.
    void SetUnshown() { m_unshown = true; }
    int UsedDigits() const { return m_intDigits + m_decimals; }
    const TDigitCells &Cells() const { return m_cells; }

private:
    std::unique_ptr<Ui::TframeValueChange> ui;
    std::unique_ptr<TDigitRow> m_row;
    TDigitCells m_cells{};
    const int m_intDigits;
    const int m_decimals;
    bool m_unshown = false;
};
