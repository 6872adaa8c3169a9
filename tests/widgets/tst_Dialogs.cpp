/*
 * Checks the dialog functions in Dialogs from both ends, first with prepared answers and then with
 * real Qt windows. Calls to Dialogs go to whichever responder is installed: ScriptedDialogs
 * records the request and replies from its script, while RealDialogs puts TQtDialogs in that
 * place. The real dialogs block their caller, so a ModalDriver with the handlers to run must exist
 * before the call is made. Responders are installed for a scope and put the earlier one back at
 * its end, so nested ones must end in reverse order.
 */
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"

#include "operations/Dialogs.h"
#include "widgets/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Lets one table drive all the message functions and compare a single result. Where the Dialogs
// function gives no answer that is used here, a fixed Ok or Retry is returned, so for those kinds
// the comparison shows just that the call came back. What was really shown has to be checked
// through the recorded call or the real box.
TAnswer showMessage(TDialogKind kind, const QString &text)
{
    switch (kind) {
    case TDialogKind::AbortRetry:
        return Dialogs::AbortRetry(text);
    case TDialogKind::Error:
        Dialogs::Error(text);
        return TAnswer::Ok;
    case TDialogKind::Warning:
        Dialogs::Warning(text);
        return TAnswer::Ok;
    case TDialogKind::Information:
        Dialogs::Information(text);
        return TAnswer::Ok;
    case TDialogKind::Plain:
        Dialogs::Plain(text);
        return TAnswer::Ok;
    case TDialogKind::YesNo:
        // Turns the bool back into the button, so a scripted No comes out as false here and as
        // TAnswer::No for the caller.
        return Dialogs::YesNo(text) ? TAnswer::Yes : TAnswer::No;
    case TDialogKind::YesNoCancel:
        return Dialogs::YesNoCancel(text);
    // Takes RetryOnly and also whatever kind has no case above. A new message kind needs a case of
    // its own, or its row would show the retry box.
    default:
        Dialogs::RetryOnly(text);
        return TAnswer::Retry;
    }
}

// The real Qt dialogs for the lifetime of the object.
struct RealDialogs
{
    RealDialogs() : previous(Dialogs::Install(&qt)) {}
    // The destructor body runs before the members are destroyed, so the earlier responder is back
    // in place while qt still exists.
    ~RealDialogs() { Dialogs::Install(previous); }
    // Must stay declared before previous. Members are built in this order, and the initialiser of
    // previous already hands the address of qt to Install.
    TQtDialogs qt;
    // The responder that was installed before, kept to be put back and not owned.
    TDialogs *previous;
};

} // namespace

// Qt Test calls a slot with the ending _data first and then runs the slot of the same name once
// for each row it made.
class tst_Dialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void messageKinds_data();
    void messageKinds();
    void inputBox();
    void fileChoiceGetsDefaultSuffix_data();
    void fileChoiceGetsDefaultSuffix();
    void printDialogConfiguresThePrinter();
    void qtNameFilter_data();
    void qtNameFilter();
    void unscriptedDialogEndsTheOperation();
    void responderRestoresThePreviousOne();
    void withoutDialogsEveryQuestionIsRefused();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void realInputBox();
    void realFileDialogs();
};

void tst_Dialogs::initTestCase()
{
    // Message calls pass a text but no caption, and the tests expect this name as the caption. It
    // is set here because initTestCase runs before the test functions.
    QCoreApplication::setApplicationName(QStringLiteral("Korvel"));
}

void tst_Dialogs::messageKinds_data()
{
    // The kind travels as int and is cast back in the test, so the column type and the QFETCH type
    // must change together.
    QTest::addColumn<int>("kind");
    // The order counts twice: the lists are compared element by element, and the last button is
    // the one the script answers with.
    QTest::addColumn<QList<TAnswer>>("buttons");
    QTest::newRow("abort/retry") << int(TDialogKind::AbortRetry)
                                 << QList<TAnswer>{TAnswer::Abort, TAnswer::Retry};
    QTest::newRow("error") << int(TDialogKind::Error) << QList<TAnswer>{TAnswer::Ok};
    QTest::newRow("warning") << int(TDialogKind::Warning) << QList<TAnswer>{TAnswer::Ok};
    QTest::newRow("information") << int(TDialogKind::Information) << QList<TAnswer>{TAnswer::Ok};
    QTest::newRow("plain") << int(TDialogKind::Plain) << QList<TAnswer>{TAnswer::Ok};
    QTest::newRow("yes/no") << int(TDialogKind::YesNo) << QList<TAnswer>{TAnswer::Yes, TAnswer::No};
    QTest::newRow("yes/no/cancel") << int(TDialogKind::YesNoCancel)
                                   << QList<TAnswer>{TAnswer::Yes, TAnswer::No, TAnswer::Cancel};
    QTest::newRow("retry only") << int(TDialogKind::RetryOnly) << QList<TAnswer>{TAnswer::Retry};
}

