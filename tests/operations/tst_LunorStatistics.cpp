/*
 * Checks how the statistics replies of a Lunor meter become stored values and then table rows, CSV
 * text and graph points. The decoding tests write a reply as hex, decode it into the store of one
 * month and compare the row that StatisticsTable makes of it. The reading tests run
 * TLunorStatistics::Read against a scripted link that logs each request with its time and can fail
 * at a chosen one. The store marks what is missing with special values, which tables show as
 * dashes and graphs as zero. A level counts as loaded only after all its requests have succeeded.
 */
#include "support/FailingLink.h"
#include "operations/LunorStatistics.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Lets a reply be written in groups of fields; the blanks are taken out first, so "00 03 08" gives
// three bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A month reply: month 3 of 2008, forward 10 m3 + 1500 millionths, reverse missing, 5 error minutes.
const char *const MarchReply = "00 03 08 0000000A 000005DC FFFFFFFF 00000000 0005";

// Answers the statistics reads from fixed replies, counts them and fails on request.
class TScriptedStatLink : public TFailingLink
{
public:
    TScriptedStatLink() : TFailingLink(0, TToolKind::Lunor) {}

    // Levels are numbered 1 for month, 2 for day, 3 for hour and 4 for five minutes; a field that
    // the request does not have is logged as 0.
    QList<QList<int>> Requests; // level, month, day, hour
    QList<qint64> RequestedAtMs; // since the link was made
    // Compared with the length of Requests, so clearing that list also restarts the count.
    int FailAt = -1;            // the request (counted from 0) that fails
    // Each month is answered with this same March record, whatever month was asked for.
    QByteArray MonthReply = hex(MarchReply);
    QByteArray DayReply = QByteArray(FirstDaysReplyBytes, '\0');
    QByteArray HourReply = QByteArray(HourReplyBytes, '\0');
    QByteArray FiveMinuteReply = QByteArray(FiveMinuteReplyBytes, '\0');

    // lastIndex is the index of the last byte wanted, so the reply has to be lastIndex + 1 bytes
    // long.
    bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) override
    {
        return answer({1, month, 0, 0}, MonthReply, buffer, lastIndex);
    }
    bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) override
    {
        return answer({2, month, day, 0}, DayReply, buffer, lastIndex);
    }
    bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) override
    {
        return answer({3, month, day, 0}, HourReply, buffer, lastIndex);
    }
    bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) override
    {
        return answer({4, month, day, hour}, FiveMinuteReply, buffer, lastIndex);
    }

private:
    bool answer(const QList<int> &request, const QByteArray &reply, QByteArray &buffer, int lastIndex)
    {
        // Logged before the failure is decided, so the failing request is in the list too: with
        // FailAt 5 the list ends with six entries. The buffer is left untouched on failure.
        Requests << request;
        RequestedAtMs << m_clock.elapsed();
        if (Requests.size() - 1 == FailAt)
            return false;
        // Pads a short reply with zero bytes to the wanted length; a longer reply is passed on
        // uncut.
        buffer = reply.leftJustified(lastIndex + 1, '\0');
        return true;
    }

    // The lambda runs while the link is constructed, so the clock is already going when the first
    // request asks for the elapsed time.
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
};

} // namespace

class tst_LunorStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthTotalsRoundTheFraction_data();
    void monthTotalsRoundTheFraction();
    void monthRowShowsMissingValues();
    void dayRows_data();
    void dayRows();
    void fiveMinuteFlows_data();
    void fiveMinuteFlows();
    void shortRepliesStoreNothing();
    void levelsAskForTheirPages();
    void levelsRestBetweenRequests_data();
    void levelsRestBetweenRequests();
    void failedLevelStaysUnloadedAndReadsAgain();
    void csvQuotesCellsThatNeedIt();
    void graphPoints();
    void units();
    void names();
};

