#include "ServiceTab.h"

#include "DateTab.h"
#include "OnlineTab.h"
#include "TimeTab.h"

std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context)
{
    switch (kind) {
    case TServiceTabKind::Time:
        return std::make_unique<TTimeTab>(page, context);
    case TServiceTabKind::Date:
        return std::make_unique<TDateTab>(page, context);
    case TServiceTabKind::Online:
        return std::make_unique<TOnlineTab>(page, context);
    default:
        break;
    }
    return std::make_unique<TServiceTab>();
}
