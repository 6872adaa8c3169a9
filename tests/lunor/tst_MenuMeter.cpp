// The Lunor service window on the proprietary serial link against the meter simulator on a pty
// (firmware 106, map Values106.dat: a key's address is its line index times 4): identification,
// tree, a value by key, and the passwords compared as text by the frame and the dialog.

#include "MenuFixture.h"
#include "support/SimulatorProcess.h"

#include "editors/KorvelValueEditFrame.h"
#include "editors/KorvelValuePaswFrame.h"

#include <QLabel>

namespace {
constexpr int SerialNumber = 1234567;
// Lines 1 and 8 of Values106.dat.
constexpr int PasswordUserAddress = 4;
constexpr int FlowRangeAddress = 32;
} // namespace

class tst_MenuMeter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void identifiesAndEditsByKey();
    void passwordFrame_data();
    void passwordFrame();
    void passwordDialog_data();
    void passwordDialog();

private:
    std::unique_ptr<TformMenu> openWindow();

    std::unique_ptr<SimulatorProcess> m_sim;
    std::unique_ptr<MenuFixture> m_fixture;
};

void tst_MenuMeter::init()
{
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    QVERIFY(m_sim->startSerial(2));
    m_fixture = std::make_unique<MenuFixture>(&m_sim->dataHome());
}

void tst_MenuMeter::cleanup()
{
    m_fixture.reset();
    m_sim.reset();
}

std::unique_ptr<TformMenu> tst_MenuMeter::openWindow()
{
    TConnectionSettings settings;
    settings.Protocol = pkLunorSerial;
    settings.ComPort = m_sim->comPort();
    settings.Address = SerialNumber;
    settings.TimeoutMs = 300;
    auto window = std::make_unique<TformMenu>(ToolProfile::Lunor());
    window->Setup(settings.Protocol, settings);
    window->show();
    return window;
}

void tst_MenuMeter::identifiesAndEditsByKey()
{
    QVERIFY(m_sim->command(QStringLiteral("set %1 12345").arg(FlowRangeAddress)));
    const auto window = openWindow();
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" 1.06"));
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("1234567"));
    // The proprietary protocol has no backups; the tree fills the tab.
    QVERIFY(!control<QPushButton>(*window, "btnMenuBackLoad")->isVisible());
    QVERIFY(!control<QPushButton>(*window, "btnMenuBackSave")->isVisible());
    QVERIFY(!treeItem(*window, {"Password (user)"})->isExpanded());
    QVERIFY(treeItem(*window, {"Information"})->isExpanded());

    select(*window, {"Password (user)", "Measurement", "Flow range"});
    auto *frame = qobject_cast<TframeKorvelValueEdit *>(window->CurrentEditor());
    QVERIFY(frame);
    QCOMPARE(control<QLabel>(*frame, "lblTitle")->text(), QStringLiteral("Flow range [l/s]"));
    frame->spbUp1Click(7); // 12.345 -> 12.355
    control<QPushButton>(*frame, "btnWrite")->click();
    QCOMPARE(control<QLabel>(*frame, "lblStatus")->text(), QStringLiteral("Write OK"));
    QCOMPARE(m_sim->value(FlowRangeAddress), 12355);
}

void tst_MenuMeter::passwordFrame_data()
{
    QTest::addColumn<int>("stored"); // -1: the simulator's own 1111
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1111") << -1 << "1111" << true;
    QTest::newRow("01111 is cut to 0111") << -1 << "01111" << false;
    QTest::newRow("wrong") << -1 << "2222" << false;
    QTest::newRow("123 padded") << 123 << "0123" << true;
    QTest::newRow("123 unpadded") << 123 << "123" << false;
}

void tst_MenuMeter::passwordFrame()
{
    QFETCH(int, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    if (stored >= 0)
        QVERIFY(m_sim->command(QStringLiteral("set %1 %2").arg(PasswordUserAddress).arg(stored)));
    const auto window = openWindow();
    select(*window, {"Password (user)"});
    auto *frame = qobject_cast<TframeKorvelValuePasw *>(window->CurrentEditor());
    QVERIFY(frame);
    auto *entry = control<QLineEdit>(*frame, "eValue");
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    QTest::keyClicks(entry, typed);
    QCOMPARE(entry->text(), typed.left(4));
    if (!accepted)
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
    control<QPushButton>(*frame, "btnOK")->click();
    QCOMPARE(window->Authorized(1), accepted);
    QCOMPARE(treeItem(*window, {"Password (user)"})->isExpanded(), accepted);
    QCOMPARE(m_fixture->dialogs().texts(), accepted ? QStringList{} : QStringList{"Password is incorrect"});
    // The meter's password is not shown anywhere in the window.
    const QString secret = QString::number(stored >= 0 ? stored : 1111);
    for (const QLabel *label : window->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(secret) || label->objectName() == QLatin1String("lblSerNo"),
                 qPrintable(label->objectName()));
}

void tst_MenuMeter::passwordDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("123 unpadded") << "123" << true;
    QTest::newRow("123 padded") << "0123" << false;
}

// The dialog compares the stored value's plain decimal text.
void tst_MenuMeter::passwordDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QVERIFY(m_sim->command(QStringLiteral("set %1 123").arg(PasswordUserAddress)));
    const auto window = openWindow();
    if (!accepted)
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
    QString caption;
    answerPasswordDialog({typed}, &caption);
    auto *tabs = control<QTabWidget>(*window, "pcMenu");
    tabs->setCurrentWidget(control<QWidget>(*window, "tsTime"));
    QCOMPARE(caption, QStringLiteral("Password (user)"));
    QCOMPARE(window->Authorized(1), accepted);
    QCOMPARE(tabs->currentWidget(), accepted ? control<QWidget>(*window, "tsTime") : control<QWidget>(*window, "tsEdit"));
    QCOMPARE(m_fixture->dialogs().texts(), accepted ? QStringList{} : QStringList{"Incorrect password"});
}

QTEST_MAIN(tst_MenuMeter)
#include "tst_MenuMeter.moc"