void tst_LunorStatistics::monthTotalsRoundTheFraction_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("volumeUnit");
    QTest::addColumn<QString>("forward");

    // 1500 millionths are 1.5 thousandths, 2500 are 2.5: both round to the even 2.
    QTest::newRow("1500 rounds up") << hex(MarchReply) << 2 << "10.002";
    // 0x9C4 is 2500 millionths, or 2.5 thousandths. Rounding halves up would give 10.003 here,
    // which the row with 1500 could not reveal.
    QTest::newRow("2500 rounds down")
        << hex("00 03 08 0000000A 000009C4 FFFFFFFF 00000000 0005") << 2 << "10.002";
    QTest::newRow("3500 rounds up") << hex("00 03 08 0000000A 00000DAC FFFFFFFF 00000000 0005") << 2 << "10.004";
    // The fraction is rounded to thousandths of a m3 before the conversion. 10.0015 m3 converted
    // first would show 10001.500 litres, not 10002.000.
    QTest::newRow("in litres") << hex(MarchReply) << 3 << "10002.000";
    QTest::newRow("in US gallons") << hex("00 03 08 00000001 00000000 FFFFFFFF 00000000 0005") << 1 << "264.172";
}

void tst_LunorStatistics::monthTotalsRoundTheFraction()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, volumeUnit);
    QFETCH(QString, forward);

    TLunorStatistics statistics;
    // The caller chooses the month that receives the record, and the table has one row for each
    // month, so month 3 is found in row 2.
    QVERIFY(DecodeMonthReply(reply, statistics.Month(3)));
    TStatUnits units;
    units.Volume = volumeUnit;
    const TStatTable table = StatisticsTable(statistics, TStatLevel::Month, 1, 1, units, QLatin1Char('.'));
    QCOMPARE(table.Rows.size(), 12);
    // The missing reverse total shows as dashes but counts as zero in the sum, so the last total
    // equals the forward one.
    QCOMPARE(table.Rows.at(2), (QStringList{"03/2008", forward, "----", forward, "5"}));
}

void tst_LunorStatistics::monthRowShowsMissingValues()
{
    TLunorStatistics statistics;
    // Month byte 13 is no month; both totals and the error minutes are missing.
    QVERIFY(DecodeMonthReply(hex("00 0D 08 FFFFFFFF 00000000 FFFFFFFF 00000000 FFFF"), statistics.Month(1)));
    // A fresh store holds nothing the meter sent.
    const TStatTable table = StatisticsTable(statistics, TStatLevel::Month, 1, 1, {}, QLatin1Char('.'));
    QCOMPARE(table.Captions, (QStringList{"Date", "Total + [m3]", "Total - [m3]", "Total [m3]", "Error [min]"}));
    // A record whose fields are all missing looks the same as a month that was never read, row 11
    // below.
    QCOMPARE(table.Rows.at(0), (QStringList{"----", "----", "----", "----", "----"}));
    QCOMPARE(table.Rows.at(11), (QStringList{"----", "----", "----", "----", "----"}));
}

void tst_LunorStatistics::dayRows_data()
{
    QTest::addColumn<QByteArray>("record"); // the first record of the days 1..16 reply
    QTest::addColumn<int>("volumeUnit");
    QTest::addColumn<QStringList>("row");

    QTest::newRow("forward only, m3") << hex("01 03 08 000003E8 FFFFFFFF 0000") << 2
                                      << QStringList{"01.03.2008", "1.000", "----", "1.000", "0"};
    // The totals are thousandths of a m3: 0x3E8 is 1000 litres and 0x64 is 100. The total column
    // adds both directions, 1100, and does not subtract the reverse flow.
    QTest::newRow("litres") << hex("01 03 08 000003E8 00000064 0002") << 3
                            << QStringList{"01.03.2008", "1000.000", "100.000", "1100.000", "2"};
    // 0x1E 0x02 is 30 February. Only the date turns into dashes; the volumes of the record are
    // still shown.
    QTest::newRow("no such date") << hex("1E 02 08 000003E8 00000000 0000") << 2
                                  << QStringList{"----", "1.000", "0.000", "1.000", "0"};
    QTest::newRow("no day") << hex("FF 03 08 FFFFFFFF FFFFFFFF FFFF") << 2
                            << QStringList{"----", "----", "----", "----", "----"};
    QTest::newRow("no year") << hex("01 03 FF 00000000 00000000 0000") << 2
                             << QStringList{"----", "0.000", "0.000", "0.000", "0"};
}