void tst_Dialogs::messageKinds()
{
    QFETCH(int, kind);
    QFETCH(QList<TAnswer>, buttons);
    const auto dialogKind = TDialogKind(kind);
    ScriptedDialogs dialogs;
    // For the yes/no row the list is {Yes, No}, so the script answers No, YesNo returns false and
    // showMessage gives back No.
    dialogs.answer(dialogKind, buttons.last());
    const QString text = QStringLiteral("Communictaion error");
    const TAnswer answer = showMessage(dialogKind, text);
    QCOMPARE(answer, buttons.last());
    // Must come before first(): a failed QCOMPARE leaves the function, so an empty list is not
    // read.
    QCOMPARE(dialogs.calls().size(), 1);
    const ScriptedDialogs::Call &call = dialogs.calls().first();
    QCOMPARE(call.kind, dialogKind);
    QCOMPARE(call.caption, QStringLiteral("Korvel"));
    QCOMPARE(call.text, text);
    QCOMPARE(call.buttons, buttons);
}

void tst_Dialogs::inputBox()
{
    ScriptedDialogs dialogs;
    // Two answers for the same kind are used in the order they were added. The second carries a
    // text together with Cancel, to show that a cancelled box yields no value even if something
    // was typed.
    dialogs.answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("Hall2"))
        .answer(TDialogKind::InputBox, TAnswer::Cancel, QStringLiteral("ignored"));
    QCOMPARE(
        Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Please insert name of new device")),
        std::optional<QString>(QStringLiteral("Hall2")));
    QCOMPARE(Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Prompt"), QStringLiteral("x")),
             std::nullopt);
    QCOMPARE(dialogs.calls().first().caption, QStringLiteral("New device"));
    QCOMPARE(dialogs.calls().first().text, QStringLiteral("Please insert name of new device"));
    // The third argument of the second call is the initial value of the input, which reaches the
    // responder as the value of the request.
    QCOMPARE(dialogs.calls().last().value, QStringLiteral("x"));
}

void tst_Dialogs::fileChoiceGetsDefaultSuffix_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("open, no extension") << false << "/data/backup"
                                        << "dat"
                                        << "/data/backup.dat";
    QTest::newRow("save, no extension") << true << "/data/report"
                                        << "csv"
                                        << "/data/report.csv";
    // The default suffix fills in a missing extension and does not replace one, so report.txt
    // stays as it is although the suffix is csv.
    QTest::newRow("extension kept") << true << "/data/report.txt"
                                    << "csv"
                                    << "/data/report.txt";
    QTest::newRow("no default suffix") << false << "/data/backup"
                                       << ""
                                       << "/data/backup";
    // An empty path stands for a cancelled dialog. It must stay empty, as a suffix added to it
    // would give ".csv" and look like a chosen file.
    QTest::newRow("cancelled") << true << ""
                               << "csv"
                               << "";
}

void tst_Dialogs::fileChoiceGetsDefaultSuffix()
{
    QFETCH(bool, save);
    QFETCH(QString, chosen);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    const TDialogKind kind = save ? TDialogKind::SaveFile : TDialogKind::OpenFile;
    ScriptedDialogs dialogs;
    // The script replies with the path just as chosen. With "/data/backup" and the suffix "dat",
    // the result compared below has to be "/data/backup.dat".
    dialogs.answer(kind, chosen.isEmpty() ? TAnswer::Cancel : TAnswer::Ok, chosen);
    TFileChoice choice;
    choice.Folder = QStringLiteral("/data");
    choice.FileName = QStringLiteral("VarnexBackup1234.dat");
    choice.Filter = QStringLiteral("*.dat|*.dat");
    choice.DefaultSuffix = suffix;
    QCOMPARE(save ? Dialogs::SaveFile(choice) : Dialogs::OpenFile(choice), expected);
    const ScriptedDialogs::Call &call = dialogs.calls().first();
    QCOMPARE(call.kind, kind);
    QCOMPARE(call.folder, QStringLiteral("/data"));
    QCOMPARE(call.value, QStringLiteral("VarnexBackup1234.dat"));
    // The filter reaches the responder in its form with bars; QtNameFilter, tested below, gives
    // the form that Qt reads.
    QCOMPARE(call.filter, QStringLiteral("*.dat|*.dat"));
}

