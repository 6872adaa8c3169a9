// The Lunor service window against the meter simulator's Lunor meter over Modbus RTU (firmware 203)
// and Modbus TCP (firmware 210): identification, a password refused and accepted, a value written
// by key, the clock by fields, the modem settings, the real-time values, a backup round trip, and
// the levels closed again when the window closes.

#include "MenuFixture.h"
#include "support/SimulatorProcess.h"

#include "editors/KorvelValueEditFrame.h"
#include "editors/KorvelValuePaswFrame.h"

#include <QLabel>
#include <QToolButton>

namespace {
const QStringList FlowRange = {"Password (user)", "Measurement", "Flow range"};
} // namespace

class tst_MenuModbus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void serviceOverModbus_data();
    void serviceOverModbus();

private:
    std::unique_ptr<SimulatorProcess> m_sim;
    std::unique_ptr<MenuFixture> m_fixture;
};

void tst_MenuModbus::cleanup()
{
    m_fixture.reset();
    m_sim.reset();
}

void tst_MenuModbus::serviceOverModbus_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("RTU 203") << int(pkModbusRtu) << "203";
    QTest::newRow("TCP 210") << int(pkModbusTcp) << "210";
}

void tst_MenuModbus::serviceOverModbus()
{
    QFETCH(int, protocol);
    QFETCH(QString, firmware);
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    m_sim->setArguments({QStringLiteral("--firmware"), firmware, QStringLiteral("--clock"),
                         QStringLiteral("2024-03-07T12:34:00")});
    QVERIFY(protocol == pkModbusTcp ? m_sim->startTcp() : m_sim->startSerial(2));
    m_fixture = std::make_unique<MenuFixture>(&m_sim->dataHome());
    TConnectionSettings settings;
    settings.Protocol = uint8_t(protocol);
    settings.Address = 1;
    settings.BaudCode = 6; // 9600, as the simulator's line
    settings.TimeoutMs = 300;
    settings.ComPort = m_sim->comPort();
    settings.HostAddress = QStringLiteral("127.0.0.1");
    settings.HostPort = m_sim->tcpPort();
    auto window = std::make_unique<TformMenu>(ToolProfile::Lunor());
    window->Setup(settings.Protocol, settings);
    window->show();
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" %1.%2").arg(firmware.left(1), firmware.mid(1)));

    // The password goes to the meter, which says whether it took it.
    select(*window, {"Password (user)"});
    auto *password = qobject_cast<TframeKorvelValuePasw *>(window->CurrentEditor());
    QVERIFY(password);
    QTest::keyClicks(control<QLineEdit>(*password, "eValue"), QStringLiteral("2222"));
    m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
    control<QPushButton>(*password, "btnOK")->click();
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{"Incorrect password"});
    QVERIFY(!window->Authorized(1));
    control<QLineEdit>(*password, "eValue")->clear();
    QTest::keyClicks(control<QLineEdit>(*password, "eValue"), QStringLiteral("1111"));
    control<QPushButton>(*password, "btnOK")->click();
    QVERIFY(window->Authorized(1));

    // A value by key: its seventh digit up, 10 on the wire.
    const int flowRange = window->AddressMap().GetAddress(uint8_t(protocol), QStringLiteral("FLOW_RANGE"));
    const int32_t before = m_sim->value(flowRange);
    select(*window, FlowRange);
    auto *edit = qobject_cast<TframeKorvelValueEdit *>(window->CurrentEditor());
    QVERIFY(edit);
    edit->spbUp1Click(7);
    control<QPushButton>(*edit, "btnWrite")->click();
    QCOMPARE(control<QLabel>(*edit, "lblStatus")->text(), QStringLiteral("Write OK"));
    QCOMPARE(m_sim->value(flowRange), before + 10);

    // The clock by fields, with the user level open already.
    auto *tabs = control<QTabWidget>(*window, "pcMenu");
    tabs->setCurrentWidget(control<QWidget>(*window, "tsTime"));
    control<QPushButton>(*window, "btnReadTime")->click();
    QCOMPARE(control<QLabel>(*window, "lblTimeMem")->text(), QStringLiteral("12 : 34"));

    // The modem's settings, from firmware 210 on, read when asked for; the remote address by key.
    const bool gprs = firmware == QLatin1String("210");
    QCOMPARE(tabs->isTabVisible(tabs->indexOf(control<QWidget>(*window, "tsGPRS"))), gprs);
    if (gprs) {
        tabs->setCurrentWidget(control<QWidget>(*window, "tsGPRS"));
        QCOMPARE(control<QLabel>(*window, "lblGPRS_Status")->text(), QStringLiteral("unknown status"));
        control<QPushButton>(*window, "btnGPRS_Read")->click();
        QCOMPARE(control<QLabel>(*window, "lblGPRS_Status")->text(), QStringLiteral("Reading successfully"));
        // GSM_IP holds 171969545 = 0x0A400C09.
        QCOMPARE(control<QLabel>(*window, "lblGPRS_IPaddress")->text(), QStringLiteral("10.64.12.9"));
    }

    // Real-time values, asked for by kind.
    tabs->setCurrentWidget(control<QWidget>(*window, "tsOnline"));
    QTRY_VERIFY(!control<QLabel>(*window, "lblOnline1")->text().isEmpty());
    control<QToolButton>(*window, "SpeedButton8")->click();
    QCOMPARE(control<QLabel>(*window, "Label12")->text(), QStringLiteral("Aux:"));
    QTRY_VERIFY(control<QLabel>(*window, "lblOnline2")->text().endsWith(QStringLiteral(" m3")));

    // A backup brings the value back.
    tabs->setCurrentWidget(control<QWidget>(*window, "tsEdit"));
    const QString path = m_fixture->toolIni() + QStringLiteral(".backup.dat");
    m_fixture->dialogs().clear();
    m_fixture->dialogs().answer(TDialogKind::SaveFile, TAnswer::Ok, path);
    control<QPushButton>(*window, "btnMenuBackSave")->click();
    QVERIFY(QFile::exists(path));
    QVERIFY(m_sim->command(QStringLiteral("set %1 %2").arg(flowRange).arg(before + 50)));
    m_fixture->dialogs().answer(TDialogKind::OpenFile, TAnswer::Ok, path).answer(TDialogKind::Information, TAnswer::Ok);
    control<QPushButton>(*window, "btnMenuBackLoad")->click();
    QVERIFY2(m_fixture->dialogs().texts().last().contains(QStringLiteral("read back")),
             qPrintable(m_fixture->dialogs().texts().join(QLatin1Char('\n'))));
    QCOMPARE(m_sim->value(flowRange), before + 10);

    // Over Modbus the password opened the user level on the meter; closing the window closes it.
    const int userLevel = window->AddressMap().GetAddress(uint8_t(protocol), QStringLiteral("PASSWORD_USER"));
    QCOMPARE(m_sim->value(userLevel), 1);
    window->close();
    QCOMPARE(m_sim->value(userLevel), 0);
}

QTEST_MAIN(tst_MenuModbus)
#include "tst_MenuModbus.moc"
