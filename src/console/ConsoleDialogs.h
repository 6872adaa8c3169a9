#pragma once

#include "operations/Dialogs.h"

#include <QStringList>

// The dialog seam on a terminal, for a program that runs unattended as often as not. A failed
// read or write is retried a set number of times and then given up (Abort); messages go to standard
// error, so standard output stays the command's result; a question is answered No and a file or
// print dialog cancelled, as flowctl names its files on the command line.
class TConsoleDialogs : public TDialogs
{
public:
    explicit TConsoleDialogs(int retries) : m_retries(retries) {}

    TDialogReply Show(const TDialogRequest &request) override;
    void RetriesEnded() override { m_retried = 0; }

    // The texts of the messages shown, in order; the last error is a command's best explanation.
    const QStringList &Messages() const { return m_messages; }
    QString LastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }

private:
    int m_retries;
    int m_retried = 0;
    QStringList m_messages;
};
