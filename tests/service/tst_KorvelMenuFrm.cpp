#include "ServiceFixture.h"
#include "WindowProbe.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "service/KorvelMenuFrm.h"
#include "service/MenuTreeView.h"
#include "session/EnterFrm.h"
#include "session/SessionLoop.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"
#include "widgets/WaitFrm.h"
#include "widgets/WindowState.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot
// without the suffix, which then runs once per row. initTestCase runs once before them and cleanup
// after every run.
class tst_KorvelMenuFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void demoSetupBuildsTheTree_data();
    void demoSetupBuildsTheTree();
    void demoSessionFromTheStartDialog();
    void shippedDataDemoSession_data();
    void shippedDataDemoSession();
    void translatesCaptions();
    void simulatorSession_data();
    void simulatorSession();
    void unsupportedFirmware_data();
    void unsupportedFirmware();
    void proprietaryLinkRefusedAfterTheTree();
    void tabsByFirmware_data();
    void tabsByFirmware();
    void tabAccess_data();
    void tabAccess();
    void refusedPasswordKeepsAsking();
    void cancelledPasswordReturnsToThePreviousTab();
    void passwordFoldersOpenOnlyWhenTheMeterSays();
    void errorCodeFiles_data();
    void errorCodeFiles();
    void logoutOnClose_data();
    void logoutOnClose();
    void closeWithoutLogout();
    void logoutFindsKeysInAnyCase();
    void windowStatePersists();
    void hostsEditorFrames();
};

namespace {
// Turns the bool column of the data tables into a profile: false gives Varnex, true gives Korvel.
ToolProfile profileOf(bool korvel)
{
    return korvel ? ToolProfile::Korvel() : ToolProfile::Varnex();
}

// A folder for a firmware with error texts for both tools, so that no window complains.
void prepare(ProgramFolder &folder, int firmware)
{
    folder.addFirmware(firmware);
    // One line per file is enough: demoSetupBuildsTheTree expects no dialog with it, though the
    // Varnex window has 32 error labels and the Korvel window 16. errorCodeFiles covers the case
    // without a usable file.
    folder.writeFile(QStringLiteral("Varnex_Error.dat"), "Error 1\r\n");
    folder.writeFile(QStringLiteral("Korvel_Error.dat"), "Error 1\r\n");
}

// Opens the value file anew on each call, so a test sees what the link has written up to now. The
// default "absent" tells an address that was never written from one that was written as 0.
QString demoValue(TToolKind tool, int address)
{
    return IniFile(DemoValuesPath(tool))
        .ReadString(QStringLiteral("Demo"), QString::number(address), QStringLiteral("absent"));
}
} // namespace

// The setting belongs to the application and not to a window, so one call before the first test
// holds for the whole run.
void tst_KorvelMenuFrm::initTestCase()
{
    // The session loop ends sessions by their windows, not by the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
}

// TranslationUnit keeps its state outside the tests' local objects. Without this, the dictionary
// of translatesCaptions or the language of errorCodeFiles would carry over into the next run. Qt
// Test calls it after a failed run too, so the tests need no tidying of their own here.
void tst_KorvelMenuFrm::cleanup()
{
    TranslationUnit::CloseDictionary();
    TranslationUnit::Reset();
}

void tst_KorvelMenuFrm::demoSetupBuildsTheTree_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Varnex") << false << 2010 << QStringLiteral("VARNEX (DEMO)");
    QTest::newRow("Korvel") << true << 1022 << QStringLiteral("KORVEL (DEMO)");
}

void tst_KorvelMenuFrm::demoSetupBuildsTheTree()
{
    QFETCH(bool, korvel);
    QFETCH(int, firmware);
    // Locals are destroyed in reverse order: first the window, then the link, the folder, the
    // dialogs and last the data home. Keep the link declared ahead of the window, which was given
    // a reference to it in Setup. The window also saves its size when it is destroyed, as
    // windowStatePersists shows, and the home must still exist then.
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    const ToolProfile profile = profileOf(korvel);
    // Both keys hold the same number, so the rows of both tools can expect the same label: 4321 is
    // padded to six digits and shown as 004321. The file has to be there before Setup, which fills
    // the label.
    WriteDemoValues(profile.Tool, "[Demo]\n4001=4321\n1003=4321\n");
    ProgramFolder folder;
    prepare(folder, firmware);
    const auto link = ConnectedLink(profile.Tool, pkDemo);

    TformKorvelMenu window(profile);
    // Until Setup has run there is no meter behind the window, so neither the tabs nor the tree
    // may take input.
    QVERIFY(!tabs(window)->isEnabled());
    QVERIFY(!tree(window)->isEnabled());
    // The window is never shown in this test, so isVisible would be false for every child.
    // isHidden tells whether the widget itself was hidden, which is the question here.
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btnMenuBackSave"))->isHidden());
    window.Setup(*link, firmware, pkDemo);

    QTEST(window.windowTitle(), "caption");
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden());
    QCOMPARE(label(window, QStringLiteral("lblSerNo")), QStringLiteral("004321"));
    QCOMPARE(topLevelTexts(window),
             (QStringList{QStringLiteral("Display"), QStringLiteral("User"), QStringLiteral("Service")}));
    // The demo device opens every password folder.
    for (const QString &top : topLevelTexts(window))
        QVERIFY(item(window, top)->isExpanded());
    // item yields null for a text that is not in the tree, so this pair of checks shows one entry
    // present and one left out.
    QVERIFY(item(window, QStringLiteral("Flow unit")));
    QVERIFY(!item(window, QStringLiteral("Top value")));
    QVERIFY(tabs(window)->isEnabled());
    QVERIFY(tree(window)->isEnabled());
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("btnMenuBackSave"))->isHidden());
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("btnMenuBackLoad"))->isHidden());
    QCOMPARE(tabVisible(window, QStringLiteral("tsUpdateFirmware")), korvel);
    // The wait window and the override cursor belong to the application, so a Setup that left them
    // behind would disturb everything after it, not just this window.
    QVERIFY(!waitWindowShown());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(dialogs.calls().isEmpty());
}

