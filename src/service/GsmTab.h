#pragma once

#include "ServiceTab.h"
#include "operations/GsmSettings.h"

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
namespace Ui {
class TGsmTab;
}

// The "GSM SMS" tab: the three phone numbers the meter's modem sends its text messages to, which
// events it reports and the interval of its data messages.
class TGsmTab : public TServiceTab
{
public:
    TGsmTab(QWidget &page, TServiceContext &context);
    ~TGsmTab() override;

    void TranslateCaptions() override;
    void Enter() override;

private:
    void btnGSMReadNumbersClick();
    void btnGSMWriteNumbersClick();
    void btnGSMReadEventsClick();
    void btnGSMWriteEventsClick();
    void edtGSMPhoneChange(QLineEdit &edit);

    std::array<QLineEdit *, GsmPhoneCount> Phones() const;
    // In the order of TGsmEvents::Flags.
    std::array<QComboBox *, 5> EventCombos() const;

    std::unique_ptr<Ui::TGsmTab> ui;
    TServiceContext &m_context;
    // What the meter answered last: a flag outside a combo's items shows no item and is written
    // back as it was.
    TGsmEvents m_events;
};
