/*
 * Grants a tab the window's exclusive operation scope once link and window are set.
 */
#include "ServiceTab.h"

std::optional<TOperationScope> StartTabOperation(const TServiceContext &context)
{
    if (!context.Link || !context.Window)
        return std::nullopt;
    return TOperationScope::Exclusive(*context.Window);
}