// The Varnex profile with the shipped factory: Service in demo mode reaches the window, closing
// it brings the start dialog back.
void tst_KorvelMenuFrm::demoSessionFromTheStartDialog()
{
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, TMeterFacts::Of(TToolKind::Varnex).DemoFirmware);
    ToolProfile profile = ToolProfile::Varnex();
    // The loop takes the window to open from the profile, so the factory has to be set before
    // RunSessionLoop gets the profile.
    profile.ServiceWindow = ServiceWindowFactory(profile);

    QString caption;
    QStringList items;
    // Makes a step for the start dialog out of a button name: switch demo mode on, then click. The
    // inner lambda keeps a copy of the pointer, which stays valid because the names are string
    // literals.
    const auto press = [](const char *button) {
        return [button](TformEnter &enter) {
            enter.SetDemoMode(true);
            enter.findChild<QPushButton *>(QLatin1String(button))->click();
        };
    };
    // The first start dialog opens the service window. The second one, which comes up after that
    // window closes, presses btnExit and so ends the loop; that is why seen() must be 2.
    const ModalDriver<TformEnter> starts({press("btnService"), press("btnExit")}, press("btnExit"));
    QTimer driver;
    // RunSessionLoop blocks and makes the window itself, so the test has no pointer to it and
    // looks for it among the top-level widgets on each tick. Caption and tree texts are copied
    // before the close, because the window may not exist once the loop has returned.
    connect(&driver, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TformKorvelMenu *>(window) && window->isVisible()) {
                caption = window->windowTitle();
                items = topLevelTexts(*window);
                window->close();
            }
        }
    });
    // Has to start before RunSessionLoop, which does not return until the session is over; the
    // ticks arrive through the event loops running inside it.
    driver.start(10);
    RunSessionLoop(profile);

    QCOMPARE(caption, QStringLiteral("VARNEX (DEMO)"));
    QCOMPARE(items,
             (QStringList{QStringLiteral("Display"), QStringLiteral("User"), QStringLiteral("Service")}));
    QCOMPARE(starts.seen(), 2);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_KorvelMenuFrm::shippedDataDemoSession_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<QString>("errorFile");
    // The Varnex row names the file with a language suffix, the Korvel row the plain one, because
    // Korvel does not look at the language; see errorCodeFiles.
    QTest::newRow("Varnex") << false << QStringLiteral("Varnex_Error_EN.dat");
    QTest::newRow("Korvel") << true << QStringLiteral("Korvel_Error.dat");
}

// The structure, address map, demo values, error texts and pictures the build puts beside each tool.
void tst_KorvelMenuFrm::shippedDataDemoSession()
{
    QFETCH(bool, korvel);
    QFETCH(QString, errorFile);
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    const ToolProfile profile = profileOf(korvel);
    // FLOW_BIN_DIR must point to the folder that holds one subfolder per tool, named as in the
    // profile. If it is not set, the path starts at the root and the copy on the next line fails
    // the test.
    const QString folder = qEnvironmentVariable("FLOW_BIN_DIR") + QLatin1Char('/') + profile.Name;
    // QFile::copy does not overwrite, so this also depends on the target not existing yet in the
    // fresh data home.
    QVERIFY(QFile::copy(folder + QStringLiteral("/DemoValues.dat"), DemoValuesPath(profile.Tool)));
    QFile errors(folder + QLatin1Char('/') + errorFile);
    QVERIFY(errors.open(QIODevice::ReadOnly | QIODevice::Text));
    // The first line of the shipped file is compared with the first error label below. Trimming
    // drops the line end, which the label does not carry.
    const QString firstError = QString::fromUtf8(errors.readLine()).trimmed();
    const auto link = ConnectedLink(profile.Tool, pkDemo);

    Places::RedirectProgramFolder(folder);
    // The redirection is global. The guard lifts it even when a failing QVERIFY returns early, and
    // since it is declared before the window, it does so after the window is gone.
    const auto restore = qScopeGuard([] { Places::RedirectProgramFolder({}); });
    TformKorvelMenu window(profile);
    window.Setup(*link, TMeterFacts::Of(profile.Tool).DemoFirmware, pkDemo);
    QCOMPARE(window.windowTitle(), profile.ServiceCaption + QStringLiteral(" (DEMO)"));
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden());
    // The shipped number is not fixed here, only its form: digits alone, at least six of them.
    QVERIFY(
        label(window, QStringLiteral("lblSerNo")).contains(QRegularExpression(QStringLiteral("^\\d{6,}$"))));
    QVERIFY(tree(window)->topLevelItemCount() > 0);
    // Every folder is open: the demo device opens each password level.
    for (QTreeWidgetItemIterator it(tree(window)); *it; ++it)
        QVERIFY((*it)->childCount() == 0 || (*it)->isExpanded());
    QCOMPARE(label(window, QStringLiteral("lblRealTimeError1")), firstError);
    QVERIFY(!window.Background().isNull());
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("imgPozadi"))->pixmap().isNull());
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("imgHeader"))->pixmap().isNull());

    // A numeric parameter opens its editor frame on the "Menu" tab.
    QTreeWidgetItem *numeric = nullptr;
    // Stops at the first node of kind nkEdit, so the test does not depend on the texts or the
    // order of the shipped structure.
    for (QTreeWidgetItemIterator it(tree(window)); *it && !numeric; ++it) {
        if (MenuNodeOf(*it)->Node->Kind == nkEdit)
            numeric = *it;
    }
    QVERIFY(numeric);
    // Selecting is enough to open the frame. The test runs no event loop before the next check, so
    // the frame must be in place when this call returns.
    tree(window)->setCurrentItem(numeric);
    QVERIFY(window.CurrentEditor());
    QVERIFY(page(window, QStringLiteral("tsEdit"))->isAncestorOf(window.CurrentEditor()));
    QVERIFY(dialogs.calls().isEmpty());
}

