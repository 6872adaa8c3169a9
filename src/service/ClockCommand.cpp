#include "ClockCommand.h"

#include "ServiceTab.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/Dialogs.h"
#include "session/WaitFrm.h"


bool RunClockAttempts(TServiceContext &context, TClockAccess access, const std::function<bool()> &attempt)
{
    const TTabOperation running(context);
    if (!running.Started())
        return false;
    const TWaitCursor cursor;
    const bool answered = access == TClockAccess::Read ? ReadWithRetry(attempt) : WriteWithRetry(attempt);
    if (!answered)
        Dialogs::Plain(Translate(QStringLiteral("RTC_NOT_AVAIL"), QStringLiteral("RTC modul is not available")));
    return answered;
}

QString InvalidClockText(const ClockOperations::TTimeResult &result)
{
    return FillIn(Translate(QStringLiteral("INVALID_TIME"), QStringLiteral("Not a valid time: %s")),
                  {ClockOperations::PackedTimeText(result.Packed)});
}

QString InvalidClockText(const ClockOperations::TDateResult &result)
{
    return FillIn(Translate(QStringLiteral("INVALID_DATE"), QStringLiteral("Not a valid date: %s")),
                  {ClockOperations::PackedDateText(result.Packed)});
}
