#pragma once

#include "BasicChildFrm.h"

#include <memory>

namespace Ui {
class TformOptions;
}

// The units of the statistics tables and graphs, an MDI child of the main window. OK hands the
// choice to the main window, which keeps it in the settings file when it closes.
class TformOptions : public TformBasicChild
{
    Q_OBJECT
public:
    // Shows the units chosen now.
    explicit TformOptions(const TStatUnits &units);
    ~TformOptions() override;

    void OkButtonClick();
    void CancelButtonClick();

Q_SIGNALS:
    void UnitsChosen(const TStatUnits &units);

private:
    void FormCreate(const TStatUnits &units);

    std::unique_ptr<Ui::TformOptions> ui;
};
