#pragma once

#include "operations/Dialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

// Answers the tools' dialogs in the order a test scripted them and records every dialog shown.
// Installs itself as the current dialogs for its lifetime. A dialog that comes unscripted, or of
// another kind than scripted, fails the running test and gets the answer that ends the
// operation (Abort, No, Cancel), so nothing ever blocks. Scripted answers still unused when the
// object goes fail the test too: the dialog the test expected never came.
class ScriptedDialogs : public TDialogs
{
public:
    struct Call
    {
        TDialogKind kind;
        QString caption;
        QString text;
        QList<TAnswer> buttons;
        QString value;
        QString folder;
        QString filter;
    };
    using Handler = std::function<TDialogReply(const TDialogRequest &)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // The next dialog must be of kind; it gets answer, and text for an input box or a file dialog.
    ScriptedDialogs &answer(TDialogKind kind, TAnswer answer, const QString &text = {});
    // The next dialog must be of kind; handler answers it (and may look at the windows meanwhile).
    ScriptedDialogs &respond(TDialogKind kind, Handler handler);

    TDialogReply Show(const TDialogRequest &request) override;

    const QList<Call> &calls() const { return m_calls; }
    // The texts of the dialogs shown, in order.
    QStringList texts() const;
    // Scripted answers not used yet.
    int pending() const { return int(m_script.size()); }
    // Forgets the script and the calls so far.
    void clear();

private:
    struct Step
    {
        TDialogKind kind;
        Handler handler;
    };

    QList<Step> m_script;
    QList<Call> m_calls;
    TDialogs *m_previous;
};

// The name of a dialog kind, for failure messages.
QString DialogKindName(TDialogKind kind);
