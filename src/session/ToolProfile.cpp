#include "ToolProfile.h"

namespace {
ToolProfile make(TToolKind tool)
{
    ToolProfile p;
    p.Tool = tool;
    p.Name = ToolName(tool);
    p.Meter = TMeterFacts::Of(tool);
    return p;
}
} // namespace

QList<TBaudChoice> GatewayBaudRates()
{
    return {{QStringLiteral("4800"), 5},
            {QStringLiteral("9600"), 6},
            {QStringLiteral("19200"), 8},
            {QStringLiteral("38400"), 9}};
}

ToolProfile ToolProfile::Varnex()
{
    ToolProfile p = make(TToolKind::Varnex);
    p.StatisticEnabled = false;
    p.LanguageIndexFromDictionary = true;
    return p;
}

ToolProfile ToolProfile::Korvel()
{
    ToolProfile p = make(TToolKind::Korvel);
    p.ModbusBaudRates = {{QStringLiteral("9600"), 6},   {QStringLiteral("14400"), 7},
                         {QStringLiteral("19200"), 8},  {QStringLiteral("38400"), 9},
                         {QStringLiteral("57600"), 11}, {QStringLiteral("115200"), 12}};
    p.DefaultBaudIndex = 0;
    p.DefaultParityIndex = 3;
    p.ProprietaryTabName = QStringLiteral("TabSheetLunor");
    p.ProprietaryTabCaption = QStringLiteral("proprietary Lunor");
    p.TcpTabCaption = QStringLiteral("GPRS");
    p.TcpTabVisible = false;
    p.ServiceCaption = QStringLiteral("KORVEL");
    p.ErrorFileBase = QStringLiteral("Korvel_Error");
    p.ErrorFilePerLanguage = false;
    p.ErrorLabelCount = 16;
    p.UpdateFirmwareTab = true;
    p.ClockUpperLevel = 3;
    p.LogoutStopsAtFailure = false;
    p.TranslatePasswordCaptions = false;
    p.EditorUnitsFromMeter = true;
    p.CalibrationLiveValues = false;
    p.ReadAllSuccessText = QStringLiteral("Reading successfully");
    p.OnlinePollMs = 1000;
    return p;
}

ToolProfile ToolProfile::Lunor()
{
    ToolProfile p = make(TToolKind::Lunor);
    p.EnterCaption = QStringLiteral("LUNOR");
    p.ProprietaryTabName = QStringLiteral("TabSheetLunor");
    p.ProprietaryTabCaption = QStringLiteral("proprietary Lunor");
    p.ProprietaryTabVisible = true;
    p.ProprietaryComPortMax = 255;
    p.DefaultDeviceType = 1;
    p.FixedEnglish = true;
    p.TcpTabCaption = QStringLiteral("GPRS");
    p.CalibrationLiveValues = false;
    p.CalibrationScheme = Calibration::TScheme::LinkCommands;
    p.ReadAllSuccessText = QStringLiteral("Reading successfully");
    return p;
}
