#pragma once

#include "link/FrameObserver.h"

#include <QFile>

// flowctl --trace FILE: every frame and event of the command's link, a line each, as the tools'
// communication log shows them, written as they happen.
class TTrace : public TFrameObserver
{
public:
    // Raises EFlowctl when the file cannot be written.
    explicit TTrace(const QString &path);
    ~TTrace() override;
    TTrace(const TTrace &) = delete;
    TTrace &operator=(const TTrace &) = delete;

    void Frame(const TFrameLine &line) override;

private:
    QFile m_file;
    TFrameObserver *m_previous;
};