// Keys of the dictionary replace the captions; the others keep theirs.
void tst_KorvelMenuFrm::translatesCaptions()
{
    const TempDataHome home;
    ProgramFolder folder;
    prepare(folder, 2110);
    folder.writeFile(QStringLiteral("Varnex.dic"),
                     "[EN]\nMENU=Nabidka\nCALIB=Kalibrace\nSAVE_BCK_FILE=Ulozit zalohu\n");
    // Must come before the window is built: Setup is never called here, so the captions can only
    // have been translated during construction.
    TranslationUnit::OpenDictionary(folder.filePath(QStringLiteral("Varnex.dic")));
    const TformKorvelMenu window(ToolProfile::Varnex());
    // Looks a tab up by its page's object name, as its text is the thing under test. A page
    // missing from the tab widget would give index -1 and an empty text, which fails the
    // comparison.
    const auto caption = [&window](const char *name) {
        return tabs(window)->tabText(tabs(window)->indexOf(page(window, QLatin1String(name))));
    };
    QCOMPARE(caption("tsEdit"), QStringLiteral("Nabidka"));
    QCOMPARE(caption("tsCalibration"), QStringLiteral("Kalibrace"));
    // The dictionary above has no key for this tab or the next one, so they show the built-in
    // texts.
    QCOMPARE(caption("tsTime"), QStringLiteral("Time"));
    QCOMPARE(caption("tsOnline"), QStringLiteral("Real-time measurement"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnMenuBackSave"))->text(),
             QStringLiteral("Ulozit zalohu"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnMenuBackLoad"))->text(),
             QStringLiteral("Load backup from file"));
}

void tst_KorvelMenuFrm::simulatorSession_data()
{
    // The protocol constants travel as int to match the column type; the test casts them back to
    // uint8_t.
    QTest::addColumn<int>("protocol");
    QTest::newRow("Modbus RTU on a pty") << int(pkModbusRtu);
    QTest::newRow("Modbus over TCP") << int(pkModbusTcp);
}

void tst_KorvelMenuFrm::simulatorSession()
{
    QFETCH(int, protocol);
    // Declared first and so destroyed last, after the window and the link that is connected to it.
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, uint8_t(protocol), 2110));
    const ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2110);
    const auto link = ConnectedLink(TToolKind::Varnex, uint8_t(protocol), &simulator);
    QVERIFY(link);

    // While the tree expands, the meter is asked about the user folder; the wait window stands.
    QVERIFY(simulator.fault(QStringLiteral("late:200@0*1")));
    QStringList waits;
    QTimer watch;
    // Notes title and gauge value of a visible wait window on each tick, for example "Loading
    // program structure... 30". Ticks get through only while Setup lets events run as it waits for
    // the meter.
    connect(&watch, &QTimer::timeout, this, [&waits] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *wait = qobject_cast<TformWait *>(w); wait && wait->isVisible())
                waits << QStringLiteral("%1 %2").arg(wait->windowTitle()).arg(wait->Gauge()->value());
        }
    });
    watch.start(10);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2110, uint8_t(protocol));
    watch.stop();
    // How many ticks fall into the wait varies from run to run, so the test asks whether the
    // expected entry occurs and prints the whole list if it does not.
    QVERIFY2(waits.contains(QStringLiteral("Loading program structure... 30")), qPrintable(waits.join(u',')));

    QCOMPARE(window.windowTitle(), QStringLiteral("VARNEX"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("lblDemo"))->isHidden());
    // The firmware number is shown with a point before its last two digits: 2110 becomes 21.10.
    QCOMPARE(label(window, QStringLiteral("lblFW")), QStringLiteral("21.10"));
    QCOMPARE(label(window, QStringLiteral("lblSerNo")), QStringLiteral("004321"));
    QCOMPARE(topLevelTexts(window),
             (QStringList{QStringLiteral("Display"), QStringLiteral("User"), QStringLiteral("Service")}));
    // No level is open in the meter yet: the password folders stay closed.
    QVERIFY(item(window, QStringLiteral("Display"))->isExpanded());
    QVERIFY(!item(window, QStringLiteral("User"))->isExpanded());
    QVERIFY(!item(window, QStringLiteral("Service"))->isExpanded());
    QVERIFY(tabs(window)->isEnabled());
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_KorvelMenuFrm::unsupportedFirmware_data()
{
    QTest::addColumn<bool>("withAddressMap");
    QTest::addColumn<QString>("message");
    QTest::newRow("structure file missing") << true << QStringLiteral("Unsupported firmware (2115)");
    // This row lacks both files, since the folder is prepared for 2110 only. Its message differs
    // from the first row's, so a missing map is reported ahead of a missing structure file, and
    // without the firmware number.
    QTest::newRow("address map missing") << false << QStringLiteral("Unsupported firmware");
}