void tst_LunorStatistics::dayRows()
{
    QFETCH(QByteArray, record);
    QFETCH(int, volumeUnit);
    QFETCH(QStringList, row);

    TLunorStatistics statistics;
    // The rest of the page is filled with 0xFF, the pattern of missing values, so the second day
    // must show no date. The 1 says that the page starts at day 1.
    QVERIFY(DecodeDayReply(record.leftJustified(FirstDaysReplyBytes, '\xFF'), 1, statistics.Month(3)));
    TStatUnits units;
    units.Volume = volumeUnit;
    const TStatTable table = StatisticsTable(statistics, TStatLevel::Day, 1, 3, units, QLatin1Char('.'));
    QCOMPARE(table.Rows.size(), 31);
    QCOMPARE(table.Rows.at(0), row);
    QCOMPARE(table.Rows.at(1).at(0), QStringLiteral("----"));
}

void tst_LunorStatistics::fiveMinuteFlows_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("flowUnit");
    QTest::addColumn<QStringList>("row");

    // The flow is a signed number of 31 bits in thousandths of l/s: 0x7FFFFC18 is 1000 below
    // 0x80000000 and so means -1000, or -1.000 l/s.
    QTest::newRow("minus one l/s") << hex("0F 03 08 7FFFFC18") << 4 << QStringList{"15/03/08  06:05", "-1.000"};
    // Bit 31 carries no meaning: once cleared, this is the same number as in the row above.
    QTest::newRow("top bit cleared first") << hex("0F 03 08 FFFFFC18") << 4
                                           << QStringList{"15/03/08  06:05", "-1.000"};
    QTest::newRow("largest positive") << hex("0F 03 08 0098967F") << 4
                                      << QStringList{"15/03/08  06:05", "9999.999"};
    // With all 31 bits set this would be -1 thousandth, but the pattern is reserved for a missing
    // value.
    QTest::newRow("no value") << hex("0F 03 08 7FFFFFFF") << 4 << QStringList{"15/03/08  06:05", "----"};
    QTest::newRow("no stamp") << hex("FF 03 08 000003E8") << 4 << QStringList{"----", "1.000"};
    QTest::newRow("l/min") << hex("0F 03 08 000003E8") << 3 << QStringList{"15/03/08  06:05", "60.000"};
    // 0x1F4 is 500 thousandths, and 0.5 l/s * 3.6 = 1.8 m3/h.
    QTest::newRow("m3/h") << hex("0F 03 08 000001F4") << 2 << QStringList{"15/03/08  06:05", "1.800"};
}

void tst_LunorStatistics::fiveMinuteFlows()
{
    QFETCH(QByteArray, record);
    QFETCH(int, flowUnit);
    QFETCH(QStringList, row);

    // The group of hours 6..8 of day 15; the record is hour 6, minute 5.
    QByteArray reply(FiveMinuteReplyBytes, '\xFF');
    // A record is 7 bytes long, so offset 7 is the second one of the first hour, 06:05. It holds
    // only a date and a flow; the time shown comes from its position in the group.
    reply.replace(7, 7, record);
    TLunorStatistics statistics;
    QVERIFY(DecodeFiveMinuteGroup(reply, 15, 6, statistics.Month(3)));
    TStatUnits units;
    units.Flow = flowUnit;
    const TStatTable table = StatisticsTable(statistics, TStatLevel::FiveMinutes, 15, 3, units, QLatin1Char('.'));
    QCOMPARE(table.Rows.size(), 288);
    // A day has 24 * 12 = 288 rows, and hour 6, minute 5 is row 73. Row 72, from the record left
    // at 0xFF, stays empty.
    QCOMPARE(table.Rows.at(6 * 12 + 1), row);
    QCOMPARE(table.Rows.at(6 * 12), (QStringList{"----", "----"}));
}

