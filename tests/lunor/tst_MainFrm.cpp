/*
 * Drives the Lunor main window through a counting link in place of a meter and checks what the
 * user sees: labels, menus, statistic windows, dialogs and the ini file. A test sets flags on the
 * link, queues the dialog answers, triggers a menu item and then compares the link's counters and
 * the dialog texts with what it expects. Answers have to be queued before the action that raises
 * the dialog, as the dialog comes up inside that action. The link moves into the window on
 * connecting, so tests that need it later keep a raw pointer taken before the move.
 */
#include "LunorFixture.h"

#include "model/Errors.h"
#include "model/IniFile.h"
#include "lunor/OptionsFrm.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

class tst_MainFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void identification();
    void identificationErrors_data();
    void identificationErrors();
    void sameLevelAndDateOpensOnce();
    void monthIgnoresSpinEdits();
    void memoryModule_data();
    void memoryModule();
    void abortedReadLeavesWindowEmpty();
    void options_data();
    void options();
    void settingsWrittenOnClose_data();
    void settingsWrittenOnClose();
    void unitsOutOfRangeFallBack();
};

// Checks the state right after connecting: the firmware and the unit number padded to seven
// digits, the demo label, today's date in the spin boxes and the menu bar as it is with no child
// window open.
void tst_MainFrm::identification()
{
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    QCOMPARE(window->windowTitle(), QStringLiteral("LUNOR"));
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" 2.03"));
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("0052044"));
    QVERIFY(!control<QLabel>(*window, "lblSW")->text().isEmpty());
    QVERIFY(control<QLabel>(*window, "lblDemo")->isVisible());
    QCOMPARE(control<QSpinBox>(*window, "seDateDay")->value(), QDate::currentDate().day());
    QCOMPARE(control<QSpinBox>(*window, "seDateMonth")->value(), QDate::currentDate().month());
    QStringList items;
    for (QAction *action : window->menuBar()->actions())
        items << action->text();
    QCOMPARE(items, (QStringList{"Month", "Day", "Hour", "5 Min", "Options"}));
}

// One row for each point at which connecting can fail. The aborts column is the number of reading
// dialogs the failure raises: a port that does not open or a firmware without a map raises none,
// while a failed read asks once and ends with Abort.
void tst_MainFrm::identificationErrors_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<bool>("firmwareFails");
    QTest::addColumn<bool>("unitFails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("aborts");
    QTest::newRow("port") << 0 << true << false << false << "Comunication port error" << 0;
    QTest::newRow("no device") << 0 << false << true << false << "No device was detected" << 1;
    QTest::newRow("map missing") << 210 << false << false << false << "Unsupported firmware" << 0;
    QTest::newRow("unit number") << 0 << false << false << true << "Error read serial number" << 1;
}

void tst_MainFrm::identificationErrors()
{
    QFETCH(int, firmware);
    QFETCH(bool, openFails);
    QFETCH(bool, firmwareFails);
    QFETCH(bool, unitFails);
    QFETCH(QString, message);
    QFETCH(int, aborts);
    LunorFixture fixture;
    // Queues exactly as many answers as the row expects dialogs.
    for (int i = 0; i < aborts; ++i)
        fixture.dialogs().answer(TDialogKind::AbortRetry, TAnswer::Abort);
    auto link = std::make_unique<CountingLink>(firmware);
    // The flags are set before the link is moved into ConnectAndIdentify, where the reads they
    // govern take place.
    link->openSucceeds = !openFails;
    link->failFirmware = firmwareFails;
    link->failInteger = unitFails;
    auto window = std::make_unique<TformMain>(TToolKind::Lunor);
    try {
        window->ConnectAndIdentify(std::move(link), TConnectionSettings{});
        // Reached only when nothing was thrown; QFAIL then ends the test, so a connection that
        // wrongly succeeds cannot pass.
        QFAIL("no error raised");
    } catch (const EToolError &error) {
        QCOMPARE(error.Message(), message);
    }
    // A list of as many copies as the row has aborts. With 0 it is empty, so for the port and map
    // rows this also proves that no dialog came up.
    QCOMPARE(fixture.dialogs().texts(), QStringList(aborts, QStringLiteral("Reading error")));
}

