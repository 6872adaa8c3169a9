#pragma once

#include "KorvelValueHeadFrame.h"

#include <array>
#include <optional>

class TframeValueChange;
namespace Ui {
class TframeKorvelValue4Win;
}

// Two pairs of numbers edited together in four digit spinners and written with one button:
// values 1 and 2 take the node's first digits, limits and unit, values 3 and 4 the second ones.
// Flows and volumes are shown converted from the meter's base unit and written back in it.
class TframeKorvelValue4Win : public TframeKorvelHead
{
    Q_OBJECT
public:
    TframeKorvelValue4Win(TEditorHost &host, TNode &node, TMyCommunication &link);
    ~TframeKorvelValue4Win() override;

    // Checks the order and the limits, then writes the four values; an aborted write raises
    // "Write error" after the earlier values have gone.
    void btnWrite1Click();

    TframeValueChange &Spinner(int value) const { return *m_spinners.at(size_t(value - 1)); }

private:
    // The first value refused, with the message to show; empty when all four may be written.
    QString refusal(const std::array<int64_t, 4> &values) const;
    double fromBase(int value, int32_t raw) const;
    // The register value to write: what was read while the spinner still shows it (a rounded
    // conversion must not drift on its way back), else the shown value converted once.
    int32_t registerValue(int value, int64_t shown) const;
    int unitOf(int value) const;

    std::unique_ptr<Ui::TframeKorvelValue4Win> ui;
    std::array<TframeValueChange *, 4> m_spinners{};
    struct TReadValue
    {
        int32_t Raw = 0;
        int64_t Shown = 0;
    };
    std::array<std::optional<TReadValue>, 4> m_read;
};
