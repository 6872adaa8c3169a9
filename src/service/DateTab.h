#pragma once

#include "ServiceTab.h"
#include "model/ValueEncodings.h"

#include <QObject>
#include <functional>
#include <memory>

class QDate;
namespace Ui {
class DateTab;
}

// The "Date" tab of the service window: the meter clock's date, picked in a calendar and written
// to the meter, or read from it; "Now In Memory" shows what the meter held at the last read or
// write.
class TDateTab : public QObject, public TServiceTab
{
public:
    TDateTab(QWidget &page, TServiceContext &context);
    ~TDateTab() override;

    void TranslateCaptions() override;

private:
    void btnReadDateClick();
    void btnWriteDateClick();
    void btnWritePcDateClick();
    void btnGoTodayClick();
    // Writes the date that date() gives, asked again on each retry.
    void WriteDate(const std::function<QDate()> &date);
    void ShowDate(const TClockDate &date);

    std::unique_ptr<Ui::DateTab> ui;
    TServiceContext &m_context;
};
