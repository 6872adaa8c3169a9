#include "LongSession.h"

#include "WindowProbe.h"

#include "link/MyModbus.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {
// Firmware with every value of the real-time tab (Korvel's totals as IEEE numbers).
int firmwareOf(TToolKind tool)
{
    return tool == TToolKind::Korvel ? 1034 : 2010;
}
} // namespace

LongSession::LongSession(const ToolProfile &profile, const QString &faultRate, int tabRound)
    : m_profile(profile), m_faultRate(faultRate), m_tabRound(tabRound), m_simulator(profile.Tool)
{
}

LongSession::~LongSession() = default;

bool LongSession::open(int tickMs, QString &error)
{
    const int firmware = firmwareOf(m_profile.Tool);
    // A fixed seed: the random faults hit the same answers in every run.
    if (!StartSimulator(m_simulator, pkModbusRtu, firmware, FixtureCalibrationMap(),
                        {QStringLiteral("--seed"), QStringLiteral("1")})) {
        error = QStringLiteral("the simulator did not start");
        return false;
    }
    // A flow, so that the totals move and the chart's range changes.
    const int flowRegister = m_profile.Tool == TToolKind::Korvel ? 2005 : 2015;
    if (!m_simulator.command(QStringLiteral("set %1 12500").arg(flowRegister))) {
        error = QStringLiteral("the simulator took no flow");
        return false;
    }
    m_folder.addFirmware(firmware, FixtureCalibrationMap());
    m_folder.addErrorTexts();
    m_link = ConnectedLink(m_profile.Tool, pkModbusRtu, &m_simulator);
    if (!m_link) {
        error = QStringLiteral("no link to the simulator");
        return false;
    }
    m_window = std::make_unique<TformKorvelMenu>(m_profile);
    m_window->Setup(*m_link, firmware, pkModbusRtu);
    m_window->show();
    QTimer *poll = timer();
    if (!poll) {
        error = QStringLiteral("the window has no OnlineTimer");
        return false;
    }
    // After the tab's own handler: a tick counts once its poll is over.
    QObject::connect(poll, &QTimer::timeout, m_window.get(), [this] {
        ++m_ticks;
        // Out of the tick, as a click comes.
        if (m_tabRound > 0 && m_ticks % m_tabRound == 0)
            QTimer::singleShot(0, m_window.get(), [this] { nextTab(); });
    });
    poll->setInterval(tickMs);
    if (m_tabRound > 0) {
        // The factory level, asked for once.
        PasswordDialogs passwords;
        passwords.then(PasswordDialogs::Enter(QStringLiteral("3333")));
        showTab(*m_window, QStringLiteral("tsCalibration"));
        if (currentTab(*m_window) != QStringLiteral("tsCalibration") || passwords.shown() != 1) {
            error = QStringLiteral("the calibration tab did not open");
            return false;
        }
    }
    showTab(*m_window, QStringLiteral("tsOnline"));
    m_dialogs.answer(TDialogKind::SaveFile, TAnswer::Ok, recordPath());
    m_window->findChild<QAbstractButton *>(QStringLiteral("btnOnlineRecord"))->click();
    if (!QFile::exists(recordPath())) {
        error = QStringLiteral("no recording");
        return false;
    }
    if (!m_faultRate.isEmpty() && !m_simulator.command(QStringLiteral("fault-rate ") + m_faultRate, &error))
        return false;
    return true;
}

bool LongSession::runUntil(int ticks, int stallMs)
{
    QEventLoop loop;
    QTimer check;
    int seen = m_ticks;
    // Quits once the ticks are reached, or when no tick came within stallMs.
    QObject::connect(timer(), &QTimer::timeout, &loop, [&] {
        if (m_ticks >= ticks)
            loop.quit();
    });
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (m_ticks == seen)
            loop.quit();
        seen = m_ticks;
    });
    check.start(stallMs);
    if (m_ticks < ticks)
        loop.exec();
    return m_ticks >= ticks;
}

int LongSession::recordedPolls() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!file.atEnd()) {
        file.readLine();
        ++lines;
    }
    return lines - 1; // the header
}

int LongSession::faults()
{
    QString drawn;
    return m_simulator.command(QStringLiteral("faults"), &drawn) ? drawn.toInt() : -1;
}

TResourceCount LongSession::count() const
{
    QList<const QObject *> roots = {m_link.get()};
    // The master's poll and time-out timers belong to it, not to the link object.
    if (auto *modbus = dynamic_cast<TMyModbus *>(m_link.get()))
        roots << &modbus->Master();
    return CountResources(roots);
}

void LongSession::nextTab()
{
    if (currentTab(*m_window) == QStringLiteral("tsOnline")) {
        showTab(*m_window, QStringLiteral("tsCalibration"));
    } else {
        showTab(*m_window, QStringLiteral("tsEdit"));
        showTab(*m_window, QStringLiteral("tsOnline"));
    }
    ++m_tabChanges;
}

QTimer *LongSession::timer() const
{
    return m_window->findChild<QTimer *>(QStringLiteral("OnlineTimer"));
}
