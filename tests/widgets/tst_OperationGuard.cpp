#include "widgets/OperationGuard.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr QEvent::Type CustomClose = QEvent::Type(QEvent::User + 1);

// A window with a button, counting its close events and custom events.
class Window : public QWidget
{
public:
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Write"), this);
        layout->addWidget(button);
        resize(200, 100);
    }
    QPushButton *button;
    int closes = 0;
    int customEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
    void customEvent(QEvent *event) override
    {
        if (event->type() == CustomClose)
            ++customEvents;
    }
};

// What a link does while it waits for the meter: a nested loop that delivers events.
void waitInNestedLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

class tst_OperationGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inputIsHeldOffDuringAnOperation();
    void closeWaitsForTheOperation();
    void heldEventsArriveAfterTheOperation();
    void otherWindowsKeepTheirInput();
    void nestedOperations();
    void exclusiveOperationsDoNotNest();
    void busyIsShownFromFirstStartToLastEnd();
};

void tst_OperationGuard::inputIsHeldOffDuringAnOperation()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(window.button, &QPushButton::clicked);
    {
        const TOperationScope operation(window);
        QVERIFY(TOperationGuard::Busy(window));
        QTest::mouseClick(window.button, Qt::LeftButton);
        QTest::keyClick(window.button, Qt::Key_Space);
        waitInNestedLoop(20);
        QCOMPARE(clicked.count(), 0);
    }
    QVERIFY(!TOperationGuard::Busy(window));
    QTest::mouseClick(window.button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_OperationGuard::closeWaitsForTheOperation()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    {
        const TOperationScope operation(window);
        QTimer::singleShot(0, &window, &QWidget::close);
        waitInNestedLoop(30);
        QVERIFY(window.isVisible());
        QCOMPARE(window.closes, 0);
    }
    // Carried out from the event loop once the operation's handler has returned.
    QVERIFY(window.isVisible());
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.closes, 1);
}

void tst_OperationGuard::heldEventsArriveAfterTheOperation()
{
    Window window;
    {
        const TOperationScope operation(window);
        QCoreApplication::postEvent(&window, new QEvent(CustomClose));
        waitInNestedLoop(20);
        QCOMPARE(window.customEvents, 0);
    }
    QTRY_COMPARE(window.customEvents, 1);
}

void tst_OperationGuard::otherWindowsKeepTheirInput()
{
    // The Abort/Retry box of a failed request is a window of its own and must stay usable.
    Window busy;
    Window box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy clicked(box.button, &QPushButton::clicked);
    const TOperationScope operation(busy);
    QTest::mouseClick(box.button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_OperationGuard::nestedOperations()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto outer = std::make_unique<TOperationScope>(window);
    {
        const TOperationScope inner(*window.button); // a frame inside the window
        window.close();
    }
    QVERIFY(TOperationGuard::Busy(window));
    waitInNestedLoop(20);
    QVERIFY(window.isVisible());
    outer.reset();
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.closes, 1);
}

// What starts on its own (a timer's poll, a tab's button pressed by an assistive tool) does not run
// inside another operation of the window, nor inside one of a frame in it.
void tst_OperationGuard::exclusiveOperationsDoNotNest()
{
    Window window;
    std::optional<TOperationScope> first = TOperationScope::Exclusive(window);
    QVERIFY(first);
    QVERIFY(!TOperationScope::Exclusive(window));
    QVERIFY(!TOperationScope::Exclusive(*window.button));
    first.reset();
    QVERIFY(!TOperationGuard::Busy(window));
    {
        const TOperationScope frame(*window.button);
        QVERIFY(!TOperationScope::Exclusive(window));
    }
    QVERIFY(TOperationScope::Exclusive(window));
}

void tst_OperationGuard::busyIsShownFromFirstStartToLastEnd()
{
    Window window;
    QList<bool> shown;
    TOperationGuard::Of(window).WhileBusy([&shown](bool busy) { shown << busy; });
    {
        const TOperationScope outer(window);
        QCOMPARE(shown, QList<bool>{true});
        {
            const TOperationScope inner(*window.button);
            std::optional<TOperationScope> moved = TOperationScope::Exclusive(window);
            QVERIFY(!moved);
        }
        QCOMPARE(shown, QList<bool>{true});
    }
    QCOMPARE(shown, (QList<bool>{true, false}));
    // A scope moved out of a function ends once, where it is freed.
    std::optional<TOperationScope> moved = TOperationScope::Exclusive(window);
    QCOMPARE(shown, (QList<bool>{true, false, true}));
    moved.reset();
    QCOMPARE(shown, (QList<bool>{true, false, true, false}));
}

QTEST_MAIN(tst_OperationGuard)
#include "tst_OperationGuard.moc"