// Follows the read counter through three ways of opening the day level: a first opening, which
// reads; a second while the window exists, which brings it forward; and one after closing, which
// is filled from memory.
void tst_MainFrm::sameLevelAndDateOpensOnce()
{
    LunorFixture fixture;
    auto owned = std::make_unique<CountingLink>();
    // Taken before the move, after which owned is null. The window holds the link from then on, so
    // the pointer is for use only while the window lives.
    CountingLink *link = owned.get();
    auto window = fixture.connect(std::move(owned));
    control<QSpinBox>(*window, "seDateMonth")->setValue(3);
    menu(*window, QStringLiteral("miDay"));
    TformStatistic *day = activeStatistic(*window);
    QVERIFY(day);
    // Only the month was set, yet the title says 01/03: the day level covers a whole month and
    // takes 1 as its day whatever the day box holds.
    QCOMPARE(day->Title(), QStringLiteral("Day Statistic, 01/03"));
    QCOMPARE(control<QTreeWidget>(*day, "lvTable1")->topLevelItemCount(), 31);
    QCOMPARE(link->statisticReads, 2);

    menu(*window, QStringLiteral("miMonth"));
    QCOMPARE(window->StatisticWindows().size(), 2);
    // The day window's own menu opens the same day again: the existing window comes to the front.
    menu(*window, QStringLiteral("miDay"));
    QCOMPARE(window->StatisticWindows().size(), 2);
    QCOMPARE(activeStatistic(*window), day);
    // Two reads for the day level and twelve for the month level. The sum stays at 14 to the end
    // of the test, so neither bringing the window forward nor opening it again goes to the link.
    QCOMPARE(link->statisticReads, 2 + 12);

    // Closed and opened again: served from memory.
    fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::No);
    day->CloseChild();
    // Waits with the event loop running until the closed window has left the list. From here on
    // day must not be used; the reopened window is looked up again through activeStatistic.
    QTRY_COMPARE(window->StatisticWindows().size(), 1);
    menu(*window, QStringLiteral("miDay"));
    QCOMPARE(window->StatisticWindows().size(), 2);
    QCOMPARE(control<QTreeWidget>(*activeStatistic(*window), "lvTable1")->topLevelItemCount(), 31);
    QCOMPARE(link->statisticReads, 2 + 12);
}

// The month level always opens as day 1, month 1, so new spin box values cannot make a second
// window for it. The five-minute level is the contrast: it takes both boxes.
void tst_MainFrm::monthIgnoresSpinEdits()
{
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    control<QSpinBox>(*window, "seDateDay")->setValue(7);
    control<QSpinBox>(*window, "seDateMonth")->setValue(5);
    menu(*window, QStringLiteral("miMonth"));
    TformStatistic *month = activeStatistic(*window);
    QCOMPARE(month->Day(), 1);
    QCOMPARE(month->Month(), 1);
    QCOMPARE(month->Title(), QStringLiteral("Month Statistic"));
    control<QSpinBox>(*window, "seDateDay")->setValue(9);
    control<QSpinBox>(*window, "seDateMonth")->setValue(11);
    menu(*window, QStringLiteral("miMonth"));
    // The boxes changed from 7/5 to 9/11 in between, yet there is still one window, since both
    // requests come down to the same level and date.
    QCOMPARE(window->StatisticWindows().size(), 1);
    QVERIFY(!control<QTreeWidget>(*month, "lvTable2")->isVisible());
    menu(*window, QStringLiteral("miFiveMin"));
    TformStatistic *fiveMinutes = activeStatistic(*window);
    // Day 9 and month 11 come from the boxes as they stand now. This level fills lvTable2 and
    // hides lvTable1, the reverse of the month level.
    QCOMPARE(fiveMinutes->Title(), QStringLiteral("Five Mins Statistic, 09/11"));
    QVERIFY(control<QTreeWidget>(*fiveMinutes, "lvTable2")->isVisible());
    QVERIFY(!control<QTreeWidget>(*fiveMinutes, "lvTable1")->isVisible());
    QCOMPARE(control<QTreeWidget>(*fiveMinutes, "lvTable2")->topLevelItemCount(), 288);
}

