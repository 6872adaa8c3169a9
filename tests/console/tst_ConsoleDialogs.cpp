#include "console/ConsoleDialogs.h"
#include "operations/AbortRetry.h"

#include <QTest>

// The dialogs answered on a terminal: a failed read or write is given up at once (the link has
// already sent it as often as --retries asks), questions and file dialogs are declined.
class tst_ConsoleDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void questionsAndFileDialogsAreDeclined();
};

void tst_ConsoleDialogs::questionsAndFileDialogsAreDeclined()
{
    TConsoleDialogs dialogs;
    TDialogs *previous = Dialogs::Install(&dialogs);
    int attempts = 0;
    QVERIFY(!ReadWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 1);
    attempts = 0;
    QVERIFY(!WriteWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 1);
    QVERIFY(!Dialogs::YesNo(QStringLiteral("Update the firmware?")));
    QCOMPARE(Dialogs::YesNoCancel(QStringLiteral("Save?")), TAnswer::No);
    QVERIFY(!Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Name")));
    QVERIFY(Dialogs::SaveFile({}).isEmpty());
    QCOMPARE(dialogs.Messages(),
             (QStringList{"Reading error", "Write error", "Update the firmware?", "Save?", "Name"}));
    Dialogs::Install(previous);
}

QTEST_GUILESS_MAIN(tst_ConsoleDialogs)
#include "tst_ConsoleDialogs.moc"