void tst_KorvelMenuFrm::unsupportedFirmware()
{
    QFETCH(bool, withAddressMap);
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2110);
    // Adds the map for 2115 but no structure file, so Setup gets past the map and fails at the
    // structure.
    if (withAddressMap)
        FixtureAddressMap().SaveToFile(folder.filePath(QStringLiteral("Modbus2115.dat")));
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);

    TformKorvelMenu window(ToolProfile::Varnex());
    // Stays empty if Setup does not throw, so the comparison below fails in that case as well. An
    // exception of an unrelated type is not caught here and fails the test too.
    QString message;
    try {
        window.Setup(*link, 2115, pkDemo);
    } catch (const EUnsuportedFirmwareException &e) {
        message = e.Message();
    }
    QTEST(message, "message");
    // A failed Setup must leave the window as it was before: empty tree, disabled tabs, no wait
    // window and no busy cursor.
    QCOMPARE(tree(window)->topLevelItemCount(), 0);
    QVERIFY(!tabs(window)->isEnabled());
    QVERIFY(!waitWindowShown());
    QVERIFY(!QApplication::overrideCursor());
}

// The proprietary protocol has its map and structure, so the tree is built; then the session ends.
void tst_KorvelMenuFrm::proprietaryLinkRefusedAfterTheTree()
{
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2110);
    // Map and structure for firmware 105 are both supplied, so that the protocol is the sole
    // reason left for Setup to fail.
    folder.writeFile(QStringLiteral("Values105.dat"), "UNIT_NO\r\nPASSWORD_USER\r\nPASSWORD_SERVICE\r\n");
    FixtureNodes().SaveToFile(folder.filePath(QStringLiteral("Menu105.dat")));
    ProprietaryLinkStandIn link(TToolKind::Varnex);

    TformKorvelMenu window(ToolProfile::Varnex());
    QString message;
    try {
        window.Setup(link, 105, pkLunorSerial);
    } catch (const EToolError &e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("Unsuported communications protokol"));
    // The order of the steps in Setup shows here: the tree has its three folders and User is
    // already open, but the backup button is still hidden as it was before Setup.
    QCOMPARE(topLevelTexts(window).size(), 3);
    QVERIFY(item(window, QStringLiteral("User"))->isExpanded());
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btnMenuBackSave"))->isHidden());
    QVERIFY(!waitWindowShown());
}

void tst_KorvelMenuFrm::tabsByFirmware_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("gsm");
    QTest::addColumn<bool>("gprs");
    QTest::addColumn<bool>("updateFirmware");
    // The Varnex rows bracket the firmware at which a tab appears: the GSM tab comes after 2010
    // and by 2105, the GPRS tab after 2105 and by 2110. Korvel gets neither, but has the firmware
    // update tab.
    QTest::newRow("Varnex 2010") << false << 2010 << false << false << false;
    QTest::newRow("Varnex 2105") << false << 2105 << true << false << false;
    QTest::newRow("Varnex 2110") << false << 2110 << true << true << false;
    QTest::newRow("Varnex 2112") << false << 2112 << true << true << false;
    QTest::newRow("Korvel 1034") << true << 1034 << false << false << true;
}

void tst_KorvelMenuFrm::tabsByFirmware()
{
    QFETCH(bool, korvel);
    QFETCH(int, firmware);
    const TempDataHome home;
    const ToolProfile profile = profileOf(korvel);
    ProgramFolder folder;
    prepare(folder, firmware);
    const auto link = ConnectedLink(profile.Tool, pkDemo);

    TformKorvelMenu window(profile);
    window.Setup(*link, firmware, pkDemo);
    QTEST(tabVisible(window, QStringLiteral("tsGSM")), "gsm");
    QTEST(tabVisible(window, QStringLiteral("tsGPRS")), "gprs");
    QTEST(tabVisible(window, QStringLiteral("tsUpdateFirmware")), "updateFirmware");
    // These five tabs do not depend on tool or firmware and must show in every row.
    for (const char *always : {"tsEdit", "tsTime", "tsDate", "tsOnline", "tsCalibration"})
        QVERIFY(tabVisible(window, QLatin1String(always)));
}

