// A window manager's close request that comes while a device operation holds the event loop is not
// lost. This needs the X11 platform, where Qt holds such input back: the test runs on an Xvfb of its
// own and sends WM_DELETE_WINDOW from another X client, as a window manager does.

#include "support/ProgramFolderFiles.h"

#include "operations/AbortRetry.h"
#include "operations/Repaint.h"
#include "widgets/WaitFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

// Counts the close requests the window is given.
class TClosable : public QWidget
{
public:
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++Closes;
        event->accept();
    }
};

// WM_DELETE_WINDOW to the window, from a client of its own (python3-xlib, as the end-to-end tests).
bool sendCloseRequest(const QWidget &window)
{
    const QString script = QStringLiteral(
        "import sys\n"
        "from Xlib import X, display, protocol\n"
        "d = display.Display()\n"
        "w = d.create_resource_object('window', int(sys.argv[1]))\n"
        "w.send_event(protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),\n"
        "    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0])))\n"
        "d.sync()\n");
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), script, QString::number(window.winId())}) == 0;
}

// An X server for this test alone.
class TXvfb
{
public:
    bool Start()
    {
        const QString numberFile = m_folder.filePath(QStringLiteral("display"));
        m_server.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>'%1'")
                            .arg(numberFile)});
        if (!m_server.waitForStarted(5000))
            return false;
        for (int wait = 0; wait < 100; ++wait) {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray number = file.readAll().trimmed();
                if (!number.isEmpty()) {
                    qputenv("DISPLAY", ':' + number);
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }
    ~TXvfb()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
};

} // namespace

class tst_Repaint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void closeRequestComesThrough_data();
    void closeRequestComesThrough();
};

void tst_Repaint::initTestCase()
{
    PlacePictureBesideExecutable(QStringLiteral("Logo.jpg"));
}

void tst_Repaint::closeRequestComesThrough_data()
{
    QTest::addColumn<std::function<void(QWidget &)>>("holding");
    QTest::newRow("repaint during an operation")
        << std::function<void(QWidget &)>([](QWidget &) { RepaintWithoutInput(); });
    QTest::newRow("wait window shown") << std::function<void(QWidget &)>(
        [](QWidget &window) { const TWaitScope wait(&window, QStringLiteral("Please wait...")); });
    QTest::newRow("operation with Abort and Retry") << std::function<void(QWidget &)>([](QWidget &) {
        QVERIFY(RunWithAbortRetryText(QStringLiteral("Reading error"), [] { return true; }));
    });
}

// The request comes while the program is busy and then lets only paint through; once it waits for
// events again, the window is closed without anything else happening on the screen.
void tst_Repaint::closeRequestComesThrough()
{
    QFETCH(std::function<void(QWidget &)>, holding);
    TClosable window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);

    QVERIFY(sendCloseRequest(window));
    // Busy: the request waits in Qt's queue.
    QThread::msleep(300);
    holding(window);
    QCOMPARE(window.Closes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.Closes, 1, 1000);
}

int main(int argc, char **argv)
{
    TXvfb server;
    if (!server.Start()) {
        qWarning("Xvfb did not start");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_Repaint test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Repaint.moc"
