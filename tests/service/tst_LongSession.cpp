#include "LongSession.h"

#include <QApplication>
#include <QTest>

// The real-time tab left polling and recording for thousands of ticks: at the end the process
// holds no more file descriptors, timers or windows than after the first ticks. Memory is the
// benchmark's (bench_long_session) to print, not a count to assert.
class tst_LongSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nothingGrowsWhileThePollRuns_data();
    void nothingGrowsWhileThePollRuns();
};

void tst_LongSession::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_LongSession::nothingGrowsWhileThePollRuns_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("faultRate");
    QTest::addColumn<int>("tabRound");
    QTest::newRow("Varnex") << false << 3000 << QString() << 0;
    // Seven requests a tick instead of three.
    QTest::newRow("Korvel") << true << 1500 << QString() << 0;
    // The paths of failed requests (time-outs, damaged answers) taken again and again; a silent
    // answer costs three time-outs, hence fewer ticks.
    QTest::newRow("Varnex, 1 % faulty answers") << false << 600 << QStringLiteral("1") << 0;
    // The calibration tab's mirror fed, the tabs entered and left again and again.
    QTest::newRow("Varnex, tabs changed") << false << 3000 << QString() << 20;
}

void tst_LongSession::nothingGrowsWhileThePollRuns()
{
    QFETCH(bool, korvel);
    QFETCH(int, ticks);
    QFETCH(QString, faultRate);
    QFETCH(int, tabRound);
    LongSession session(korvel ? ToolProfile::Korvel() : ToolProfile::Varnex(), faultRate, tabRound);
    QString error;
    QVERIFY2(session.open(1, error), qPrintable(error));
    // With tab rounds both counts are taken halfway through a round on the real-time tab.
    const auto onTheRealTimeTab = [tabRound](int tick) {
        return tabRound == 0 ? tick : tick / (2 * tabRound) * 2 * tabRound + tabRound / 2;
    };
    // Past what the first ticks create once (fonts, the chart's items).
    const int earlyTick = onTheRealTimeTab(ticks / 10);
    const int endTick = onTheRealTimeTab(ticks);
    QVERIFY(session.runUntil(earlyTick));
    const TResourceCount early = session.count();
    const int earlyPolls = session.recordedPolls();
    QVERIFY(session.runUntil(endTick));
    const TResourceCount end = session.count();
    qInfo("ticks %d -> %d, recorded polls %d -> %d, tab changes %d, faulty answers %d, fds %d -> %d, "
          "QTimers %d -> %d, registered timers %d -> %d, windows %d -> %d, objects %d -> %d, "
          "resident %lld -> %lld KiB",
          earlyTick, session.ticks(), earlyPolls, session.recordedPolls(), session.tabChanges(),
          session.faults(), early.OpenFiles, end.OpenFiles, early.Timers, end.Timers, early.RegisteredTimers,
          end.RegisteredTimers, early.TopLevelWidgets, end.TopLevelWidgets, early.Objects, end.Objects,
          early.ResidentKiB, end.ResidentKiB);
    if (tabRound == 0) {
        // The poll ran and recorded all along.
        QVERIFY(session.recordedPolls() > earlyPolls);
    } else {
        // Leaving the tab ends the recording; the tabs changed all along.
        QCOMPARE(session.tabChanges(), endTick / tabRound);
    }
    if (!faultRate.isEmpty())
        QVERIFY(session.faults() > 0);
    QCOMPARE(session.dialogs().calls().size(), 1);
    QCOMPARE_LE(end.OpenFiles, early.OpenFiles);
    QCOMPARE_LE(end.Timers, early.Timers);
    QCOMPARE_LE(end.RegisteredTimers, early.RegisteredTimers);
    QCOMPARE_LE(end.TopLevelWidgets, early.TopLevelWidgets);
    QCOMPARE_LE(end.Objects, early.Objects);
}

QTEST_MAIN(tst_LongSession)
#include "tst_LongSession.moc"