void tst_KorvelMenuFrm::tabAccess_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("level"); // the dialog's caption; empty: no password asked
    const QString user = QStringLiteral("Password (user)");
    const QString service = QStringLiteral("Password (Service)");
    const QString factory = QStringLiteral("Password (Factory)");
    // Neighbouring firmware numbers pin the change of level for Time: Varnex asks for the user
    // password up to 2138 and for the service one from 2139; Korvel goes from user at 1033 to
    // factory at 1034.
    QTest::newRow("Varnex 2138 Time") << false << 2138 << QStringLiteral("tsTime") << user;
    QTest::newRow("Varnex 2139 Time") << false << 2139 << QStringLiteral("tsTime") << service;
    QTest::newRow("Varnex 2139 Date") << false << 2139 << QStringLiteral("tsDate") << service;
    QTest::newRow("Varnex Calibration") << false << 2110 << QStringLiteral("tsCalibration") << factory;
    QTest::newRow("Varnex GPRS") << false << 2110 << QStringLiteral("tsGPRS") << user;
    QTest::newRow("Varnex GSM") << false << 2110 << QStringLiteral("tsGSM") << user;
    QTest::newRow("Varnex real-time") << false << 2110 << QStringLiteral("tsOnline") << QString();
    QTest::newRow("Korvel 1033 Time") << true << 1033 << QStringLiteral("tsTime") << user;
    QTest::newRow("Korvel 1034 Time") << true << 1034 << QStringLiteral("tsTime") << factory;
    QTest::newRow("Korvel 1034 Date") << true << 1034 << QStringLiteral("tsDate") << factory;
    QTest::newRow("Korvel Calibration") << true << 1034 << QStringLiteral("tsCalibration") << factory;
    QTest::newRow("Korvel Update Firmware") << true << 1034 << QStringLiteral("tsUpdateFirmware") << factory;
}

// The demo device accepts every password. A level once entered opens its tabs without asking
// again; Time and Date share theirs.
void tst_KorvelMenuFrm::tabAccess()
{
    QFETCH(bool, korvel);
    QFETCH(int, firmware);
    QFETCH(QString, tab);
    QFETCH(QString, level);
    const TempDataHome home;
    const ToolProfile profile = profileOf(korvel);
    ProgramFolder folder;
    prepare(folder, firmware);
    const auto link = ConnectedLink(profile.Tool, pkDemo);
    TformKorvelMenu window(profile);
    window.Setup(*link, firmware, pkDemo);

    PasswordDialogs passwords;
    // An answer is queued only where a dialog is expected. It must be queued before showTab, which
    // does not return while the password dialog is open.
    if (!level.isEmpty())
        passwords.then(PasswordDialogs::Enter(QStringLiteral("1234")));
    showTab(window, tab);
    QCOMPARE(passwords.captions(), level.isEmpty() ? QStringList() : QStringList{level});
    QCOMPARE(currentTab(window), tab);

    // Leaves the tab and comes back, and in the Time rows goes on to Date. The count must stay at
    // 1, or at 0 for a tab without a password, so none of these visits may ask again.
    showTab(window, QStringLiteral("tsEdit"));
    showTab(window, tab);
    if (tab == QStringLiteral("tsTime"))
        showTab(window, QStringLiteral("tsDate"));
    QCOMPARE(passwords.shown(), level.isEmpty() ? 0 : 1);
}

void tst_KorvelMenuFrm::refusedPasswordKeepsAsking()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusTcp, 2139));
    ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2139);
    const auto link = ConnectedLink(TToolKind::Varnex, pkModbusTcp, &simulator);
    QVERIFY(link);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2139, pkModbusTcp);

    PasswordDialogs passwords;
    // One step serves a single dialog twice: the wrong password raises the error box and leaves
    // the dialog open for the right one. This is why captions() holds one entry below although two
    // passwords were entered. The answer to the error box is queued first, because entering the
    // password opens that box at once.
    passwords.then([&](TformPassword &dialog) {
        dialogs.answer(TDialogKind::Error, TAnswer::Ok);
        PasswordDialogs::Enter(QStringLiteral("1111"))(dialog); // the user level's, not the service's
        // Register 2 belongs to the service level. It reads 2 after the refused password and 1
        // after the accepted one, as checked again below.
        QCOMPARE(simulator.value(2), 2);
        PasswordDialogs::Enter(QStringLiteral("2222"))(dialog);
    });
    showTab(window, QStringLiteral("tsTime"));
    QCOMPARE(passwords.captions(), QStringList{QStringLiteral("Password (Service)")});
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Incorrect password")});
    QCOMPARE(simulator.value(2), 1);
    QCOMPARE(currentTab(window), QStringLiteral("tsTime"));
}

void tst_KorvelMenuFrm::cancelledPasswordReturnsToThePreviousTab()
{
    const TempDataHome home;
    ProgramFolder folder;
    prepare(folder, 2110);
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2110, pkDemo);
    // Starts from a tab that needs no password and is not the "Menu" tab, so that going back to
    // the previous tab can be told from going to the first one.
    showTab(window, QStringLiteral("tsOnline"));

    PasswordDialogs passwords;
    passwords.then(PasswordDialogs::Cancel());
    showTab(window, QStringLiteral("tsCalibration"));
    QCOMPARE(currentTab(window), QStringLiteral("tsOnline"));

    // Cancelling opened nothing: the next visit asks again.
    passwords.then(PasswordDialogs::Enter(QStringLiteral("3333")));
    showTab(window, QStringLiteral("tsCalibration"));
    QCOMPARE(currentTab(window), QStringLiteral("tsCalibration"));
    // One dialog was cancelled and one answered; a level opened by the cancelled one would leave
    // the count at 1.
    QCOMPARE(passwords.shown(), 2);
}

