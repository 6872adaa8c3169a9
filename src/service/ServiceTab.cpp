#include "ServiceTab.h"

#include "GprsTab.h"
#include "GsmTab.h"

std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context)
{
    switch (kind) {
    case TServiceTabKind::Gprs:
        return std::make_unique<TGprsTab>(page, context);
    case TServiceTabKind::Gsm:
        return std::make_unique<TGsmTab>(page, context);
    default:
        break;
    }
    return std::make_unique<TServiceTab>();
}
