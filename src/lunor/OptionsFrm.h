#pragma once

#include "BasicChildFrm.h"

#include <memory>

namespace Ui {
class TformOptions;
}

// The units of the statistics tables and graphs, an MDI child of the main window. OK stores the
// choice in the main window, which keeps it in the settings file when it closes.
class TformOptions : public TformBasicChild
{
    Q_OBJECT
public:
    explicit TformOptions(TformMain &main);
    ~TformOptions() override;

    void OkButtonClick();
    void CancelButtonClick();

private:
    void FormCreate();

    std::unique_ptr<Ui::TformOptions> ui;
};
