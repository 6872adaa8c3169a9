/*
 * Sets up the conversation with one meter and keeps its state for the length of a command. The
 * constructor opens the link, identifies the meter and starts its journal; structure file and
 * access levels follow when a command asks for them. Two pieces of state track access: the highest
 * level known to be opened here, and whether a level may still be open on the meter and has to be
 * closed. Closing is done by CloseLevels or, if that was never called, by the destructor. Errors
 * from the lower layers are turned into EFlowctl with a status that separates a silent meter from
 * other failures.
 */
#include "MeterSession.h"

#include "Interrupt.h"
#include "Report.h"
#include "link/MyCommunicationClass.h"
#include "link/SerialPortSetup.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "operations/MeterPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Indexed by level minus one, so level 3 is "factory".
const QString LevelNames[] = {QStringLiteral("user"), QStringLiteral("service"), QStringLiteral("factory"),
                              QStringLiteral("authorize")};

bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
    return isatty(STDIN_FILENO) != 0;
#else
    // Hidden input is implemented for Unix alone, so elsewhere the prompt is not offered and the
    // password has to come from the environment or a file.
    return false;
#endif
}

// Reads a line from the terminal without showing it.
QString promptPassword(const QString &prompt)
{
    // The prompt goes to standard error, which keeps standard output free for the command's own
    // result.
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    termios saved{};
    const bool hidden = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards what was typed before the prompt, so stray keys do not become
        // part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
#ifdef Q_OS_UNIX
    // The saved settings are put back even when the read failed; otherwise the user's shell would
    // be left without echo.
    if (hidden)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // With echo off the user's Enter does not show, so the line is ended here.
    std::fputc('\n', stderr);
    QString typed = read ? QString::fromLocal8Bit(line) : QString();
    std::fill(std::begin(line), std::end(line), '\0');
    while (typed.endsWith(QLatin1Char('\n')) || typed.endsWith(QLatin1Char('\r')))
        typed.chop(1);
    return typed;
}

// The password for a level: FLOWCTL_PASSWORD, else the first line of --password-file, else the
// terminal; nullopt when none of them gives one.
std::optional<QString> password(const TFlowctlOptions &options, int level)
{
    // Being set is what counts: a variable that is set but empty yields an empty password, and
    // neither the file nor the prompt is tried.
    if (qEnvironmentVariableIsSet("FLOWCTL_PASSWORD"))
        return qEnvironmentVariable("FLOWCTL_PASSWORD");
    if (!options.PasswordFile.isEmpty()) {
        QFile file(options.PasswordFile);
        // A named file that cannot be opened ends the command instead of falling back to the
        // prompt.
        if (!file.open(QIODevice::ReadOnly))
            throw EFlowctl(ecPasswordRefused, QStringLiteral("cannot read the password file \"%1\": %2")
                                                  .arg(options.PasswordFile, file.errorString()));
        QString line = QString::fromUtf8(file.readLine(1024));
        // Line ends alone are removed; spaces remain part of the password. An empty file gives an
        // empty password, not nullopt.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }
    if (stdinIsTerminal())
        return promptPassword(QStringLiteral("Password (%1): ").arg(LevelNames[level - 1]));
    return std::nullopt;
}

// What a Lunor meter that kept silent may have wanted instead.
QString noAnswerHint(TToolKind tool, const TConnectionSettings &connection)
{
    if (tool != TToolKind::Lunor)
        return {};
    if (connection.Protocol == pkLunorSerial)
        return QStringLiteral("\nNo Lunor meter answered to serial number %1 (it is on the meter's plate).")
            .arg(connection.Address);
    if (connection.Protocol == pkModbusRtu)
        return QStringLiteral("\nA Lunor meter of firmware 1.0x speaks only its own protocol: give its "
                              "--serial-number.");
    return {};
}

} // namespace

QString AccessLevelName(int level)
{
    // Level 4 gives "authorize"; 0 or 5 gives an empty string.
    return level >= 1 && level <= int(std::size(LevelNames)) ? LevelNames[level - 1] : QString();
}