void tst_KorvelMenuFrm::passwordFoldersOpenOnlyWhenTheMeterSays()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusTcp, 2110));
    ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2110);
    const auto link = ConnectedLink(TToolKind::Varnex, pkModbusTcp, &simulator);
    QVERIFY(link);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2110, pkModbusTcp);

    // Register 0 is the user level and register 2 the service level: a value of 1 opens the
    // folder, 2 does not. They are set after Setup, so the folders can only follow them if the
    // window asks the meter again on expanding.
    QVERIFY(simulator.command(QStringLiteral("set 0 1")));
    QVERIFY(simulator.command(QStringLiteral("set 2 2")));
    select(window, QStringLiteral("User"));
    window.ExpandSelectedItem();
    QVERIFY(item(window, QStringLiteral("User"))->isExpanded());
    select(window, QStringLiteral("Service"));
    window.ExpandSelectedItem();
    QVERIFY(!item(window, QStringLiteral("Service"))->isExpanded());

    // A register that cannot be read: Abort shows the reading error and the folder stays closed.
    QVERIFY(simulator.command(QStringLiteral("set 2 1")));
    QVERIFY(simulator.fault(QStringLiteral("silent@2")));
    // Two boxes follow each other, first the question with Abort and Retry, then the plain error.
    // Both carry the same text, hence the doubled entry below.
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort).answer(TDialogKind::Error, TAnswer::Ok);
    // Expands through the tree item instead of ExpandSelectedItem; the password check has to catch
    // this way too.
    item(window, QStringLiteral("Service"))->setExpanded(true);
    QCOMPARE(dialogs.texts(),
             (QStringList{QStringLiteral("Reading error"), QStringLiteral("Reading error")}));
    QVERIFY(!item(window, QStringLiteral("Service"))->isExpanded());
    // The window must not stay disabled after the failed reading.
    QVERIFY(window.isEnabled());

    QVERIFY(simulator.clearFaults());
    // With the fault gone and the register still at 1, the same action succeeds, so the refusal
    // above was not remembered.
    item(window, QStringLiteral("Service"))->setExpanded(true);
    QVERIFY(item(window, QStringLiteral("Service"))->isExpanded());
}

void tst_KorvelMenuFrm::errorCodeFiles_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("files"); // each holds 40 lines "<file> <line>"
    QTest::addColumn<QString>("source");    // the file the labels show; empty: none, one box
    // The rows hold files that must not be picked: the plain file beside the language file, a file
    // of another language beside the plain one, or a file of the other tool. The text of each line
    // names its file, so a wrong choice shows in the labels.
    QTest::newRow("language file") << false << QStringLiteral("DE")
                                   << QStringList{QStringLiteral("Varnex_Error_DE.dat"),
                                                  QStringLiteral("Varnex_Error.dat")}
                                   << QStringLiteral("Varnex_Error_DE.dat");
    QTest::newRow("fallback") << false << QStringLiteral("FR")
                              << QStringList{QStringLiteral("Varnex_Error_DE.dat"),
                                             QStringLiteral("Varnex_Error.dat")}
                              << QStringLiteral("Varnex_Error.dat");
    QTest::newRow("neither") << false << QStringLiteral("EN")
                             << QStringList{QStringLiteral("Korvel_Error.dat")} << QString();
    QTest::newRow("Korvel ignores the language")
        << true << QStringLiteral("DE")
        << QStringList{QStringLiteral("Korvel_Error_DE.dat"), QStringLiteral("Korvel_Error.dat")}
        << QStringLiteral("Korvel_Error.dat");
    QTest::newRow("Korvel without its file")
        << true << QStringLiteral("EN") << QStringList{QStringLiteral("Varnex_Error.dat")} << QString();
}

void tst_KorvelMenuFrm::errorCodeFiles()
{
    QFETCH(bool, korvel);
    QFETCH(QString, language);
    QFETCH(QStringList, files);
    QFETCH(QString, source);
    const TempDataHome home;
    TranslationUnit::SetLanguage(language, language);
    // prepare is not used here, because it would write the plain error files of both tools and so
    // spoil the rows where they are missing.
    ProgramFolder folder;
    for (const QString &file : files) {
        QByteArray content;
        for (int line = 1; line <= 40; ++line)
            content += QStringLiteral("%1 %2\r\n").arg(file).arg(line).toUtf8();
        folder.writeFile(file, content);
    }
    ScriptedDialogs dialogs;
    // The error box comes up while the window is being built, so the answer has to be queued
    // before that.
    if (source.isEmpty())
        dialogs.answer(TDialogKind::Error, TAnswer::Ok);

    const ToolProfile profile = profileOf(korvel);
    TformKorvelMenu window(profile);
    const int count = korvel ? 16 : 32;
    // All 32 labels exist for both tools. Korvel uses the first 16 and hides 17 to 32; the text is
    // checked only for those in use.
    for (int k = 1; k <= 32; ++k) {
        const auto *flag = window.findChild<QLabel *>(QStringLiteral("lblRealTimeError%1").arg(k));
        QCOMPARE(flag->isHidden(), k > count);
        if (k <= count)
            QCOMPARE(flag->text(), source.isEmpty() ? QString() : QStringLiteral("%1 %2").arg(source).arg(k));
    }
    if (source.isEmpty()) {
        // The message names the plain file, the last one tried, and not the one with the language
        // suffix.
        const QString path = folder.filePath(profile.ErrorFileBase + QStringLiteral(".dat"));
        QCOMPARE(dialogs.calls().size(), 1);
        const QString text = dialogs.texts().constFirst();
        // Only the start and the end of the message are fixed; the reason given between them is
        // left open.
        QVERIFY2(text.startsWith(QStringLiteral("Loading ErrorCodes from file \"%1\" failed!\n").arg(path)),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(" [EToolError]")), qPrintable(text));
    }
}

