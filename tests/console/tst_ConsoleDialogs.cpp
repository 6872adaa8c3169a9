#include "console/ConsoleDialogs.h"
#include "operations/AbortRetry.h"

#include <QTest>

// The Abort/Retry loops of the shared operations, answered on a terminal: a set number of retries
// for each loop, then Abort; questions and file dialogs are declined.
class tst_ConsoleDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void retriesCountPerLoop();
    void questionsAndFileDialogsAreDeclined();
};

void tst_ConsoleDialogs::retriesCountPerLoop()
{
    TConsoleDialogs dialogs(2);
    TDialogs *previous = Dialogs::Install(&dialogs);
    int attempts = 0;
    QVERIFY(!ReadWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 3);
    // A loop given up leaves the next one its own retries.
    attempts = 0;
    QVERIFY(!WriteWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 3);
    // So does a loop that succeeded after a retry.
    attempts = 0;
    QVERIFY(ReadWithRetry([&] { return ++attempts == 2; }));
    attempts = 0;
    QVERIFY(!ReadWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 3);
    QCOMPARE(dialogs.LastMessage(), QStringLiteral("Reading error"));
    Dialogs::Install(previous);
}

void tst_ConsoleDialogs::questionsAndFileDialogsAreDeclined()
{
    TConsoleDialogs dialogs(0);
    TDialogs *previous = Dialogs::Install(&dialogs);
    int attempts = 0;
    QVERIFY(!ReadWithRetry([&] { return ++attempts, false; }));
    QCOMPARE(attempts, 1);
    QVERIFY(!Dialogs::YesNo(QStringLiteral("Update the firmware?")));
    QCOMPARE(Dialogs::YesNoCancel(QStringLiteral("Save?")), TAnswer::No);
    QVERIFY(!Dialogs::InputBox(QStringLiteral("New device"), QStringLiteral("Name")));
    QVERIFY(Dialogs::SaveFile({}).isEmpty());
    QCOMPARE(dialogs.Messages(), (QStringList{"Reading error", "Update the firmware?", "Save?", "Name"}));
    Dialogs::Install(previous);
}

QTEST_GUILESS_MAIN(tst_ConsoleDialogs)
#include "tst_ConsoleDialogs.moc"
