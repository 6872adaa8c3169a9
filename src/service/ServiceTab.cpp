#include "ServiceTab.h"

#include "DateTab.h"
#include "GprsTab.h"
#include "GsmTab.h"
#include "TimeTab.h"

std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context)
{
    switch (kind) {
    case TServiceTabKind::Time:
        return std::make_unique<TTimeTab>(page, context);
    case TServiceTabKind::Date:
        return std::make_unique<TDateTab>(page, context);
    case TServiceTabKind::Gprs:
        return std::make_unique<TGprsTab>(page, context);
    case TServiceTabKind::Gsm:
        return std::make_unique<TGsmTab>(page, context);
    default:
        break;
    }
    return std::make_unique<TServiceTab>();
}
