#pragma once

#include <QList>
#include <QString>
#include <optional>

class QPrinter;

// Every message box, input box, file dialog and print dialog of the tools goes through the one
// current TDialogs, so tests can answer them in order and check the texts shown. Nothing else
// calls QMessageBox, QInputDialog, QFileDialog or QPrintDialog.

enum class TDialogKind
{
    AbortRetry,  // error icon, Abort and Retry
    Error,       // error icon, OK
    Warning,     // warning icon, OK
    Information, // information icon, OK
    Plain,       // no icon, OK
    YesNo,       // confirmation icon, Yes and No
    YesNoCancel, // confirmation icon, Yes, No and Cancel
    RetryOnly,   // error icon, Retry
    InputBox,
    OpenFile,
    SaveFile,
    Print,
};

enum class TAnswer
{
    Ok,
    Cancel,
    Abort,
    Retry,
    Yes,
    No
};

struct TDialogRequest
{
    TDialogKind Kind = TDialogKind::Information;
    QString Caption;
    QString Text;          // message, or the input box's prompt
    QString Value;         // the input box's initial text, or the file name a file dialog proposes
    QString Folder;        // a file dialog's initial folder
    QString Filter;        // a file dialog's filter in the "Text|*.ext|Text|*.*" form
    QString DefaultSuffix; // added to a chosen file name without one (no dot)
    QPrinter *Printer = nullptr;

    QList<TAnswer> Buttons() const;
};

struct TDialogReply
{
    TAnswer Answer = TAnswer::Cancel;
    QString Text; // the input box's text or the chosen file
};

class TDialogs
{
public:
    virtual ~TDialogs() = default;
    virtual TDialogReply Show(const TDialogRequest &request) = 0;
};

// The options of an open or save dialog.
struct TFileChoice
{
    QString Caption;
    QString Folder;
    QString FileName;
    QString Filter;
    QString DefaultSuffix;
};

namespace Dialogs {

TDialogs &Current();
// Makes dialogs current and returns the previous ones. With none installed (nullptr) every
// question is refused: the windowed tools install their Qt dialogs at start.
TDialogs *Install(TDialogs *dialogs);

// The application title every message box carries.
QString Title();

TAnswer AbortRetry(const QString &text);
void Error(const QString &text);
void Warning(const QString &text);
void Information(const QString &text);
void Plain(const QString &text);
bool YesNo(const QString &text);
TAnswer YesNoCancel(const QString &text);
void RetryOnly(const QString &text);
// nullopt when the user cancels.
std::optional<QString> InputBox(const QString &caption, const QString &prompt, const QString &value = {});
// The chosen path, or an empty text when the user cancels.
QString OpenFile(const TFileChoice &choice);
QString SaveFile(const TFileChoice &choice);
// Lets the user choose and set up the printer; false when cancelled.
bool PrintDialog(QPrinter &printer);

} // namespace Dialogs
