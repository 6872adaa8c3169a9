#include "ServiceFixture.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/ValueEncodings.h"
#include "service/KorvelHeadFrm.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"
#include "model/Places.h"

#include <QLabel>
#include <QTest>

// Qt Test runs each _data slot before its test. The tests share no members and build their own
// form, link and files.
class tst_KorvelHeadFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionTexts_data();
    void versionTexts();
    void serialNumberTexts_data();
    void serialNumberTexts();
    void identifiesDemoMeter_data();
    void identifiesDemoMeter();
    void addressMapByProtocol_data();
    void addressMapByProtocol();
    void serialNumberRetryAndAbort();
    void unsupportedProprietaryFirmwareClosesTheLink();

private:
    // findChild gives null for an unknown name and the result is used directly, so name must be
    // the object name of a label on the form.
    static QString labelText(const QWidget &form, const char *name)
    {
        return form.findChild<QLabel *>(QLatin1String(name))->text();
    }
};

void tst_KorvelHeadFrm::versionTexts_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("2110") << 2110 << QStringLiteral("21.10");
    QTest::newRow("2105") << 2105 << QStringLiteral("21.05");
    // The number is split at the hundreds: 105 gives 1 and 05. The first part is filled to two
    // places with a blank, the second with a zero, as 2105 shows with 21.05.
    QTest::newRow("105 keeps the blank") << 105 << QStringLiteral(" 1.05");
    QTest::newRow("1022") << 1022 << QStringLiteral("10.22");
}

void tst_KorvelHeadFrm::versionTexts()
{
    QFETCH(int, version);
    QTEST(FirmwareVersionText(version), "text");
}

void tst_KorvelHeadFrm::serialNumberTexts_data()
{
    QTest::addColumn<int>("serialNumber");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << QStringLiteral("000000");
    QTest::newRow("short") << 4321 << QStringLiteral("004321");
    QTest::newRow("six digits") << 123456 << QStringLiteral("123456");
    QTest::newRow("longer") << 12345678 << QStringLiteral("12345678");
    // Six is the least number of digits, not the most, and the sign is not counted among them: -42
    // becomes a minus followed by 000042.
    QTest::newRow("negative") << -42 << QStringLiteral("-000042");
}

void tst_KorvelHeadFrm::serialNumberTexts()
{
    QFETCH(int, serialNumber);
    QTEST(SerialNumberText(serialNumber), "text");
}

// Varnex reads the serial number at register 1000, Korvel at 1004; the demo device answers 1000
// from the UNIT_NO entry 4001.
void tst_KorvelHeadFrm::identifiesDemoMeter_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("fw");
    QTest::addColumn<QString>("serialNumber");
    QTest::newRow("Varnex") << false << 2010 << QStringLiteral("20.10") << QStringLiteral("000111");
    QTest::newRow("Korvel") << true << 1022 << QStringLiteral("10.22") << QStringLiteral("000222");
}

void tst_KorvelHeadFrm::identifiesDemoMeter()
{
    QFETCH(bool, korvel);
    QFETCH(int, firmware);
    const TempDataHome home;
    const ToolProfile profile = korvel ? ToolProfile::Korvel() : ToolProfile::Varnex();
    // Each tool must find its own number: 111 for Varnex, 222 for Korvel. The key 1003 is one less
    // than register 1004, so a form reading the wrong register shows the other number or none.
    WriteDemoValues(profile.Tool, "[Demo]\n4001=111\n1003=222\n");
    ProgramFolder folder;
    folder.addFirmware(firmware);
    const auto link = ConnectedLink(profile.Tool, pkDemo);
    QVERIFY(link);

    TformKorvelHead head(profile);
    QCOMPARE(labelText(head, "lblSW"), QStringLiteral("Unknown"));
    // isHidden() tells whether the label itself was hidden. isVisible() would be false before and
    // after Identify, since the form is never shown.
    QVERIFY(head.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden());
    head.Identify(*link, firmware, pkDemo);

    QCOMPARE(head.FirmwareVersion(), firmware);
    // QCOMPARE wants the same type on both sides, hence the cast to what Protocol() returns.
    QCOMPARE(head.Protocol(), uint8_t(pkDemo));
    QTEST(labelText(head, "lblFW"), "fw");
    QCOMPARE(labelText(head, "lblSW"), FileVersionText());
    QTEST(labelText(head, "lblSerNo"), "serialNumber");
    QVERIFY(!head.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden());
    QCOMPARE(head.AddressMap().Lines(), FixtureAddressMap().Lines());
}

void tst_KorvelHeadFrm::addressMapByProtocol_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("error"); // empty: the map loads
    const QString unsupported = QStringLiteral("Unsupported firmware");
    QTest::newRow("Modbus map") << 1 << 2110 << QString();
    QTest::newRow("TCP map") << 2 << 2110 << QString();
    QTest::newRow("Modbus map missing") << 1 << 2115 << unsupported;
    QTest::newRow("demo map missing") << 3 << 2115 << unsupported;
    QTest::newRow("proprietary 105") << 0 << 105 << QString();
    // No Values107.dat is written by the test, so 107 loads only because it uses the file for 106;
    // 108 has no such substitute and is refused.
    QTest::newRow("proprietary 107 shares 106") << 0 << 107 << QString();
    QTest::newRow("proprietary 108") << 0 << 108 << unsupported;
    QTest::newRow("unknown protocol") << 4 << 2110 << QStringLiteral("Unknown communications protokol");
}

