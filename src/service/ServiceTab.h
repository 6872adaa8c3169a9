#pragma once

#include "widgets/OperationGuard.h"

#include <QList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;
class TMyCommunication;
struct TMeterIdentity;
struct ToolProfile;

// The tabs of the service window besides "Menu", in page order.
enum class TServiceTabKind
{
    Time,
    Date,
    Online,
    Calibration,
    Gprs,
    Gsm,
    UpdateFirmware
};

// The live-value poll of the real-time tab, which the calibration tab shares: one timer, one busy
// flag, the values shown on both tabs.
class TOnlinePollControl
{
public:
    virtual ~TOnlinePollControl() = default;
    // Restarts the charts with zero points and starts polling.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Builds the mirror of the live values (values, unit choices, chart) into a container of
    // another tab; the poll fills it from then on.
    virtual void AttachMirror(QWidget &container) = 0;
};

// What the tab units share with the service window. Link and Meter are null until the window's
// Setup has identified the meter; Meter is the identity the window's head shows.
struct TServiceContext
{
    QWidget *Window = nullptr;
    const ToolProfile *Profile = nullptr;
    TMyCommunication *Link = nullptr;
    const TMeterIdentity *Meter = nullptr;
    // lblRealTimeError1 .. n with the texts of the meter's error flags (n: the profile's count).
    QList<QLabel *> ErrorLabels;
    // Set by the real-time tab's unit when it is created (it comes before the calibration tab).
    TOnlinePollControl *Online = nullptr;
};

// A device operation of a tab: none while another operation of the window talks to the meter
// (a timer's poll, a button of another tab, an editor) or before the meter has been identified.
std::optional<TOperationScope> StartTabOperation(const TServiceContext &context);

// One tab's unit: it builds its controls into its page when created and is told by the window
// when the tab's state changes. Every hook does nothing unless the unit needs it.
class TServiceTab
{
public:
    virtual ~TServiceTab() = default;
    // The window translates its captions (at creation).
    virtual void TranslateCaptions() {}
    // The meter has been identified: the context's link and firmware are set.
    virtual void Setup() {}
    // The tab has been chosen; its access level is checked next.
    virtual void Prepare() {}
    // The tab is shown and its access level is open.
    virtual void Enter() {}
    // The tab is about to be left (or the window closes while it is shown).
    virtual void Leave() {}
    // The window closes while another tab is shown.
    virtual void Closing() {}
};

