#pragma once

#include <QString>

// The three service tools built from one code base; the link and the model read it where the
// meters' formats differ.
enum class TToolKind { Varnex, Korvel, Lunor };

inline QString ToolName(TToolKind tool)
{
    switch (tool) {
    case TToolKind::Varnex:
        return QStringLiteral("Varnex");
    case TToolKind::Korvel:
        return QStringLiteral("Korvel");
    case TToolKind::Lunor:
        return QStringLiteral("Lunor");
    }
    return {};
}