void tst_Dialogs::printDialogConfiguresThePrinter()
{
    ScriptedDialogs dialogs;
    // A respond entry runs a function on the request, which is needed here because a print dialog
    // leaves its result in the printer and not in the reply. Both entries are of the same kind, so
    // the first call is accepted and the second cancelled.
    dialogs
        .respond(TDialogKind::Print,
                 [](const TDialogRequest &request) {
                     request.Printer->setOutputFileName(QStringLiteral("/tmp/report.pdf"));
                     return TDialogReply{TAnswer::Ok, {}};
                 })
        .answer(TDialogKind::Print, TAnswer::Cancel);
    QPrinter printer;
    QVERIFY(Dialogs::PrintDialog(printer));
    // The function changed the printer through the pointer in the request, so seeing the name here
    // shows that the request points to the caller's printer and not to another one.
    QCOMPARE(printer.outputFileName(), QStringLiteral("/tmp/report.pdf"));
    QVERIFY(!Dialogs::PrintDialog(printer));
}

void tst_Dialogs::qtNameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // The label is kept even if it is itself a pattern, and the patterns follow in brackets.
    QTest::newRow("one pair") << "*.dat|*.dat"
                              << "*.dat (*.dat)";
    // Bars separate labels and patterns in turn, so four parts make two filters, joined by ";;" as
    // Qt expects. The pattern *.* becomes *, since as a plain wildcard it would leave out names
    // without a dot.
    QTest::newRow("all files") << "Firmware update files|*.qzt|All files|*.*"
                               << "Firmware update files (*.qzt);;All files (*)";
    // Semicolons between patterns become spaces, which is how Qt separates patterns inside one
    // filter.
    QTest::newRow("several patterns") << "Data|*.ini;*.dat"
                                      << "Data (*.ini *.dat)";
    // No filter must stay an empty string, not an entry with empty brackets.
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Dialogs::qtNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(QtNameFilter(filter), expected);
}

void tst_Dialogs::unscriptedDialogEndsTheOperation()
{
    ScriptedDialogs dialogs;
    // One answer for two calls. The first call is of another kind and the second is refused as
    // well, although it is of the scripted kind, so the mismatch is expected to use up the answer.
    dialogs.answer(TDialogKind::YesNo, TAnswer::Yes);
    // Continue lets the test go on after the expected failure, so that the answer handed to the
    // operation can be checked too: it has to be the one that ends it.
    QEXPECT_FAIL("", "a dialog of another kind than scripted fails the test", Continue);
    QCOMPARE(Dialogs::AbortRetry(QStringLiteral("Reading error")), TAnswer::Abort);
    QEXPECT_FAIL("", "an unscripted dialog fails the test", Continue);
    QVERIFY(!Dialogs::YesNo(QStringLiteral("Do you really want to delete device \"A\"?")));
    // Dialogs without a fitting answer are still recorded, so both calls count.
    QCOMPARE(dialogs.calls().size(), 2);
}

void tst_Dialogs::responderRestoresThePreviousOne()
{
    ScriptedDialogs outer;
    outer.answer(TDialogKind::Information, TAnswer::Ok);
    {
        ScriptedDialogs inner;
        // Addresses are compared, because what matters is which object is installed and not what
        // it contains.
        QCOMPARE(&Dialogs::Current(), &inner);
    }
    QCOMPARE(&Dialogs::Current(), &outer);
    // Uses the answer scripted before the inner responder came and went, which shows that the
    // outer one kept its script.
    Dialogs::Information(QStringLiteral("Export done!"));
    QCOMPARE(outer.texts(), QStringList{QStringLiteral("Export done!")});
}

void tst_Dialogs::withoutDialogsEveryQuestionIsRefused()
{
    TDialogs *previous = Dialogs::Install(nullptr);
    // A failed check returns from the function at once. The guard puts the responder back then
    // too, so later tests do not run without one.
    const auto restore = qScopeGuard([previous] { Dialogs::Install(previous); });
    // With no responder, each question below gets the answer that does not go ahead: Abort, No,
    // Cancel, no text and an empty path.
    QCOMPARE(Dialogs::AbortRetry(QStringLiteral("Reading error")), TAnswer::Abort);
    QVERIFY(!Dialogs::YesNo(QStringLiteral("Overwrite?")));
    QCOMPARE(Dialogs::YesNoCancel(QStringLiteral("Save?")), TAnswer::Cancel);
    QCOMPARE(Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Name")), std::nullopt);
    QCOMPARE(Dialogs::SaveFile(TFileChoice{}), QString());
}

void tst_Dialogs::realMessageBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    // Has to be one of the row's buttons, because QMessageBox::button returns null for a button
    // the box does not have.
    QTest::addColumn<int>("click");
    QTest::addColumn<TAnswer>("answer");
    QTest::newRow("abort/retry") << int(TDialogKind::AbortRetry) << int(QMessageBox::Critical)
                                 << int(QMessageBox::Abort | QMessageBox::Retry) << int(QMessageBox::Retry)
                                 << TAnswer::Retry;
    QTest::newRow("error") << int(TDialogKind::Error) << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                           << int(QMessageBox::Ok) << TAnswer::Ok;
    QTest::newRow("warning") << int(TDialogKind::Warning) << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                             << int(QMessageBox::Ok) << TAnswer::Ok;
    QTest::newRow("information") << int(TDialogKind::Information) << int(QMessageBox::Information)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok) << TAnswer::Ok;
    QTest::newRow("plain") << int(TDialogKind::Plain) << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                           << int(QMessageBox::Ok) << TAnswer::Ok;
    QTest::newRow("yes/no") << int(TDialogKind::YesNo) << int(QMessageBox::Question)
                            << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No) << TAnswer::No;
    QTest::newRow("yes/no/cancel") << int(TDialogKind::YesNoCancel) << int(QMessageBox::Question)
                                   << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                   << int(QMessageBox::Cancel) << TAnswer::Cancel;
    QTest::newRow("retry only") << int(TDialogKind::RetryOnly) << int(QMessageBox::Critical)
                                << int(QMessageBox::Retry) << int(QMessageBox::Retry) << TAnswer::Retry;
}

