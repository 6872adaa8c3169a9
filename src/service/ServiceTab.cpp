#include "ServiceTab.h"

#include "CalibrationTab.h"
#include "DateTab.h"
#include "GprsTab.h"
#include "GsmTab.h"
#include "OnlineTab.h"
#include "TimeTab.h"
#include "UpdateFirmwareTab.h"

TTabOperation::TTabOperation(TServiceContext &context) : m_context(context)
{
    if (context.Busy || !context.Link || !context.Window)
        return;
    context.Busy = true;
    m_scope.emplace(*context.Window);
}

TTabOperation::~TTabOperation()
{
    if (Started())
        m_context.Busy = false;
}

std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context)
{
    switch (kind) {
    case TServiceTabKind::Time:
        return std::make_unique<TTimeTab>(page, context);
    case TServiceTabKind::Date:
        return std::make_unique<TDateTab>(page, context);
    case TServiceTabKind::Online:
        return std::make_unique<TOnlineTab>(page, context);
    case TServiceTabKind::Calibration:
        return std::make_unique<TCalibrationTab>(page, context);
    case TServiceTabKind::Gprs:
        return std::make_unique<TGprsTab>(page, context);
    case TServiceTabKind::Gsm:
        return std::make_unique<TGsmTab>(page, context);
    case TServiceTabKind::UpdateFirmware:
        return std::make_unique<TUpdateFirmwareTab>(page, context);
    default:
        break;
    }
    return std::make_unique<TServiceTab>();
}
