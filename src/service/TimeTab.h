#pragma once

#include "ServiceTab.h"
#include "model/ValueEncodings.h"

#include <QObject>
#include <functional>
#include <memory>

class QAbstractButton;
namespace Ui {
class TimeTab;
}

// The "Time" tab of the service window: the meter clock's hours and minutes, set with arrow
// buttons on a large display and written to the meter, or read from it; "Now In Memory" shows
// what the meter held at the last read or write.
class TTimeTab : public QObject, public TServiceTab
{
public:
    TTimeTab(QWidget &page, TServiceContext &context);
    ~TTimeTab() override;

    void TranslateCaptions() override;

    // The time being edited; lives as long as the window.
    TClockTime EditedTime;

private:
    void SpeedButton3Click(const QAbstractButton &button);
    void IncTime(const QAbstractButton &button);
    void btnReadTimeClick();
    void btnWriteTimeClick();
    void btnWritePcTimeClick();
    // Writes the time that time() gives, asked again on each retry.
    void WriteTime(const std::function<TClockTime()> &time);
    void ShowEditedTime();

    std::unique_ptr<Ui::TimeTab> ui;
    TServiceContext &m_context;
};
