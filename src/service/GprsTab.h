#pragma once

#include "ServiceTab.h"

#include <memory>

namespace Ui {
class TGprsTab;
}

// The "GPRS" tab: the modem's data connection (gateway, login, password, port, SIM PIN), its
// remote IP address and whether the meter carries a modem.
class TGprsTab : public TServiceTab
{
public:
    TGprsTab(QWidget &page, TServiceContext &context);
    ~TGprsTab() override;

    void TranslateCaptions() override;
    void Enter() override;

    // The states the status circle shows.
    enum class TModemShown
    {
        Unknown,
        Reading,
        Present,
        Absent,
        Failed
    };

private:
    void btnGPRS_ReadClick();
    void btnGPRS_WriteClick();
    void ShowModem(TModemShown state);

    std::unique_ptr<Ui::TGprsTab> ui;
    TServiceContext &m_context;
    TModemShown m_modem = TModemShown::Unknown;
};