void tst_KorvelMenuFrm::logoutOnClose_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<int>>("after"); // the four password registers after closing
    // A silent meter has taken the write; only its answer is lost.
    QTest::newRow("Varnex") << false << QString() << QList<int>{0, 0, 0, 0};
    // Registers 0, 2, 4 and 6 start at 1. The write to 0 succeeds, the one to 2 takes effect but
    // gets no answer, and Varnex then stops, which leaves 4 and 6 at 1: {0, 0, 1, 1}. Korvel
    // carries on after the same fault and ends with four zeros.
    QTest::newRow("Varnex stops at a failed write")
        << false << QStringLiteral("silent@2") << QList<int>{0, 0, 1, 1};
    QTest::newRow("Korvel goes on") << true << QStringLiteral("silent@2") << QList<int>{0, 0, 0, 0};
}

// Every level is open in the meter; closing the window locks the ones its address map names. A write
// that fails is reported; Abort leaves the levels as they are.
void tst_KorvelMenuFrm::logoutOnClose()
{
    QFETCH(bool, korvel);
    QFETCH(QString, fault);
    QFETCH(QList<int>, after);
    const ToolProfile profile = profileOf(korvel);
    const int firmware = korvel ? 1034 : 2110;
    SimulatorProcess simulator(profile.Tool);
    QVERIFY(StartSimulator(simulator, pkModbusTcp, firmware));
    ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, firmware);
    const auto link = ConnectedLink(profile.Tool, pkModbusTcp, &simulator);
    QVERIFY(link);
    TformKorvelMenu window(profile);
    window.Setup(*link, firmware, pkModbusTcp);
    // Shown so that the later isVisible check means something; a window never shown would pass it
    // anyway.
    window.show();

    // The levels are opened after Setup, directly in the simulator, so closing the window is what
    // has to lock them.
    for (int address : {0, 2, 4, 6})
        QVERIFY(simulator.command(QStringLiteral("set %1 1").arg(address)));
    if (!fault.isEmpty()) {
        QVERIFY(simulator.fault(fault));
        // A single answer is queued for both tools: Korvel goes on with the remaining registers
        // but has one failed write to ask about.
        dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    }
    // close must return true even after a failed logout: Abort gives up on the levels, not on
    // closing.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE((QList<int>{simulator.value(0), simulator.value(2), simulator.value(4), simulator.value(6)}),
             after);
    QCOMPARE(dialogs.texts(), fault.isEmpty() ? QStringList()
                                              : QStringList{"The meter's access levels could not be closed: it does "
                                                            "not answer.\nRetry closes them once the line is back; "
                                                            "Abort leaves them open."});
}

// After the event the window closes without a write; the next normal close logs out again.
void tst_KorvelMenuFrm::closeWithoutLogout()
{
    const TempDataHome home;
    ProgramFolder folder;
    prepare(folder, 2010);
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2010, pkDemo);
    window.show();

    // The event has to be allocated with new, as postEvent takes ownership of it. It is delivered
    // later from the event loop, so the next line waits instead of checking at once.
    QCoreApplication::postEvent(&window, new QEvent(CloseWithoutLogoutEvent));
    QTRY_VERIFY(!window.isVisible());
    // "absent" shows that no write took place at all; a logout would have left "0".
    for (int address : {0, 2, 4, 6})
        QCOMPARE(demoValue(TToolKind::Varnex, address), QStringLiteral("absent"));

    // Shows and closes the same window again, to prove that the event skips the logout for one
    // close and not for good.
    window.show();
    QVERIFY(window.close());
    for (int address : {0, 2, 4, 6})
        QCOMPARE(demoValue(TToolKind::Varnex, address), QStringLiteral("0"));
}

// The address map may spell the password keys in another case; the logout locks those levels too.
void tst_KorvelMenuFrm::logoutFindsKeysInAnyCase()
{
    const TempDataHome home;
    ProgramFolder folder;
    prepare(folder, 2010);
    // Written after prepare, so that this map is the one found under the name, and before Setup
    // reads it. A key line is followed by a number line, and the numbers lie one above the
    // registers: 1, 3, 5 and 7 stand for the addresses 0, 2, 4 and 6 checked below.
    folder.writeFile(QStringLiteral("Modbus2010.dat"),
                     "Password_User\r\n1\r\npassword_service\r\n3\r\n"
                     "PASSWORD_Factory\r\n5\r\nPassword_Authorize\r\n7\r\n");
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2010, pkDemo);
    window.show();
    QVERIFY(window.close());
    for (int address : {0, 2, 4, 6})
        QCOMPARE(demoValue(TToolKind::Varnex, address), QStringLiteral("0"));
}

