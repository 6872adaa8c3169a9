/*
 * Packs each question to the user into a TDialogRequest, passes it to the current TDialogs and
 * reduces the reply to what the caller needs. The pointer behind installed() is the only shared
 * state: Install swaps it, and Current falls back to an object that refuses while it is null.
 * Message boxes go through ask and file dialogs through chooseFile, while the input box and print
 * dialog build their own requests.
 */
#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// Until a program installs its dialogs nobody can answer: every question gets its refusal, so an
// operation never goes on by itself, and the text goes to the error output.
class TRefusingDialogs : public TDialogs
{
public:
    TDialogReply Show(const TDialogRequest &request) override
    {
        // File and print requests carry no text and so print nothing.
        if (!request.Text.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(request.Text));
        const QList<TAnswer> buttons = request.Buttons();
        if (buttons == QList<TAnswer>{TAnswer::Ok})
            return {TAnswer::Ok, {}};
        // The order decides when several refusals are offered: Yes, No and Cancel gives Cancel,
        // not No. A request with Retry alone matches none and ends in the Cancel below.
        for (TAnswer refusal : {TAnswer::Abort, TAnswer::Cancel, TAnswer::No}) {
            if (buttons.contains(refusal))
                return {refusal, {}};
        }
        return {TAnswer::Cancel, {}};
    }
};

// Returns a reference to the pointer itself so that Install can replace it. The object pointed to
// is never deleted here; its owner must keep it alive while it is installed.
TDialogs *&installed()
{
    static TDialogs *dialogs = nullptr;
    return dialogs;
}

TAnswer ask(TDialogKind kind, const QString &text)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Caption = Dialogs::Title();
    request.Text = text;
    return Dialogs::Current().Show(request).Answer;
}

QString chooseFile(TDialogKind kind, const TFileChoice &choice)
{
    TDialogRequest request;
    request.Kind = kind;
    request.Caption = choice.Caption;
    request.Value = choice.FileName;
    request.Folder = choice.Folder;
    request.Filter = choice.Filter;
    request.DefaultSuffix = choice.DefaultSuffix;
    const TDialogReply reply = Dialogs::Current().Show(request);
    // OK with an empty file name counts as cancelled, so callers have one case to test.
    if (reply.Answer != TAnswer::Ok || reply.Text.isEmpty())
        return {};
    // With default suffix "csv", "report" becomes "report.csv" and "report.txt" stays. "v1.2" also
    // stays, because "2" counts as its suffix.
    if (!choice.DefaultSuffix.isEmpty() && QFileInfo(reply.Text).suffix().isEmpty())
        return reply.Text + QLatin1Char('.') + choice.DefaultSuffix;
    return reply.Text;
}

} // namespace

QList<TAnswer> TDialogRequest::Buttons() const
{
    switch (Kind) {
    case TDialogKind::AbortRetry:
        return {TAnswer::Abort, TAnswer::Retry};
    case TDialogKind::YesNo:
        return {TAnswer::Yes, TAnswer::No};
    case TDialogKind::YesNoCancel:
        return {TAnswer::Yes, TAnswer::No, TAnswer::Cancel};
    case TDialogKind::RetryOnly:
        return {TAnswer::Retry};
    case TDialogKind::Error:
    case TDialogKind::Warning:
    case TDialogKind::Information:
    case TDialogKind::Plain:
        return {TAnswer::Ok};
    case TDialogKind::InputBox:
    case TDialogKind::OpenFile:
    case TDialogKind::SaveFile:
    case TDialogKind::Print:
        return {TAnswer::Ok, TAnswer::Cancel};
    }
    // Reached only by a value outside the enum.
    return {TAnswer::Ok};
}

namespace Dialogs {

TDialogs &Current()
{
    static TRefusingDialogs refusing;
    TDialogs *dialogs = installed();
    return dialogs ? *dialogs : refusing;
}

// Keep the returned pointer to restore the previous dialogs later, and install another or nullptr
// before the current object is destroyed.
TDialogs *Install(TDialogs *dialogs)
{
    return std::exchange(installed(), dialogs);
}

QString Title()
{
    return QCoreApplication::applicationName();
}

// While nothing is installed the answer is Abort, so a loop that repeats on Retry ends.
TAnswer AbortRetry(const QString &text)
{
    return ask(TDialogKind::AbortRetry, text);
}

void Error(const QString &text)
{
    ask(TDialogKind::Error, text);
}

void Warning(const QString &text)
{
    ask(TDialogKind::Warning, text);
}

void Information(const QString &text)
{
    ask(TDialogKind::Information, text);
}

void Plain(const QString &text)
{
    ask(TDialogKind::Plain, text);
}

// Every answer except Yes, including a closed dialog's Cancel, gives false.
bool YesNo(const QString &text)
{
    return ask(TDialogKind::YesNo, text) == TAnswer::Yes;
}

TAnswer YesNoCancel(const QString &text)
{
    return ask(TDialogKind::YesNoCancel, text);
}

void RetryOnly(const QString &text)
{
    ask(TDialogKind::RetryOnly, text);
}

std::optional<QString> InputBox(const QString &caption, const QString &prompt, const QString &value)
{
    TDialogRequest request;
    request.Kind = TDialogKind::InputBox;
    request.Caption = caption;
    request.Text = prompt;
    request.Value = value;
    const TDialogReply reply = Current().Show(request);
    // An empty text confirmed with OK is returned as a value, distinct from nullopt, unlike the
    // file dialogs.
    if (reply.Answer != TAnswer::Ok)
        return std::nullopt;
    return reply.Text;
}

QString OpenFile(const TFileChoice &choice)
{
    return chooseFile(TDialogKind::OpenFile, choice);
}

QString SaveFile(const TFileChoice &choice)
{
    return chooseFile(TDialogKind::SaveFile, choice);
}

bool PrintDialog(QPrinter &printer)
{
    TDialogRequest request;
    request.Kind = TDialogKind::Print;
    request.Caption = Title();
    // The request only borrows the printer, which the dialog sets up in place.
    request.Printer = &printer;
    return Current().Show(request).Answer == TAnswer::Ok;
}

} // namespace Dialogs