// The order of the steps matters: the program folder is redirected before the dictionary is looked
// up in it, the port is named before the link opens it, and the stop check is in place before
// connecting so that Ctrl-C can cut that short. If a step throws, the destructor does not run, and
// what has been built so far is released by the members themselves.
TMeterSession::TMeterSession(const TFlowctlOptions &options) : m_options(options)
{
    // The tool's files (structure, address maps, demo values) stand in its folder beside flowctl.
    Places::RedirectProgramFolder(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                  ToolName(Tool()));
    // Its dictionary too: what flowctl writes (the datalogger's CSV header) reads as the window's export.
    TranslationUnit::OpenDictionary(Places::ProgramFile(ToolName(Tool()) + QStringLiteral(".dic")));
    if (!options.PortDevice.isEmpty())
        SerialPortSetup::NamePortZero(options.PortDevice);
    if (Protocol() == pkLunorSerial && Tool() != TToolKind::Lunor)
        throw EFlowctl(ecUsage, QStringLiteral("only Lunor meters speak the proprietary serial protocol"));

    m_link = CreateLink(Protocol(), Tool());
    // --retries N: each request goes out N + 1 times, and a request given up ends the command, so
    // "no answer" comes within (N + 1) time-outs and the quiet waits between them.
    m_link->SetRequestAttempts(options.Retries + 1);
    TMyCommunication::SetStopCheck(Interrupt::Requested);
    int firmware = 0;
    try {
        firmware = ConnectDevice(*m_link, options.Connection);
    } catch (const ENoDeviceDetected &error) {
        // Just the case of no device found gets the Lunor hint; other connection errors keep their
        // message as it is, though the status is the same.
        throw EFlowctl(ecNoAnswer, error.Message() + noAnswerHint(Tool(), options.Connection));
    } catch (const EToolError &error) {
        throw EFlowctl(ecNoAnswer, error.Message());
    }
    identify(firmware);
    // Needs the identity that identify has just filled in, so it cannot move further up.
    m_journal = std::make_unique<TServiceJournal>(m_meter, ConnectionText(Tool(), options.Connection));
    // The scope is given a plain pointer to the journal. It is declared after the journal and
    // therefore destroyed before it.
    m_journalScope.emplace(m_journal.get());
}

TMeterSession::~TMeterSession()
{
    // Covers a command that ended without calling CloseLevels, for example through an exception.
    // An attempt that already failed is not repeated, which would only mean more waiting.
    if (m_levelsMayBeOpen && !m_closingTried) {
        // After an interrupt the stop check would also break off the exchanges that close the
        // levels, so it is removed first.
        TMyCommunication::SetStopCheck({});
        LogOut(*m_link, Map(), Protocol(), m_link->Facts.LogoutStopsAtFailure);
    }
    m_link->Close();
}

bool TMeterSession::CloseLevels()
{
    if (!m_levelsMayBeOpen)
        return true;
    // Set before the attempt, so the destructor leaves the levels alone whatever the result.
    m_closingTried = true;
    // Closing is what a stopped command still does.
    if (Interrupt::Requested())
        std::fputs("flowctl: closing the meter's access levels (Ctrl-C again leaves them open)\n", stderr);
    TMyCommunication::SetStopCheck({});
    // The flag stays set when closing fails, so a further call tries again.
    m_levelsMayBeOpen = !::CloseLevels(*m_link, Map(), Protocol(), m_link->Facts.LogoutStopsAtFailure);
    TMyCommunication::SetStopCheck(Interrupt::Requested);
    return !m_levelsMayBeOpen;
}

void TMeterSession::identify(int firmware)
{
    try {
        m_meter = MeterIdentity::Identify(*m_link, firmware, Protocol(), ReadWithRetry,
                                          MeterIdentity::TTexts::English);
    } catch (const EUnsuportedFirmwareException &) {
        // The message names the address map file that was looked for, so the user can see which
        // one this firmware would need.
        const QString path = Places::ProgramFile(TAddressMap::FileName(Protocol(), firmware));
        throw EFlowctl(ecFailure, QStringLiteral("Unsupported firmware (%1): no address map \"%2\"")
                                      .arg(FirmwareVersionText(firmware).trimmed(), QDir::toNativeSeparators(path)));
    } catch (const EReadingError &error) {
        throw EFlowctl(ecNoAnswer, error.Message());
    } catch (const EToolError &error) {
        throw EFlowctl(ecFailure, error.Message());
    }
}

