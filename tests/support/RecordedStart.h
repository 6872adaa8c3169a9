#pragma once

#include "editors/ProgramRestart.h"

#include <QStringList>

// Records the program a restart would start instead of starting it, for the lifetime of the
// object; succeeds tells the restart whether the copy came up.
class RecordedStart
{
public:
    explicit RecordedStart(bool succeeds = true)
        : m_previous(SetProgramStarter([this, succeeds](const QString &program) {
              m_started << program;
              return succeeds;
          }))
    {
    }
    ~RecordedStart() { SetProgramStarter(m_previous); }
    RecordedStart(const RecordedStart &) = delete;
    RecordedStart &operator=(const RecordedStart &) = delete;
    const QStringList &started() const { return m_started; }

private:
    QStringList m_started;
    TProgramStarter m_previous;
};