void tst_KorvelMenuFrm::windowStatePersists()
{
    const TempDataHome home;
    ProgramFolder folder;
    prepare(folder, 2010);
    const ToolProfile profile = ToolProfile::Varnex();
    const QString ini = Places::ToolIni(profile.Tool);
    {
        // The inner block ends the window's life, and its destruction is what saves the state. The
        // values in the file may therefore be read only after the block.
        TformKorvelMenu window(profile);
        QCOMPARE(window.size(), QSize(800, 600));
        QVERIFY(!window.isMaximized());
        window.resize(900, 700);
    }
    // A new IniFile reads what is on disk now. The default 0 differs from the expected size, so a
    // missing key fails the test.
    QCOMPARE(IniFile(ini).ReadInteger(QStringLiteral("Service"), QStringLiteral("Width"), 0), 900);
    QCOMPARE(IniFile(ini).ReadInteger(QStringLiteral("Service"), QStringLiteral("Height"), 0), 700);
    QCOMPARE(IniFile(ini).ReadString(QStringLiteral("Service"), QStringLiteral("Maximized")),
             QStringLiteral("0"));
    {
        TformKorvelMenu window(profile);
        QCOMPARE(window.size(), QSize(900, 700));
        window.showMaximized();
        // The window system may take a while to maximize the window, so the test waits for the
        // state before the block ends and it is saved.
        QTRY_VERIFY(window.isMaximized());
    }
    // Maximized keeps the size of the normal state.
    QCOMPARE(IniFile(ini).ReadString(QStringLiteral("Service"), QStringLiteral("Maximized")),
             QStringLiteral("1"));
    QCOMPARE(IniFile(ini).ReadInteger(QStringLiteral("Service"), QStringLiteral("Width"), 0), 900);
    // This window is never shown, so the flag must come from the constructor reading the saved
    // state.
    const TformKorvelMenu window(profile);
    QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
}

// The frames come from a factory that notes what it was asked: a leaf opens the frame of its value,
// a plain folder none, and a frame that fails leaves the area empty with the error shown.
void tst_KorvelMenuFrm::hostsEditorFrames()
{
    const TempDataHome home;
    ScriptedDialogs dialogs;
    ProgramFolder folder;
    prepare(folder, 2010);
    const auto link = ConnectedLink(TToolKind::Varnex, pkDemo);
    TformKorvelMenu window(ToolProfile::Varnex());
    window.Setup(*link, 2010, pkDemo);
    QList<QPair<int, bool>> requests; // node Id, window enabled while the frame is made
    // Stays true only as long as each call is given the session's own link; one wrong link makes
    // it false for the rest of the test.
    bool sessionLink = true;
    // Set after Setup, so the list holds nothing that was requested while the tree was being
    // built. The call is noted before the throw, so a failing request is listed too.
    window.SetEditorFactory(
        [&](TEditorHost &host, TNode &node, TMyCommunication &frameLink) -> std::unique_ptr<QWidget> {
            requests.append({node.Id, host.HostWindow()->isEnabled()});
            sessionLink = sessionLink && &frameLink == link.get();
            if (node.Id == 12)
                throw EReadingError(QStringLiteral("Reading error"));
            if (node.Kind == nkMenu)
                return nullptr;
            return std::make_unique<QLabel>(QStringLiteral("frame"));
        });
    window.show();
    // The focus checks below need an active window; a widget in an inactive one does not report
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Moves away from the "Menu" tab, so that the later check proves that selecting an item brings
    // it back.
    showTab(window, QStringLiteral("tsOnline"));

    select(window, QStringLiteral("Flow unit"));
    // Exactly one request, for node 3, made while the window was disabled. Showing the window and
    // changing the tab must not have asked for a frame.
    QCOMPARE(requests, (QList<QPair<int, bool>>{{3, false}}));
    QVERIFY(window.CurrentEditor());
    QVERIFY(page(window, QStringLiteral("tsEdit"))->isAncestorOf(window.CurrentEditor()));
    QVERIFY(window.CurrentEditor()->isVisible());
    QCOMPARE(currentTab(window), QStringLiteral("tsEdit"));
    QVERIFY(window.isEnabled());
    // Disabling the window takes the focus from the tree, so it has to be given back once the
    // frame is made; otherwise the arrow keys would stop working after one step.
    QTRY_VERIFY(tree(window)->hasFocus());

    select(window, QStringLiteral("Display"));
    QCOMPARE(requests.last(), (QPair<int, bool>{1, false}));
    QVERIFY(!window.CurrentEditor());

    // Puts a frame in place first. After the Display folder the area was already empty, and the
    // check after the failure would pass without anything being removed.
    select(window, QStringLiteral("Volume unit"));
    QVERIFY(window.CurrentEditor());
    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    select(window, QStringLiteral("Outputs"));
    QCOMPARE(requests.last(), (QPair<int, bool>{12, false}));
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
    QVERIFY(!window.CurrentEditor());
    QVERIFY(window.isEnabled());
    QTRY_VERIFY(tree(window)->hasFocus());
    QVERIFY(sessionLink);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_KorvelMenuFrm)
#include "tst_KorvelMenuFrm.moc"
