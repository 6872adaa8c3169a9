/*
 * Checks the CSV record of live polls at two levels: the text of one line, made from a time and a
 * poll alone, and the file a record opens, appends to and closes. One sample poll serves both, so
 * the file test only has to count lines and look at how they start. The last test covers opens
 * that fail, on the path or on the first write.
 */
#include "operations/OnlineRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_OnlineRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    void fileTakesHeaderAndLines();
    void unwritableFile();
};

namespace {
const QString Header = QStringLiteral("Time,Flow [m3/h],Total [m3],Total + [m3],Total - [m3],Aux + [m3],"
                                      "Temperature [\u00B0C],External temperature [\u00B0C],Pressure [bar],"
                                      "Error word");

OnlineValues::TPoll varnexPoll()
{
    OnlineValues::TPoll poll;
    poll.Temperatures = true;
    poll.OnlineRead = true;
    // The top bit of the error word is set on purpose: the line has to show it unsigned, as
    // 2147483649 and not -2147483647.
    poll.Online = {12.3456, 1232.222, 1234.567, 1234.5671, 2.345, 21.54, int32_t(0x80000001u)};
    poll.SensorsRead = true;
    poll.Sensors = {-3.26, 1.013};
    return poll;
}
} // namespace

Q_DECLARE_METATYPE(OnlineValues::TPoll)

void tst_OnlineRecord::lines_data()
{
    QTest::addColumn<OnlineValues::TPoll>("poll");
    QTest::addColumn<QString>("line");
    QTest::newRow("Varnex")
        << varnexPoll()
        << "2024-03-07T12:34:56.789,12.346,1232.222,1234.567,2.345,1234.567,21.5,-3.3,1.013,"
           "2147483649";
    OnlineValues::TPoll noSensors = varnexPoll();
    // Unread sensors leave their two columns empty but keep the commas, so the error word stays in
    // the tenth column.
    noSensors.SensorsRead = false;
    QTest::newRow("sensors unread")
        << noSensors
        << "2024-03-07T12:34:56.789,12.346,1232.222,1234.567,2.345,1234.567,21.5,,,"
           "2147483649";
    OnlineValues::TPoll korvel;
    korvel.OnlineRead = true;
    // The third value, 12, lands under "Aux +" and the fourth, 0, under "Total +". The Varnex poll
    // cannot show this order, as its 1234.567 and 1234.5671 print alike.
    korvel.Online = {-0.5, 10, 12, 0, 2, 0, 0x8001};
    QTest::newRow("Korvel") << korvel << "2024-03-07T12:34:56.789,-0.500,10.000,0.000,2.000,12.000,,,,32769";
}

void tst_OnlineRecord::lines()
{
    QFETCH(OnlineValues::TPoll, poll);
    const QDateTime time(QDate(2024, 3, 7), QTime(12, 34, 56, 789));
    QTEST(TOnlineRecord::Line(time, poll), "line");
}

void tst_OnlineRecord::fileTakesHeaderAndLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.csv"));
    TOnlineRecord record;
    QVERIFY(record.Open(path));
    QVERIFY(record.IsOpen());
    const QDateTime time(QDate(2024, 3, 7), QTime(12, 34, 56, 789));
    QVERIFY(record.Append(time, varnexPoll()));
    // Each line is in the file before the next poll.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three parts for two lines: the header, the values and the empty string after the final
    // newline.
    QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).size(), 3);
    QVERIFY(record.Append(time.addSecs(3), varnexPoll()));
    record.Close();
    QVERIFY(!record.IsOpen());
    file.seek(0);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), Header);
    QVERIFY(lines.at(2).startsWith(QLatin1String("2024-03-07T12:34:59.789,12.346,")));
    QCOMPARE(lines.at(3), QString());

    // Opening again starts the file afresh.
    QVERIFY(record.Open(path));
    record.Close();
    // The handle opened earlier still sees the new content, so the path is truncated in place, not
    // replaced by another file.
    file.seek(0);
    QCOMPARE(QString::fromUtf8(file.readAll()), Header + QLatin1Char('\n'));
}

void tst_OnlineRecord::unwritableFile()
{
    TOnlineRecord record;
    QVERIFY(!record.Open(QStringLiteral("/nonexistent-folder/live.csv")));
    QVERIFY(!record.IsOpen());
    QVERIFY(!record.ErrorText().isEmpty());
    // A device that takes nothing: the header already fails.
    QVERIFY(!record.Open(QStringLiteral("/dev/full")));
    QVERIFY(!record.IsOpen());
    QVERIFY(!record.ErrorText().isEmpty());
}

QTEST_MAIN(tst_OnlineRecord)
#include "tst_OnlineRecord.moc"
