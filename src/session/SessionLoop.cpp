#include "SessionLoop.h"

#include "EnterFrm.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/ConnectDevice.h"
#include "widgets/CommLogFrm.h"
#include "widgets/ErrorGuard.h"
#include "widgets/QtDialogs.h"
#include "widgets/WaitFrm.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPointer>

namespace {

struct TSessionState
{
    bool ExitRequested = false;
    QPointer<QEventLoop> WindowLoop;
};

TSessionState &state()
{
    static TSessionState s;
    return s;
}

// Ends the loop when the main window is closed (hidden by the program, not minimised).
class TCloseWatcher : public QObject
{
public:
    TCloseWatcher(QWidget &window, QEventLoop &loop) : m_window(&window), m_loop(loop)
    {
        window.installEventFilter(this);
    }
    ~TCloseWatcher() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.quit();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QEventLoop &m_loop;
};

void runUntilClosed(QWidget &window)
{
    QEventLoop loop;
    const TCloseWatcher watcher(window, loop);
    state().WindowLoop = &loop;
    window.show();
    if (window.isVisible() && !state().ExitRequested)
        loop.exec();
    state().WindowLoop = nullptr;
}

// The wait window while the session connects, with Cancel: every exchange fails at once then, and
// a failure that follows is the user's choice, not an error to show.
class TConnecting
{
public:
    TConnecting(TToolKind tool, const TConnectionSettings &settings)
        : m_wait(nullptr, QStringLiteral("Connecting to %1 ...").arg(ConnectionText(tool, settings)),
                 TWaitPlacement::OnScreen)
    {
        m_wait.Wait().SetCancel([this] { m_cancelled = true; });
        TMyCommunication::SetStopCheck([this] { return m_cancelled; });
        SetAbortRetryStop([this] { return m_cancelled; });
    }
    ~TConnecting()
    {
        TMyCommunication::SetStopCheck({});
        SetAbortRetryStop({});
    }
    TConnecting(const TConnecting &) = delete;
    TConnecting &operator=(const TConnecting &) = delete;

    bool Cancelled() const { return m_cancelled; }

private:
    TWaitScope m_wait;
    bool m_cancelled = false;
};

// Connects and runs one session's main window; errors end it in the caller's guard.
void runSession(const ToolProfile &profile, int branch, const TConnectionSettings &settings,
                std::unique_ptr<TMyCommunication> &link, QPointer<QWidget> &window)
{
    const bool service = branch == TformEnter::mrService;
    const TLinkOwningWindowFactory &owning =
        service ? profile.ServiceWindowOwningLink : profile.StatisticsWindowOwningLink;
    const TMainWindowFactory &factory = service ? profile.ServiceWindow : profile.StatisticsWindow;
    if (!owning && !factory) {
        Dialogs::Information(service
                                 ? QStringLiteral("The service window is not available in this version.")
                                 : QStringLiteral("The statistics window is not available in this version."));
        return;
    }
    int firmware = 0;
    {
        const TConnecting connecting(profile.Tool, settings);
        try {
            if (owning) {
                // The window connects while it is built; a failure frees the half-built window at once.
                window = owning(settings).release();
            } else {
                link = CreateLink(settings.Protocol, profile.Tool);
                firmware = ConnectDevice(*link, settings);
            }
        } catch (const EToolError &) {
            if (connecting.Cancelled())
                return;
            throw;
        }
    }
    if (!owning)
        window = factory(*link, firmware, settings.Protocol).release();
    QGuiApplication::setApplicationDisplayName(profile.Name);
    if (window)
        runUntilClosed(*window);
}

} // namespace

void RunSessionLoop(const ToolProfile &profile)
{
    bool demoCarry = false;
    do {
        QGuiApplication::setApplicationDisplayName(profile.Name);
        state().ExitRequested = false;
        auto enter = std::make_unique<TformEnter>(profile);
        enter->SetDemoMode(demoCarry);
        const int branch = enter->exec();
        std::unique_ptr<TMyCommunication> link;
        // Held weakly: a window may delete itself on close.
        QPointer<QWidget> window;
        if (branch == TformEnter::mrService || branch == TformEnter::mrStatistic)
            RunGuarded([&] { runSession(profile, branch, enter->Settings(), link, window); });
        else if (branch == TformEnter::mrExit)
            state().ExitRequested = true;

        // Teardown: the window borrows the link, so the link goes last.
        demoCarry = enter->DemoMode();
        enter.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window.data();
        link.reset();
    } while (!state().ExitRequested);
}

void RequestSessionExit()
{
    state().ExitRequested = true;
    if (state().WindowLoop)
        state().WindowLoop->quit();
}

int RunTool(int argc, char **argv, const ToolProfile &profile)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(profile.Name);
    // The desktop matches the windows with the menu entry and its icon by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.flowmeters.") + profile.Name);
    QApplication::setWindowIcon(QIcon::fromTheme(QGuiApplication::desktopFileName(),
                                                 QIcon(Places::ProgramFile(QStringLiteral("Icon.png")))));
    // Sessions end when their main window closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);
    TQtDialogs dialogs;
    Dialogs::Install(&dialogs);
    const TCommunicationLogScope communicationLog;
    IniFile::SetDamageReporter([](const TIniDamage &damage) { Dialogs::Warning(IniFile::DamageText(damage)); });
    TranslationUnit::OpenDictionary();
    RunSessionLoop(profile);
    TranslationUnit::CloseDictionary();
    IniFile::SetDamageReporter({});
    Dialogs::Install(nullptr);
    return 0;
}