void tst_LunorStatistics::shortRepliesStoreNothing()
{
    TMonthData store;
    // A decoder checks its input before it stores anything, so a refused reply leaves the fresh
    // store with its missing values.
    QVERIFY(!DecodeMonthReply(hex(MarchReply).chopped(1), store));
    QCOMPARE(store.Summary.ForwardWhole, NoTotal);
    QVERIFY(!DecodeDayReply(QByteArray(LaterDaysReplyBytes - 1, '\0'), 17, store));
    // Here the length is right but the day is not: a page starts at day 1 or 17, and day 2 lies
    // inside the first.
    QVERIFY(!DecodeDayReply(QByteArray(FirstDaysReplyBytes, '\0'), 2, store));
    QCOMPARE(store.Days[16].Forward, NoTotal);
    QVERIFY(!DecodeHourReply(QByteArray(HourReplyBytes - 1, '\0'), 1, store));
    QVERIFY(!DecodeHourReply(QByteArray(HourReplyBytes, '\0'), 32, store));
    // A group covers three hours, so its first hour has to be a multiple of three; 4 is refused.
    // The store counts days from 0 and hours as they are, hence the indices [0][4] below.
    QVERIFY(!DecodeFiveMinuteGroup(QByteArray(FiveMinuteReplyBytes, '\0'), 1, 4, store));
    QCOMPARE(store.FiveMinutes[0][4][0].Flow, NoFlow);
}

void tst_LunorStatistics::levelsAskForTheirPages()
{
    TScriptedStatLink link;
    TLunorStatistics statistics;
    QList<int> progress;
    const auto record = [&progress](int percent) { progress << percent; };

    QVERIFY(statistics.Read(link, TStatLevel::Day, 1, 3, record));
    QCOMPARE(link.Requests, (QList<QList<int>>{{2, 3, 1, 0}, {2, 3, 17, 0}}));
    QCOMPARE(progress.last(), 100);
    QVERIFY(statistics.Loaded(TStatLevel::Day, 1, 3));
    // Loading is remembered by level and date: reading March does not mark April, and below, the
    // five minutes of day 20 mark neither day 21 nor the hours of day 20.
    QVERIFY(!statistics.Loaded(TStatLevel::Day, 1, 4));

    link.Requests.clear();
    QVERIFY(statistics.Read(link, TStatLevel::FiveMinutes, 20, 3, record));
    QCOMPARE(link.Requests.size(), 8);
    // Each request brings three hours, so the eight groups start at hours 0, 3, 6 and so on up to
    // 21.
    for (int group = 0; group < 8; ++group)
        QCOMPARE(link.Requests.at(group), (QList<int>{4, 3, 20, 3 * group}));
    QVERIFY(statistics.Loaded(TStatLevel::FiveMinutes, 20, 3));
    QVERIFY(!statistics.Loaded(TStatLevel::FiveMinutes, 21, 3));
    QVERIFY(!statistics.Loaded(TStatLevel::Hour, 20, 3));

    link.Requests.clear();
    QVERIFY(statistics.Read(link, TStatLevel::Month, 1, 1, record));
    QCOMPARE(link.Requests.size(), 12);
    QCOMPARE(link.Requests.at(11), (QList<int>{1, 12, 0, 0}));
    // The scripted reply carries month byte 3 for each request, so this 12 is the store's own
    // number and does not come from the record.
    QCOMPARE(statistics.Month(12).Month, uint8_t(12));
    QCOMPARE(progress.last(), 100);
}

void tst_LunorStatistics::levelsRestBetweenRequests_data()
{
    QTest::addColumn<TStatLevel>("level");
    QTest::addColumn<int>("rests"); // after each month record, between the day requests, after each group
    QTest::newRow("month") << TStatLevel::Month << 12;
    QTest::newRow("day") << TStatLevel::Day << 1;
    QTest::newRow("hour") << TStatLevel::Hour << 0;
    QTest::newRow("five minutes") << TStatLevel::FiveMinutes << 8;
}

