#pragma once

#include "ServiceTab.h"

#include <QObject>
#include <memory>

namespace Ui {
class UpdateFirmwareTab;
}

// The "Update Firmware" tab of the service window (Korvel): a firmware package is chosen, its
// image checked and confirmed, the meter restarted into its boot loader and the image sent over
// the link's serial port. The program then starts again, since the link is gone.
class TUpdateFirmwareTab : public QObject, public TServiceTab
{
public:
    TUpdateFirmwareTab(QWidget &page, TServiceContext &context);
    ~TUpdateFirmwareTab() override;

    void TranslateCaptions() override;

private:
    void btnUpdateFWFileSelectClick();
    void edtUpdateFirmwareFileChange();
    void btnUpdateFirmwareClick();
    void ShowStep(const QString &text);

    std::unique_ptr<Ui::UpdateFirmwareTab> ui;
    TServiceContext &m_context;
};
