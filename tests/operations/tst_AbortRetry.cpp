/*
 * Checks the loops that run a callback until it succeeds or the user chooses Abort. Each test
 * queues its answers in a ScriptedDialogs, hands over a lambda that counts its runs or fails, and
 * then compares the runs, the result and the texts shown. The text cases first load a small
 * dictionary into TranslationUnit. That state outlives a single test, so it is reset before and
 * after each one.
 */
#include "support/ScriptedDialogs.h"

#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_AbortRetry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void successAsksNothing();
    void retryRepeatsUntilSuccess();
    void abortEndsWithFailure();
    void messageText_data();
    void messageText();

private:
    QTemporaryDir m_dir;
};

void tst_AbortRetry::init()
{
    TranslationUnit::Reset();
}

void tst_AbortRetry::cleanup()
{
    TranslationUnit::Reset();
}

void tst_AbortRetry::successAsksNothing()
{
    ScriptedDialogs dialogs;
    int runs = 0;
    QVERIFY(ReadWithRetry([&] { return ++runs > 0; }));
    QCOMPARE(runs, 1);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_AbortRetry::retryRepeatsUntilSuccess()
{
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry).answer(TDialogKind::AbortRetry, TAnswer::Retry);
    int runs = 0;
    // Runs 1 and 2 fail and use up the two queued Retry answers; run 3 succeeds, so no third
    // question is asked.
    QVERIFY(WriteWithRetry([&] { return ++runs == 3; }));
    QCOMPARE(runs, 3);
    QCOMPARE(dialogs.calls().size(), 2);
    const ScriptedDialogs::Call &call = dialogs.calls().first();
    QCOMPARE(call.text, QStringLiteral("Write error"));
    QCOMPARE(call.buttons, (QList<TAnswer>{TAnswer::Abort, TAnswer::Retry}));
}

void tst_AbortRetry::abortEndsWithFailure()
{
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry).answer(TDialogKind::AbortRetry, TAnswer::Abort);
    int runs = 0;
    QVERIFY(!ReadWithRetry([&] {
        ++runs;
        return false;
    }));
    QCOMPARE(runs, 2);
    QCOMPARE(dialogs.texts(), QStringList({"Reading error", "Reading error"}));
    // Nothing left in the queue shows that Abort was really asked for after the second run, and
    // that the loop did not end by itself.
    QCOMPARE(dialogs.pending(), 0);
}

void tst_AbortRetry::messageText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("loop");
    QTest::addColumn<QString>("expected");
    QTest::newRow("read, English") << "EN" << 0 << "Reading error";
    QTest::newRow("write, English") << "EN" << 1 << "Write error";
    QTest::newRow("read, translated") << "DE" << 0 << "Lesefehler";
    // The dictionary has no entry for the write error, so the English default must come back
    // although DE is chosen.
    QTest::newRow("write, key missing") << "DE" << 1 << "Write error";
    QTest::newRow("own key, translated") << "DE" << 2 << "Passwortfehler";
    // Loop 3 falls into the default branch, which passes a text instead of a key. It stays English
    // even though READ_ERROR has a translation.
    QTest::newRow("fixed text, not translated") << "DE" << 3 << "Reading error";
}

void tst_AbortRetry::messageText()
{
    QFETCH(QString, language);
    QFETCH(int, loop);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("Varnex.dic"));
    QFile file(path);
    // The rows share m_dir and the file name; WriteOnly truncates what the previous row left.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[DE]\r\nREAD_ERROR=Lesefehler\r\nINCORRECT_PASSWORD=Passwortfehler\r\n");
    file.close();
    TranslationUnit::OpenDictionary(path);
    TranslationUnit::SetLanguage(language, QStringLiteral("Deutsch Version"));

    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    const auto fails = [] { return false; };
    switch (loop) {
    case 0:
        ReadWithRetry(fails);
        break;
    case 1:
        WriteWithRetry(fails);
        break;
    case 2:
        RunWithAbortRetry(QStringLiteral("INCORRECT_PASSWORD"), QStringLiteral("Incorrect password"), fails);
        break;
    default:
        RunWithAbortRetryText(QStringLiteral("Reading error"), fails);
        break;
    }
    QCOMPARE(dialogs.texts(), QStringList{expected});
}

QTEST_MAIN(tst_AbortRetry)
#include "tst_AbortRetry.moc"