// Firmware 106 is never asked about the memory module and opens the window straight away; 107 is
// asked first. The queries column counts the questions put to the link, so a Retry after no answer
// makes it two, with a reading dialog for each.
void tst_MainFrm::memoryModule_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("queries");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("windows");
    QTest::newRow("106: not asked") << 106 << false << false << 0 << QStringList{} << 1;
    QTest::newRow("107 present") << 107 << true << true << 1 << QStringList{} << 1;
    QTest::newRow("107 absent") << 107 << true << false << 1 << QStringList{"Module MEMORY is not present"} << 0;
    QTest::newRow("107 unanswered, Retry then Abort")
        << 107 << false << true << 2 << QStringList{"Reading error", "Reading error"} << 0;
}

void tst_MainFrm::memoryModule()
{
    QFETCH(int, firmware);
    QFETCH(bool, answers);
    QFETCH(bool, present);
    QFETCH(int, queries);
    QFETCH(QStringList, texts);
    QFETCH(int, windows);
    LunorFixture fixture;
    auto owned = std::make_unique<CountingLink>(firmware);
    CountingLink *link = owned.get();
    link->memoryAnswers = answers;
    link->memoryPresent = present;
    auto window = fixture.connect(std::move(owned));
    // Queues what the row will need. The test on queries keeps the 106 row free of answers: its
    // answers and present flags are both false, but no question is asked and so no dialog appears.
    if (!answers && queries > 0) {
        fixture.dialogs().answer(TDialogKind::AbortRetry, TAnswer::Retry);
        fixture.dialogs().answer(TDialogKind::AbortRetry, TAnswer::Abort);
    } else if (!present && queries > 0) {
        fixture.dialogs().answer(TDialogKind::Error, TAnswer::Ok);
    }
    menu(*window, QStringLiteral("miHour"));
    QCOMPARE(link->memoryQueries, queries);
    QCOMPARE(fixture.dialogs().texts(), texts);
    QCOMPARE(window->StatisticWindows().size(), windows);
    // Holds for the refused rows too: whichever way the module question ends, the menu bar has to
    // be usable afterwards.
    QVERIFY(window->menuBar()->isEnabled());
}

// A level whose read is aborted leaves an open window with headers and no rows, and nothing is
// kept in memory, so opening it again after closing asks the link once more.
void tst_MainFrm::abortedReadLeavesWindowEmpty()
{
    LunorFixture fixture;
    auto owned = std::make_unique<CountingLink>();
    CountingLink *link = owned.get();
    auto window = fixture.connect(std::move(owned));
    // Switched on after connecting, so that identification succeeds and the failure hits the
    // statistic read alone.
    link->failStatistics = true;
    fixture.dialogs().answer(TDialogKind::AbortRetry, TAnswer::Retry);
    fixture.dialogs().answer(TDialogKind::AbortRetry, TAnswer::Abort);
    menu(*window, QStringLiteral("miHour"));
    TformStatistic *hour = activeStatistic(*window);
    QVERIFY(hour);
    // The first read fails and is retried, the second fails and is aborted: two reads. The good
    // read further down makes it three.
    QCOMPARE(link->statisticReads, 2);
    QCOMPARE(control<QTreeWidget>(*hour, "lvTable1")->topLevelItemCount(), 0);
    QCOMPARE(control<QTreeWidget>(*hour, "lvTable1")->headerItem()->text(0), QStringLiteral("Time"));
    QVERIFY(window->menuBar()->isEnabled());

    fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::No);
    hour->CloseChild();
    // The closed window has to be gone before the level is opened again, or the menu item would
    // bring the empty window forward and read nothing.
    QTRY_VERIFY(window->StatisticWindows().isEmpty());
    link->failStatistics = false;
    menu(*window, QStringLiteral("miHour"));
    QCOMPARE(link->statisticReads, 3);
    QCOMPARE(control<QTreeWidget>(*activeStatistic(*window), "lvTable1")->topLevelItemCount(), 24);
}

// Both rows pick the same new units, indexes 3 and 3. OK stores them; Cancel must leave the units
// the window started with, 4 and 2.
void tst_MainFrm::options_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("volume");
    QTest::newRow("OK") << "OkButton" << 3 << 3;
    QTest::newRow("Cancel") << "CancelButton" << 4 << 2;
}

