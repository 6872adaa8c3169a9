/*
 * Opens a pseudo-terminal in raw mode and publishes its slave end under a symbolic link, which the
 * destructor removes. Both descriptors stay open for the object's life, and the speed set on the
 * slave is read back through the master on each call.
 */
#include "PtyLine.h"

#include "model/Errors.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Takes the reason from errno, so call it before another system call can overwrite that.
[[noreturn]] void fail(const QString &what)
{
    throw EToolError(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

struct TSpeed
{
    speed_t Code;
    int Baud;
};
constexpr TSpeed Speeds[] = {{B110, 110},     {B300, 300},     {B600, 600},       {B1200, 1200},
                             {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},
                             {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
} // namespace

TPtyLine::TPtyLine(const QString &linkPath) : m_link(linkPath)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        fail(QStringLiteral("Cannot make a pseudo-terminal"));
    // ptsname may return a static buffer, so the path is copied at once.
    const QByteArray slavePath = ptsname(m_master);
    m_slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        fail(QStringLiteral("Cannot open %1").arg(QString::fromLocal8Bit(slavePath)));
    // Raw mode keeps the terminal from echoing, translating or line-buffering binary bytes.
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    // symlink fails when the path exists, so a leftover link has to go first.
    QFile::remove(m_link);
    if (::symlink(slavePath.constData(), QFile::encodeName(m_link).constData()) != 0)
        fail(QStringLiteral("Cannot make the link %1").arg(m_link));
}

TPtyLine::~TPtyLine()
{
    QFile::remove(m_link);
    ::close(m_slave);
    ::close(m_master);
}

int TPtyLine::Baud() const
{
    // The master shows the settings of the terminal's other end.
    termios line{};
    if (tcgetattr(m_master, &line) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&line);
    for (const TSpeed &known : Speeds)
        if (known.Code == speed)
            return known.Baud;
    // A speed outside the table, B0 included, counts as unknown.
    return 0;
}
