/*
 * Fits a page to the length asked for: a longer page is cut, a shorter one zero-filled.
 */
#include "StatisticsPages.h"

#include <algorithm>
#include <cstring>

namespace StatisticsPages {

void Deliver(const QByteArray &page, int lastIndex, QByteArray &buffer)
{
    buffer = QByteArray(std::max(0, lastIndex + 1), '\0');
    std::memcpy(buffer.data(), page.constData(), size_t(std::min(buffer.size(), page.size())));
}

} // namespace StatisticsPages
