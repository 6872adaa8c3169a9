// The Lunor real-time view's texts: the second line's kinds in their round and the lines shown for
// a record, against texts written out by hand.

#include "operations/LunorOnline.h"

#include <QTest>

class tst_LunorOnline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindsGoRound_data();
    void kindsGoRound();
    void lines_data();
    void lines();
};

// The caption belongs to the kind after the step, not before it. Kinds run from 1 to 5: a step on
// from 5 gives 1 and a step back from 1 gives 5, so a plain remainder by 5 would not do, as it can
// yield 0.
void tst_LunorOnline::kindsGoRound_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("stepped");
    QTest::addColumn<QString>("caption");
    QTest::newRow("1 next") << 1 << 1 << 2 << "Aux:";
    QTest::newRow("2 next") << 2 << 1 << 3 << "Flow+:";
    QTest::newRow("3 next") << 3 << 1 << 4 << "Flow-:";
    QTest::newRow("4 next") << 4 << 1 << 5 << "Temp:";
    QTest::newRow("5 next wraps") << 5 << 1 << 1 << "Total:";
    QTest::newRow("1 previous wraps") << 1 << -1 << 5 << "Temp:";
    QTest::newRow("3 previous") << 3 << -1 << 2 << "Aux:";
}

void tst_LunorOnline::kindsGoRound()
{
    QFETCH(int, kind);
    QFETCH(int, delta);
    QFETCH(int, stepped);
    QFETCH(QString, caption);
    QCOMPARE(LunorOnline::Stepped(kind, delta), stepped);
    QCOMPARE(LunorOnline::KindCaption(stepped), caption);
}

// The numbers come in scaled: the flow in thousandths of its unit, the temperature in tenths of a
// degree, and the total to be divided by ten to the power of totalDecimals.
void tst_LunorOnline::lines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("flowUnit");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("totalDecimals");
    QTest::addColumn<int>("totalUnit");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("temperatureUnit");
    QTest::addColumn<QStringList>("shown"); // flow, caption, second line, temperature
    // 1587200 / 1000 = 1587.200, with the trailing zeros kept.
    QTest::newRow("total in m3") << 1 << 6531 << 4 << 1587200.0 << 3 << 2 << 215 << 0
                                 << QStringList{"6.531 l/s", "Total:", "1587.200 m3", "21.5 \u00b0C"};
    // Without decimals the total loses its point too, while the flow keeps three digits whatever
    // its unit is.
    QTest::newRow("no decimals, litres") << 2 << -1250 << 2 << 120300.0 << 0 << 3 << -35 << 1
                                         << QStringList{"-1.250 m3/h", "Aux:", "120300 l", "-3.5 \u00b0F"};
    QTest::newRow("US gallons") << 4 << 0 << 1 << 14300.0 << 2 << 1 << 0 << 0
                                << QStringList{"0.000 USG/min", "Flow-:", "143.00 USG", "0.0 \u00b0C"};
    // Kind 5 puts the temperature on the second line as well, so the total of 99 must not appear
    // in any of the four texts.
    QTest::newRow("temperature line") << 5 << 6531 << 0 << 99.0 << 3 << 0 << 215 << 1
                                      << QStringList{"6.531 UKG/min", "Temp:", "21.5 \u00b0F", "21.5 \u00b0F"};
}

void tst_LunorOnline::lines()
{
    QFETCH(int, kind);
    QFETCH(int, flow);
    QFETCH(int, flowUnit);
    QFETCH(double, total);
    QFETCH(int, totalDecimals);
    QFETCH(int, totalUnit);
    QFETCH(int, temperature);
    QFETCH(int, temperatureUnit);
    QFETCH(QStringList, shown);
    // The columns are int and the units and decimals are narrowed to uint8_t below, so rows must
    // keep those within 0..255.
    TLunorOnlineValues values;
    values.Flow = flow;
    values.FlowUnit = uint8_t(flowUnit);
    values.Total = total;
    values.TotalDecimals = uint8_t(totalDecimals);
    values.TotalUnit = uint8_t(totalUnit);
    values.Temperature = temperature;
    values.TemperatureUnit = uint8_t(temperatureUnit);
    const LunorOnline::TLines lines = LunorOnline::Lines(values, kind);
    QCOMPARE((QStringList{lines.Flow, lines.Caption, lines.Second, lines.Temperature}), shown);
}

QTEST_GUILESS_MAIN(tst_LunorOnline)
#include "tst_LunorOnline.moc"
