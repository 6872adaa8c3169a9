/*
 * Launches another instance through a replaceable function and then ends the session, or falls
 * back to closing the service window when the launch fails.
 */
#include "ProgramRestart.h"

#include "EditorHost.h"
#include "operations/Dialogs.h"
#include "session/SessionLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>

namespace {
bool startDetached(const QString &program)
{
    return QProcess::startDetached(program, {});
}

TProgramStarter &starter()
{
    static TProgramStarter current = startDetached;
    return current;
}
} // namespace

bool StartProgramCopy()
{
    return starter()(QCoreApplication::applicationFilePath());
}

TProgramStarter SetProgramStarter(TProgramStarter replacement)
{
    // The move leaves the stored function in an unspecified state, so it must be assigned again
    // before anyone calls it.
    TProgramStarter previous = std::move(starter());
    starter() = replacement ? std::move(replacement) : TProgramStarter(startDetached);
    return previous;
}

void RestartProgram(QObject &serviceWindow)
{
    if (StartProgramCopy()) {
        RequestSessionExit();
        return;
    }
    // Without a new copy the user would be left with nothing: back to the start dialog instead.
    Dialogs::Error(QStringLiteral("The program could not be started again."));
    // postEvent takes ownership of the event, which therefore has to come from the heap.
    QCoreApplication::postEvent(&serviceWindow, new QEvent(CloseWithoutLogoutEvent));
}
