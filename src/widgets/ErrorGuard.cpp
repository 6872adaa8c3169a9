/*
 * Runs a callback and turns any exception it throws into an error box and a false result, so
 * callers can simply carry on.
 */
#include "ErrorGuard.h"

#include "model/Errors.h"
#include "operations/Dialogs.h"

#include <QString>
#include <exception>

bool RunGuarded(const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const EToolError &error) {
        Dialogs::Error(error.Message());
    } catch (const std::exception &error) {
        Dialogs::Error(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Dialogs::Error(QStringLiteral("Internal error"));
    }
    return false;
}