void tst_MainFrm::options()
{
    QFETCH(QString, button);
    QFETCH(int, flow);
    QFETCH(int, volume);
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    menu(*window, QStringLiteral("Options"));
    auto *options = qobject_cast<TformOptions *>(window->ActiveChild());
    QVERIFY(options);
    auto *flowUnit = control<QComboBox>(*options, "cbFlowUnit");
    auto *volumeUnit = control<QComboBox>(*options, "cbVolumeUnit");
    QCOMPARE(flowUnit->count(), 5);
    // The starting units are l/s, index 4 of the five flow units, and m3, index 2 of the volume
    // units.
    QCOMPARE(flowUnit->currentText(), QStringLiteral("l/s"));
    QCOMPARE(volumeUnit->currentText(), QStringLiteral("m3"));
    QStringList items;
    for (QAction *action : window->menuBar()->actions())
        items << action->text() + (action->isEnabled() ? "" : " (disabled)");
    // While the options window is open its own menu item is disabled, so it cannot be opened
    // twice.
    QCOMPARE(items, (QStringList{"Month", "Day", "Hour", "5 Min", "Options (disabled)"}));

    flowUnit->setCurrentText(QStringLiteral("l/min"));
    volumeUnit->setCurrentText(QStringLiteral("l"));
    control<QPushButton>(*options, qPrintable(button))->click();
    QTRY_VERIFY(!window->ActiveChild());
    QCOMPARE(window->Units().Flow, flow);
    QCOMPARE(window->Units().Volume, volume);

    // The units apply to windows opened afterwards.
    menu(*window, QStringLiteral("miDay"));
    // The column header carries the name of the volume unit now in force: index 3 after OK, index
    // 2 after Cancel.
    const QString unit = VolumeUnitNames().at(volume);
    QCOMPARE(control<QTreeWidget>(*activeStatistic(*window), "lvTable1")->headerItem()->text(1),
             QStringLiteral("Total + [%1]").arg(unit));
}

void tst_MainFrm::settingsWrittenOnClose_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

// The size is read from the ini file when the window is made and written back when it closes,
// together with the units and the maximized state.
void tst_MainFrm::settingsWrittenOnClose()
{
    QFETCH(bool, maximized);
    LunorFixture fixture;
    const QString ini = fixture.toolFolder() + QStringLiteral("Lunor.ini");
    {
        // The block ends the life of this IniFile before the window is made and reads the same
        // file.
        IniFile file(ini);
        file.WriteInteger(QStringLiteral("Statistic"), QStringLiteral("Width"), 700);
        file.WriteInteger(QStringLiteral("Statistic"), QStringLiteral("Height"), 500);
    }
    auto window = fixture.connect(std::make_unique<CountingLink>());
    QCOMPARE(window->size(), QSize(700, 500));
    window->SetUnits({3, 3});
    if (maximized)
        window->showMaximized();
    else
        window->resize(640, 480);
    QVERIFY(window->close());
    const IniFile file(ini);
    QCOMPARE(file.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("FlowUnit"), -1), 3);
    QCOMPARE(file.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("VolumeUnit"), -1), 3);
    // The default passed in is the opposite of the expected value, so a key that was never written
    // fails the comparison. The -1 defaults do the same for the numbers.
    QCOMPARE(file.ReadBool(QStringLiteral("Statistic"), QStringLiteral("Maximized"), !maximized), maximized);
    // A maximized window keeps the stored 700 x 500 and does not save its screen-filling size; a
    // normal one saves its new 640 x 480.
    QCOMPARE(file.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("Width"), -1), maximized ? 700 : 640);
    QCOMPARE(file.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("Height"), -1), maximized ? 500 : 480);
}

// One unit lies above its range and one below: the flow units have indexes 0 to 4, so 9 is too
// high, and -1 is too low for a list. Both fall back to the defaults, 4 and 2.
void tst_MainFrm::unitsOutOfRangeFallBack()
{
    LunorFixture fixture;
    {
        IniFile file(fixture.toolFolder() + QStringLiteral("Lunor.ini"));
        file.WriteInteger(QStringLiteral("Statistic"), QStringLiteral("FlowUnit"), 9);
        file.WriteInteger(QStringLiteral("Statistic"), QStringLiteral("VolumeUnit"), -1);
    }
    // No link is connected here, so the units are already read and checked while the window is
    // being constructed.
    const auto window = std::make_unique<TformMain>(TToolKind::Lunor);
    QCOMPARE(window->Units().Flow, 4);
    QCOMPARE(window->Units().Volume, 2);
}

QTEST_MAIN(tst_MainFrm)
#include "tst_MainFrm.moc"
