/*
 * Wraps the modem tabs' device commands in the window's operation guard and a wait window, and
 * marks edits with refused text. RunModemOperation passes its caller's function a progress
 * callback that ties the gauge to the command.
 */
#include "ModemOperation.h"

#include "model/Errors.h"
#include "operations/MeterIdentity.h"
#include "operations/Repaint.h"
#include "widgets/WaitFrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

TModemAccess ModemAccess(const TServiceContext &context)
{
    return {*context.Link, context.Meter->AddressMap, context.Meter->Protocol};
}

std::optional<bool> RunModemOperation(TServiceContext &context, QLabel &status,
                                      const std::function<bool(const TProgress &)> &operation)
{
    const auto running = StartTabOperation(context);
    if (!running)
        return std::nullopt;
    // Declared after running, so on exit the wait window goes before the operation is released.
    const TWaitScope wait(context.Window, QStringLiteral("Please wait..."), TWaitPlacement::OnScreen);
    status.clear();
    RepaintWithoutInput();
    const TProgress progress = [&wait](int gauge) {
        wait.Wait().Gauge()->setValue(gauge);
        RepaintWithoutInput();
    };
    try {
        return operation(progress);
    } catch (const EToolError &) {
        return false;
    }
}

void MarkRefused(QLineEdit &edit, bool refused)
{
    QPalette palette = edit.palette();
    // The normal colour is the application's for this widget, not one saved from before.
    palette.setColor(QPalette::Text, refused ? QColor(Qt::red) : QApplication::palette(&edit).color(QPalette::Text));
    edit.setPalette(palette);
}