// A converter or the meter may need the line turned round between the requests of a level.
void tst_LunorStatistics::levelsRestBetweenRequests()
{
    QFETCH(TStatLevel, level);
    QFETCH(int, rests);
    TScriptedStatLink link;
    TLunorStatistics statistics;
    QElapsedTimer read;
    read.start();
    QVERIFY(statistics.Read(link, level, 20, 3, {}));
    // The total time also covers a rest after the last request, which the gaps below cannot show:
    // 12 month requests have only 11 gaps but 12 rests.
    QVERIFY(read.elapsed() >= rests * RestBetweenRequestsMs);
    QCOMPARE(RestsOfLevel(level), rests);
    for (qsizetype i = 1; i < link.RequestedAtMs.size(); ++i)
        QVERIFY2(link.RequestedAtMs.at(i) - link.RequestedAtMs.at(i - 1) >= RestBetweenRequestsMs,
                 qPrintable(QStringLiteral("request %1").arg(i)));
}

void tst_LunorStatistics::failedLevelStaysUnloadedAndReadsAgain()
{
    TScriptedStatLink link;
    TLunorStatistics statistics;
    link.FailAt = 5; // month 6
    QVERIFY(!statistics.Read(link, TStatLevel::Month, 1, 1, {}));
    QVERIFY(!statistics.Loaded(TStatLevel::Month, 1, 1));
    // Reading stops at the request that failed; months 7 to 12 are not asked for.
    QCOMPARE(link.Requests.size(), 6);
    // The months read before the failure keep their values although the level as a whole does not
    // count as loaded.
    QCOMPARE(statistics.Month(5).Summary.ForwardWhole, 10u);
    QCOMPARE(statistics.Month(6).Summary.ForwardWhole, NoTotal);

    // Both have to be reset together, because FailAt counts from the start of the request list.
    link.FailAt = -1;
    link.Requests.clear();
    QVERIFY(statistics.Read(link, TStatLevel::Month, 1, 1, {}));
    QCOMPARE(link.Requests.size(), 12);
    QVERIFY(statistics.Loaded(TStatLevel::Month, 1, 1));

    // A loaded level read again and failing is no longer loaded.
    link.FailAt = 12;
    // The list still holds the 12 requests of the successful read, so index 12 is the very first
    // request of this one.
    QVERIFY(!statistics.Read(link, TStatLevel::Month, 1, 1, {}));
    QVERIFY(!statistics.Loaded(TStatLevel::Month, 1, 1));

    link.Requests.clear();
    link.FailAt = 0;
    QVERIFY(!statistics.Read(link, TStatLevel::Hour, 2, 3, {}));
    QVERIFY(!statistics.Loaded(TStatLevel::Hour, 2, 3));
}

void tst_LunorStatistics::csvQuotesCellsThatNeedIt()
{
    TStatTable table;
    table.Captions = {"Date", "Average Flow [l/s]"};
    table.Rows = {{"15/03/08  12:05", "1,500"}, {"----", ""}, {"15/03/08  12:15", "say \"hi\""}};
    // Captions are quoted throughout. A cell is quoted only if it is empty or holds a comma or a
    // quote, which is then doubled; blanks alone, as in the date and time, do not need it.
    QCOMPARE(StatisticsCsv(table), QByteArray("\"Date\",\"Average Flow [l/s]\"\r\n"
                                              "15/03/08  12:05,\"1,500\"\r\n"
                                              "----,\"\"\r\n"
                                              "15/03/08  12:15,\"say \"\"hi\"\"\"\r\n"));

    TLunorStatistics statistics;
    QVERIFY(DecodeMonthReply(hex(MarchReply), statistics.Month(3)));
    // A decimal comma collides with the separator of the file, so 10,002 comes out quoted while
    // the dashes and the 5 stay bare.
    const QByteArray csv =
        StatisticsCsv(StatisticsTable(statistics, TStatLevel::Month, 1, 1, {}, QLatin1Char(',')));
    const QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.size(), 14); // header, 12 months, and the empty rest after the last line end
    // The split is at the line feed only, so the carriage return remains at the end of each line.
    QCOMPARE(lines.at(0), QByteArray("\"Date\",\"Total + [m3]\",\"Total - [m3]\",\"Total [m3]\",\"Error [min]\"\r"));
    QCOMPARE(lines.at(3), QByteArray("03/2008,\"10,002\",----,\"10,002\",5\r"));
}