void tst_Dialogs::realMessageBoxes()
{
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, click);
    QFETCH(TAnswer, answer);
    const RealDialogs real;
    QString title;
    QString text;
    // No QMessageBox icon has the value -1. NoIcon is 0, so starting from 0 would let the "plain"
    // row match even if the handler had not run.
    int shownIcon = -1;
    int shownButtons = 0;
    // The handler runs while showMessage below is blocked in the box. It holds the locals by
    // reference, so they are declared before the driver and outlive it.
    const ModalDriver<QMessageBox> boxes({[&](QMessageBox &box) {
        title = box.windowTitle();
        text = box.text();
        shownIcon = box.icon();
        shownButtons = int(box.standardButtons());
        // Comes last because the click closes the box; the title, text, icon and buttons are read
        // while it is still open.
        box.button(QMessageBox::StandardButton(click))->click();
    }});
    QCOMPARE(showMessage(TDialogKind(kind), QStringLiteral("Reading error")), answer);
    QCOMPARE(title, QStringLiteral("Korvel"));
    QCOMPARE(text, QStringLiteral("Reading error"));
    QCOMPARE(shownIcon, icon);
    QCOMPARE(shownButtons, buttons);
}

void tst_Dialogs::realInputBox()
{
    const RealDialogs real;
    QString label;
    // One handler for each dialog, in order: the first box is filled in and accepted, the second
    // rejected.
    const ModalDriver<QInputDialog> inputs({[&](QInputDialog &dialog) {
                                                label = dialog.labelText();
                                                dialog.setTextValue(QStringLiteral("Hall2"));
                                                dialog.accept();
                                            },
                                            [](QInputDialog &dialog) { dialog.reject(); }});
    QCOMPARE(
        Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Please insert name of new device")),
        std::optional<QString>(QStringLiteral("Hall2")));
    QCOMPARE(label, QStringLiteral("Please insert name of new device"));
    // Served by the second handler. Rejecting has to give no value, which differs from accepting
    // an empty text.
    QCOMPARE(Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Prompt")), std::nullopt);
}

void tst_Dialogs::realFileDialogs()
{
    const RealDialogs real;
    const QTemporaryDir folder;
    TFileChoice choice;
    choice.Caption = QStringLiteral("Save backup to file");
    choice.Folder = folder.path();
    // Has no extension here, so the .dat in the expected path can come just from DefaultSuffix.
    choice.FileName = QStringLiteral("VarnexBackup1234");
    choice.Filter = QStringLiteral("Backup files|*.dat|All files|*.*");
    choice.DefaultSuffix = QStringLiteral("dat");
    QStringList filters;
    const ModalDriver<QFileDialog> files({[&](QFileDialog &dialog) {
                                              filters = dialog.nameFilters();
                                              // QFileDialog makes accept() protected, while it is
                                              // public in QDialog. The call is virtual, so it
                                              // still runs the file dialog's own version.
                                              static_cast<QDialog &>(dialog).accept();
                                          },
                                          [](QFileDialog &dialog) { dialog.reject(); }});
    QCOMPARE(Dialogs::SaveFile(choice), folder.filePath(QStringLiteral("VarnexBackup1234.dat")));
    // Qt has split the converted filter at ";;" again, so the two pairs appear as two entries.
    QCOMPARE(filters, (QStringList{"Backup files (*.dat)", "All files (*)"}));
    // The second handler rejects the dialog, and the default suffix must not turn the empty result
    // into a path.
    QCOMPARE(Dialogs::OpenFile(choice), QString());
}

// Creates the application object before the tests run, which the real widgets need. The .moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Dialogs)
#include "tst_Dialogs.moc"
