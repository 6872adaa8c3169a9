/*
 * Shows a dialog request as a blocking Qt dialog and turns the outcome into a reply. Show() picks
 * the helper by the request's kind; kinds it does not name go to the message box. The helpers keep
 * no state between calls and take their parent afresh from the active window. File requests carry
 * their filter as text parted by '|', which QtNameFilter() rewrites for QFileDialog.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QMessageBox::StandardButton toQt(TAnswer answer)
{
    switch (answer) {
    case TAnswer::Ok:
        return QMessageBox::Ok;
    case TAnswer::Cancel:
        return QMessageBox::Cancel;
    case TAnswer::Abort:
        return QMessageBox::Abort;
    case TAnswer::Retry:
        return QMessageBox::Retry;
    case TAnswer::Yes:
        return QMessageBox::Yes;
    case TAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon iconOf(TDialogKind kind)
{
    switch (kind) {
    case TDialogKind::AbortRetry:
    case TDialogKind::Error:
    case TDialogKind::RetryOnly:
        return QMessageBox::Critical;
    case TDialogKind::Warning:
        return QMessageBox::Warning;
    case TDialogKind::Information:
        return QMessageBox::Information;
    case TDialogKind::YesNo:
    case TDialogKind::YesNoCancel:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// Null while no window of the application is active; the dialog then opens without a parent.
QWidget *parent() { return QApplication::activeWindow(); }

TDialogReply message(const TDialogRequest &request)
{
    QMessageBox box(iconOf(request.Kind), request.Caption, request.Text, QMessageBox::NoButton, parent());
    // The list must not be empty: first() is the default button and last() the fallback answer
    // below.
    const QList<TAnswer> buttons = request.Buttons();
    for (TAnswer answer : buttons)
        box.addButton(toQt(answer));
    box.setDefaultButton(toQt(buttons.first()));
    const int result = box.exec();
    // exec() gives back the standard button pressed, so the same mapping as above finds its
    // answer.
    for (TAnswer answer : buttons) {
        if (result == toQt(answer))
            return {answer, {}};
    }
    // Closed by the window button: the box's escape answer.
    return {buttons.contains(TAnswer::Cancel) ? TAnswer::Cancel : buttons.last(), {}};
}

// OK with an empty field is still an Ok reply, so callers tell it from a cancel by the answer, not
// by the text.
TDialogReply input(const TDialogRequest &request)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent(), request.Caption, request.Text, QLineEdit::Normal,
                                               request.Value, &ok);
    return {ok ? TAnswer::Ok : TAnswer::Cancel, text};
}

TDialogReply file(const TDialogRequest &request)
{
    const bool save = request.Kind == TDialogKind::SaveFile;
    QFileDialog dialog(parent(), request.Caption, request.Folder, QtNameFilter(request.Filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.Value.isEmpty())
        dialog.selectFile(request.Value);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {TAnswer::Ok, dialog.selectedFiles().first()};
}

// The dialog writes the user's choices into request.Printer itself, so the reply carries the
// answer alone.
TDialogReply print(const TDialogRequest &request)
{
    QPrintDialog dialog(request.Printer, parent());
    return {dialog.exec() == QDialog::Accepted ? TAnswer::Ok : TAnswer::Cancel, {}};
}

} // namespace

TDialogReply TQtDialogs::Show(const TDialogRequest &request)
{
    switch (request.Kind) {
    case TDialogKind::InputBox:
        return input(request);
    case TDialogKind::OpenFile:
    case TDialogKind::SaveFile:
        return file(request);
    case TDialogKind::Print:
        return print(request);
    default:
        return message(request);
    }
}

// Parts are read in pairs of text and patterns. A last part without a partner is dropped:
// "Text|*.txt|All" has 3 parts, i = 2 fails 3 < 3, and "Text (*.txt)" remains. A filter without
// '|' gives an empty result.
QString QtNameFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" means every file on Windows; here it would need a dot in the name.
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

