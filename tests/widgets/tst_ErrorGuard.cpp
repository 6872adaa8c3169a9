/*
 * Checks that an exception leaving guarded code becomes one Error dialog and goes no further.
 * RunGuarded runs a body at once and tells whether it finished, while Guarded wraps a handler for
 * a signal or timer. The dialogs go to ScriptedDialogs, which must exist before the guarded code
 * runs and whose recorded calls are then compared.
 */
#include "support/ScriptedDialogs.h"

#include "model/Errors.h"
#include "widgets/ErrorGuard.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <stdexcept>

class tst_ErrorGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void errorsBecomeTheErrorBox_data();
    void errorsBecomeTheErrorBox();
    void quietBodyShowsNothing();
    void handlerInConnectGetsTheSignalArguments();
    void errorInQueuedHandlerStaysInside();
};

void tst_ErrorGuard::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Varnex"));
}

void tst_ErrorGuard::errorsBecomeTheErrorBox_data()
{
    // Selects the type thrown by the switch in the test, since a table cannot hold the exceptions
    // themselves.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("tool error") << 0 << "Comunication port error";
    QTest::newRow("derived tool error") << 1 << "Unsupported firmware";
    QTest::newRow("standard exception") << 2 << "vector index out of range";
    // The thrown value is an int and carries no message, so a fixed text is expected in the box.
    QTest::newRow("anything else") << 3 << "Internal error";
}

void tst_ErrorGuard::errorsBecomeTheErrorBox()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    const bool finished = RunGuarded([&] {
        switch (kind) {
        case 0:
            throw EToolError(text);
        case 1:
            throw EUnsuportedFirmwareException(text);
        case 2:
            throw std::out_of_range(text.toStdString());
        default:
            throw 42;
        }
    });
    QVERIFY(!finished);
    QCOMPARE(dialogs.calls().size(), 1);
    const ScriptedDialogs::Call &call = dialogs.calls().first();
    QCOMPARE(call.kind, TDialogKind::Error);
    QCOMPARE(call.caption, QStringLiteral("Varnex"));
    QCOMPARE(call.text, text);
    QCOMPARE(call.buttons, QList<TAnswer>{TAnswer::Ok});
}

void tst_ErrorGuard::quietBodyShowsNothing()
{
    // Left without answers on purpose, as no dialog is expected.
    ScriptedDialogs dialogs;
    int runs = 0;
    QVERIFY(RunGuarded([&] { ++runs; }));
    QCOMPARE(runs, 1);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_ErrorGuard::handlerInConnectGetsTheSignalArguments()
{
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    QObject sender;
    QString seen;
    int plainRuns = 0;
    connect(&sender, &QObject::objectNameChanged, this, Guarded([&](const QString &name) { seen = name; }));
    // The same signal goes to a handler that takes no arguments, so Guarded has to accept both
    // forms. This one throws, and the exception must not come out of setObjectName.
    connect(&sender, &QObject::objectNameChanged, this, Guarded([&] {
        ++plainRuns;
        throw EReadingError(QStringLiteral("Reading error"));
    }));
    // Both connections are direct, so the handlers have run by the time this returns.
    sender.setObjectName(QStringLiteral("meter"));
    QCOMPARE(seen, QStringLiteral("meter"));
    QCOMPARE(plainRuns, 1);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
}

void tst_ErrorGuard::errorInQueuedHandlerStaysInside()
{
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    QTimer::singleShot(0, this, Guarded([] { throw EWritingError(QStringLiteral("Write error")); }));
    // The handler runs from the event loop, where Qt does not support exceptions passing through.
    // This check keeps the loop going until the dialog is recorded, for at most 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.calls().size(), 1, 5000);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Write error")});
}

QTEST_MAIN(tst_ErrorGuard)
#include "tst_ErrorGuard.moc"