const TNodes &TMeterSession::Nodes()
{
    if (!m_nodes) {
        const QString path = Places::ProgramFile(QStringLiteral("Menu%1.dat").arg(Firmware()));
        if (!QFileInfo(path).isFile())
            throw EFlowctl(ecFailure, QStringLiteral("Unsupported firmware (%1): no structure file \"%2\"")
                                          .arg(Firmware())
                                          .arg(QDir::toNativeSeparators(path)));
        // Loaded into a local first: when loading throws, m_nodes stays empty and the next call
        // starts afresh instead of handing out a half-read structure.
        TNodes nodes;
        try {
            nodes.LoadFromFile(path);
        } catch (const EToolError &error) {
            throw EFlowctl(ecFailure, error.Message());
        }
        m_nodes.emplace(std::move(nodes));
    }
    return *m_nodes;
}

QList<int> TMeterSession::BackupRegisters()
{
    // The other tools' registers follow from the structure file alone; for Lunor the keys are also
    // resolved through the address map, which can fail.
    if (Tool() != TToolKind::Lunor)
        return BackupFile::SavedRegisters(Nodes());
    if (Protocol() == pkLunorSerial)
        throw EFlowctl(ecUsage, QStringLiteral("backups of Lunor meters need a Modbus connection"));
    try {
        return BackupFile::SavedRegistersByKey(Nodes(), Map(), Protocol());
    } catch (const EToolError &error) {
        throw EFlowctl(ecFailure, error.Message());
    }
}

bool TMeterSession::FolderOpen(const TNode &folder)
{
    if (Protocol() == pkLunorSerial) {
        const auto &levels = PasswordLevels();
        // Entry i stands for level i + 1, so a folder matching the third entry needs an opened
        // level of 3 or more. A folder that matches no entry is not behind a password and counts
        // as open.
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].Caption == folder.Name || levels[i].Key == folder.Key1)
                return m_openedLevel >= int(i) + 1;
        return true;
    }
    int32_t open = 0;
    try {
        // A failed read, an error and a value other than 1 all count as closed.
        return m_link->ReadInteger(Meter().ParameterAddress(folder, 1), open) && open == 1;
    } catch (const EToolError &) {
        return false;
    }
}

bool TMeterSession::levelOpen(int level)
{
    // A higher level includes the lower ones: after opening level 3, requests for 1 to 3 need no
    // further exchange.
    if (m_openedLevel >= level)
        return true;
    // Lunor meters keep the password itself, which opens nothing on the meter.
    if (Tool() == TToolKind::Lunor && Protocol() == pkLunorSerial)
        return false;
    const QString &key = PasswordLevels().at(size_t(level - 1)).Key;
    if (!Map().Lines().contains(key, Qt::CaseInsensitive))
        return true; // a meter without that level
    int32_t open = 0;
    // When the register cannot be read the level counts as closed, and RequireLevel goes on to ask
    // for the password.
    return ReadWithRetry([&] { return m_link->ReadInteger(Map().GetAddress(Protocol(), key), open); }) &&
           open == 1;
}

void TMeterSession::RequireLevel(int level)
{
    // The --level option can raise the level but not lower it: a command needing 2 opens 3 with
    // --level 3 and still opens 2 with --level 1.
    if (m_options.Level && *m_options.Level > level)
        level = *m_options.Level;
    if (levelOpen(level))
        return;
    const std::optional<QString> typed = password(m_options, level);
    if (!typed)
        throw EFlowctl(ecPasswordRefused,
                       QStringLiteral("the %1 level is closed: give its password in FLOWCTL_PASSWORD, with "
                                      "--password-file FILE, or at the prompt")
                           .arg(LevelNames[level - 1]));
    TLoginResult result = TLoginResult::NoAnswer;
    try {
        result = LogIn(*m_link, Map(), Protocol(), level, *typed, ReadWithRetry);
    } catch (const EToolError &error) {
        throw EFlowctl(ecFailure, error.Message());
    }
    // Unless the meter said no, the password may have opened its level, whatever else failed.
    if (result != TLoginResult::Refused && Protocol() != pkLunorSerial)
        m_levelsMayBeOpen = true;
    switch (result) {
    case TLoginResult::Accepted:
        // Recorded on acceptance alone, because levelOpen and FolderOpen rely on it without asking
        // the meter again.
        m_openedLevel = level;
        return;
    case TLoginResult::Refused:
        throw EFlowctl(ecPasswordRefused,
                       QStringLiteral("Incorrect password (%1 level)").arg(LevelNames[level - 1]));
    case TLoginResult::NoAnswer:
        throw EFlowctl(ecNoAnswer, QStringLiteral("Communication error: the password could not be checked"));
    }
}