// The protocol given decides the map; the demo link stands in for every meter here.
void tst_KorvelHeadFrm::addressMapByProtocol()
{
    QFETCH(int, protocol);
    QFETCH(int, firmware);
    QFETCH(QString, error);
    const TempDataHome home;
    ProgramFolder folder;
    // Only 2110 gets a map here, which is why the rows with 2115 end as unsupported.
    folder.addFirmware(2110);
    folder.writeFile(QStringLiteral("Values105.dat"), "UNIT_NO\r\nPASSWORD_USER\r\n");
    folder.writeFile(QStringLiteral("Values106.dat"), "UNIT_NO\r\nPASSWORD_USER\r\nPASSWORD_SERVICE\r\n");
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);
    QVERIFY(link);

    TformKorvelHead head(ToolProfile::Varnex());
    QString message;
    // The text alone would not prove the type of the exception. An unknown protocol must arrive as
    // a plain EToolError and leave this false.
    bool unsupportedFirmware = false;
    try {
        head.Identify(*link, firmware, uint8_t(protocol));
    } catch (const EUnsuportedFirmwareException &e) {
        message = e.Message();
        unsupportedFirmware = true;
    } catch (const EToolError &e) {
        message = e.Message();
    }
    QCOMPARE(message, error);
    QCOMPARE(unsupportedFirmware, error == QStringLiteral("Unsupported firmware"));
    if (!error.isEmpty())
        return;
    // The two proprietary files differ in length, so the count tells which was loaded: two lines
    // for 105, three for 107 by way of 106.
    const int expectedLines =
        protocol == 0 ? (firmware == 105 ? 2 : 3) : int(FixtureAddressMap().Lines().size());
    QCOMPARE(head.AddressMap().Lines().size(), expectedLines);
    QCOMPARE(head.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden(), protocol != pkDemo);
}

void tst_KorvelHeadFrm::serialNumberRetryAndAbort()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusTcp, 2110));
    ProgramFolder folder;
    folder.addFirmware(2110);
    const auto link = ConnectedLink(TToolKind::Varnex, pkModbusTcp, &simulator);
    QVERIFY(link);
    ScriptedDialogs dialogs;
    TformKorvelHead head(ToolProfile::Varnex());

    // Retry after the meter answers again reads the number.
    QVERIFY(simulator.fault(QStringLiteral("silent@999")));
    // The fault is lifted while the box is open, before Retry is returned, so the repeated read
    // finds the meter answering. Address 999 in the fault is register 1000, counted from zero.
    dialogs.respond(TDialogKind::AbortRetry, [&](const TDialogRequest &) {
        simulator.clearFaults();
        return TDialogReply{TAnswer::Retry, {}};
    });
    head.Identify(*link, 2110, pkModbusTcp);
    QCOMPARE(labelText(head, "lblSerNo"), QStringLiteral("004321"));
    // One entry means that the retry succeeded without a second box.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});

    // The reply above cleared the faults, so the meter has to be silenced again. The same form is
    // used for the second Identify.
    QVERIFY(simulator.fault(QStringLiteral("silent@999")));
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    QString message;
    try {
        head.Identify(*link, 2110, pkModbusTcp);
    } catch (const EReadingError &e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("Error read serial number"));
    // Nothing left over shows that the queued Abort was really asked for.
    QCOMPARE(dialogs.pending(), 0);
}

void tst_KorvelHeadFrm::unsupportedProprietaryFirmwareClosesTheLink()
{
    ProgramFolder folder;
    folder.writeFile(QStringLiteral("Values105.dat"), "UNIT_NO\r\nPASSWORD_USER\r\n");
    TformKorvelHead head(ToolProfile::Varnex());
    ProprietaryLinkStandIn link(TToolKind::Varnex);
    head.Identify(link, 105, pkLunorSerial);
    // The link stays open after a supported firmware, so the close seen further down belongs to
    // the refusal.
    QVERIFY(!link.closed());
    // PASSWORD_USER is the second name in the file and gets address 4, so the address follows from
    // the line's place in the file.
    QCOMPARE(head.AddressMap().GetAddress(pkLunorSerial, QStringLiteral("PASSWORD_USER")), 4);

    // Identify closes the link itself before the exception reaches the caller, who must not go on
    // using it.
    QVERIFY_THROWS_EXCEPTION(EUnsuportedFirmwareException, head.Identify(link, 108, pkLunorSerial));
    QVERIFY(link.closed());
}

QTEST_MAIN(tst_KorvelHeadFrm)
#include "tst_KorvelHeadFrm.moc"
