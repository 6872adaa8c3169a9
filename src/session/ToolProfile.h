#pragma once

#include "model/MeterFacts.h"
#include "operations/Calibration.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TMyCommunication;
struct TConnectionSettings;

// Creates a session's main window on the connected link; the window borrows the link. Errors in
// its set-up are raised as EToolError.
using TMainWindowFactory =
    std::function<std::unique_ptr<QWidget>(TMyCommunication &link, int firmware, uint8_t protocol)>;

// Creates a session's main window that makes, connects and owns its link itself from the start
// dialog's settings (Lunor's head form); the loop shows the wait window meanwhile. Errors in the
// connection and set-up are raised as EToolError.
using TLinkOwningWindowFactory = std::function<std::unique_ptr<QWidget>(const TConnectionSettings &settings)>;

// What differs between the tools, built once in apps/ and read by the shared code instead of
// per-tool conditionals. Later windows add their differences here.
struct ToolProfile
{
    TToolKind Tool = TToolKind::Varnex;
    QString Name; // title, INI and dictionary names
    // The meters' registers and rules by firmware.
    TMeterFacts Meter;

    // The start dialog.
    QString EnterCaption = QStringLiteral("Pellan flow system");
    bool StatisticEnabled = true;
    // Varnex lets the dictionary's "LANG_INDEX" choose the node text list; Korvel uses the button's.
    bool LanguageIndexFromDictionary = false;
    QString ProprietaryTabName = QStringLiteral("TabSheetVarnex");
    QString ProprietaryTabCaption = QStringLiteral("proprietary Varnex");
    bool ProprietaryTabVisible = false;
    int ProprietaryComPortMax = 20;
    // The tool shows fixed English texts: no dictionary lookups, only the "EN" language button
    // enabled, and a language button changes nothing but the language label.
    bool FixedEnglish = false;
    QString TcpTabCaption = QStringLiteral("GPRS && TCP/IP");
    bool TcpTabVisible = true;

    // The service window.
    QString ServiceCaption = QStringLiteral("VARNEX");
    // "<base>_<language>.dat" beside the program when present, else "<base>.dat"; only the latter
    // without ErrorFilePerLanguage.
    QString ErrorFileBase = QStringLiteral("Varnex_Error");
    bool ErrorFilePerLanguage = true;
    int ErrorLabelCount = 32;
    bool UpdateFirmwareTab = false;
    // The access-level dialog's group captions come from the dictionary (Varnex) or are fixed.
    bool TranslatePasswordCaptions = true;

    // The live-value poll of the real-time tab, every this many ms.
    int OnlinePollMs = 3000;

    // The session's main windows; the session ends with a notice while one is missing.
    TMainWindowFactory ServiceWindow;
    TMainWindowFactory StatisticsWindow;
    // Set instead of the two above by a tool whose windows own their link; these take precedence.
    TLinkOwningWindowFactory ServiceWindowOwningLink;
    TLinkOwningWindowFactory StatisticsWindowOwningLink;

    // The calibration tab shows the live values and polls them while it is open (Varnex).
    bool CalibrationLiveValues = true;
    // How the calibration tab talks to the meter, and which of its controls and texts it shows.
    Calibration::TScheme CalibrationScheme = Calibration::TScheme::Registers;
    // The default text of "Read all" when it succeeded.
    QString ReadAllSuccessText = QStringLiteral("Reading successful");

    // The editor frames: every frame takes the flow and volume units from the meter (Korvel), or
    // only the read-only numeric one does and the others the unit their node gives (Varnex).
    bool EditorUnitsFromMeter = false;

    static ToolProfile Varnex();
    static ToolProfile Korvel();
    static ToolProfile Lunor();
};
