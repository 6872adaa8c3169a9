#pragma once

#include "operations/Dialogs.h"

#include <QStringList>

// The dialog seam on a terminal, for a program that runs unattended as often as not. A failed
// read or write is given up (Abort): the link has sent it as often as the command line asks.
// Messages go to standard error, so standard output stays the command's result; a question is
// answered No and a file or print dialog cancelled, as flowctl names its files on the command line.
class TConsoleDialogs : public TDialogs
{
public:
    TDialogReply Show(const TDialogRequest &request) override;

    // The texts of the messages shown, in order; the last error is a command's best explanation.
    const QStringList &Messages() const { return m_messages; }
    QString LastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }

private:
    QStringList m_messages;
};
