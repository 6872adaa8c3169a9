#include "Trace.h"

#include "Report.h"

#include <QDir>

TTrace::TTrace(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw EFlowctl(ecFailure, QStringLiteral("Cannot write the trace \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    m_previous = TFrameObserver::Install(this);
}

TTrace::~TTrace()
{
    TFrameObserver::Install(m_previous);
}

void TTrace::Frame(const TFrameLine &line)
{
    m_file.write(FrameLineText(line).toUtf8() + '\n');
    // A trace read while the command runs, or after a kill, has every line so far.
    m_file.flush();
}