void tst_LunorStatistics::graphPoints()
{
    TLunorStatistics statistics;
    QVERIFY(DecodeMonthReply(hex(MarchReply), statistics.Month(3)));
    QList<TStatPoint> points = StatisticsGraph(statistics, TStatLevel::Month, 1, 1, {});
    QCOMPARE(points.size(), 12);
    // A present forward total labels the point with the record's month byte, else the month number.
    QCOMPARE(points.at(2).Label, QStringLiteral("3"));
    QCOMPARE(points.at(2).Forward, 10.002);
    // A graph has no dashes: the missing reverse total becomes 0 and the sum equals the forward
    // total.
    QCOMPARE(points.at(2).Reverse, 0.0);
    QCOMPARE(points.at(2).Total, 10.002);
    QCOMPARE(points.at(6).Label, QStringLiteral("7"));
    QCOMPARE(points.at(6).Total, 0.0);

    points = StatisticsGraph(statistics, TStatLevel::Hour, 4, 3, {});
    QCOMPARE(points.size(), 24);
    // Hour labels are written with a dot and five-minute labels with a colon. Point 13 is 12 + 1
    // steps of five minutes, hence 01:05.
    QCOMPARE(points.at(9).Label, QStringLiteral("09.00"));

    points = StatisticsGraph(statistics, TStatLevel::FiveMinutes, 4, 3, {});
    QCOMPARE(points.size(), 288);
    QCOMPARE(points.at(13).Label, QStringLiteral("01:05"));
    for (const TStatPoint &point : points)
        QCOMPARE(point.Flow, 0.0);
}

void tst_LunorStatistics::units()
{
    QCOMPARE(FlowUnitNames(), (QStringList{"UKG/min", "USG/min", "m3/h", "l/min", "l/s"}));
    QCOMPARE(VolumeUnitNames(), (QStringList{"UKG", "USG", "m3", "l"}));
    QCOMPARE(ConvertFlow(0, 2), 26.3963);
    // The top bit of the unit code is ignored: 3 + 128 still means l/min, and 1 l/s is 60 l/min.
    QCOMPARE(ConvertFlow(3 + 128, 1), 60.0);
    // A unit code outside the list gives 0 instead of an unconverted value; ConvertVolume does the
    // same for 4 and -1.
    QCOMPARE(ConvertFlow(5, 1), 0.0);
    QCOMPARE(ConvertVolume(0, 1), 219.969248);
    QCOMPARE(ConvertVolume(4, 1), 0.0);
    QCOMPARE(ConvertVolume(-1, 1), 0.0);
}

void tst_LunorStatistics::names()
{
    // Parts of the date that the level does not use are set to 01: a month statistic drops both
    // day and month, a day statistic only the day. The year is written as 00.
    QCOMPARE(StatisticsTitleName(TStatLevel::Month, 17, 5), QStringLiteral("Month Statistic 01.01.00"));
    QCOMPARE(StatisticsTitleName(TStatLevel::Day, 17, 5), QStringLiteral("Day Statistic 01.05.00"));
    QCOMPARE(StatisticsTitleName(TStatLevel::Hour, 17, 5), QStringLiteral("Hour Statistic 17.05.00"));
    QCOMPARE(StatisticsTitleName(TStatLevel::FiveMinutes, 7, 11), QStringLiteral("FiveMin Statistic 07.11.00"));
    // The caption for the screen leaves the date out at month level, where the title name still
    // carries a placeholder.
    QCOMPARE(StatisticsCaption(TStatLevel::Month, 17, 5), QStringLiteral("Month Statistic"));
    QCOMPARE(StatisticsCaption(TStatLevel::Day, 17, 5), QStringLiteral("Day Statistic, 01/05"));
    QCOMPARE(StatisticsCaption(TStatLevel::Hour, 17, 5), QStringLiteral("Hour Statistic, 17/05"));
    QCOMPARE(StatisticsCaption(TStatLevel::FiveMinutes, 7, 11), QStringLiteral("Five Mins Statistic, 07/11"));
}

QTEST_GUILESS_MAIN(tst_LunorStatistics)
#include "tst_LunorStatistics.moc"
