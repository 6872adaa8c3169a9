#pragma once

#include "EditorDialect.h"

#include <QEvent>
#include <QPixmap>
#include <cstdint>
#include <optional>

struct ToolProfile;
class QWidget;

// The custom event a window receives when an editor has written one of the meter's communication
// parameters (slave address, baud rate, parity): the window closes without logging out, so the
// start dialog comes back for the new settings.
inline constexpr QEvent::Type CloseWithoutLogoutEvent = QEvent::Type(QEvent::User + 1);

// What an editor frame needs from the window that hosts it (the service window).
class TEditorHost
{
public:
    virtual ~TEditorHost() = default;
    // The window: owner of the frame's wait window and dialogs, receiver of CloseWithoutLogoutEvent.
    virtual QWidget *HostWindow() = 0;
    virtual const ToolProfile &Profile() const = 0;
    // The picture behind the editors ("Background.jpg"); null when missing.
    virtual QPixmap Background() const = 0;
    // A password was accepted: expand the selected tree item (which asks the meter once more).
    virtual void ExpandSelectedItem() = 0;
    // The password of node was accepted; the Korvel code base expands the selected item.
    virtual void PasswordAccepted(const TNode &node)
    {
        Q_UNUSED(node);
        ExpandSelectedItem();
    }
    // An editor wrote the meter's unit number; nullopt when it could not be read back.
    virtual void UnitNumberWritten(std::optional<int32_t> number) = 0;
    // How the frames address and write values, and the rules they follow.
    virtual const TEditorDialect &Dialect() const { return TEditorDialect::Korvel(); }
};
