/*
 * Checks how calibration data turns into INI text and back, byte for byte where it is written and
 * case by case where it is read. Each test fills a TData or a byte array in memory, calls Write()
 * or Parse(), and compares the result; no file on disk is touched. The table-driven tests split
 * the input into text that is accepted, with absent keys reported in Missing, and text that is
 * refused with an error and its place. The default layout carries the zero constant, while
 * TLayout::Diameter leaves it out on writing and ignores it on reading.
 */
#include "operations/CalibrationFile.h"

#include <QTest>

using namespace CalibrationFile;

// Lets TError be a column type of the test table, so that refused_data() can store it and
// refused() can fetch it.
Q_DECLARE_METATYPE(CalibrationFile::TError)

class tst_CalibrationFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writtenText();
    // Qt Test pairs the slots by name: parse_data() fills the table, then parse() runs once for
    // each row. Renaming one without the other breaks the pair.
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void roundTrip();
    void diameterLayout();
};

// Fixes the exact bytes: CRLF line ends, the key order, a decimal point whatever the locale, and
// no padding of whole numbers, so 25 stays "25" and not "25.0".
void tst_CalibrationFile::writtenText()
{
    TData data;
    data.Points = {5.4, 12.5, 25};
    data.Measured = {10342, 51655, -7};
    data.ZeroConstant = 32791;
    QCOMPARE(Write(data), QByteArray("[CALIBRATION]\r\n"
                                     "CalibrationPoint1=5.4\r\n"
                                     "CalibrationPoint2=12.5\r\n"
                                     "CalibrationPoint3=25\r\n"
                                     "MeasuredPoint1=10342\r\n"
                                     "MeasuredPoint2=51655\r\n"
                                     "MeasuredPoint3=-7\r\n"
                                     "ZeroFlowConst=32791\r\n"));
}

void tst_CalibrationFile::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<QList<int>>("numbers"); // measured 1..3, zero constant
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("decimal point")
        << QByteArray(
               "[CALIBRATION]\r\nCalibrationPoint1=2.5\r\nCalibrationPoint2=12.5\r\nCalibrationPoint3=25\r\n"
               "MeasuredPoint1=10342\r\nMeasuredPoint2=51655\r\nMeasuredPoint3=103280\r\nZeroFlowConst="
               "32791\r\n")
        << QList<double>{2.5, 12.5, 25} << QList<int>{10342, 51655, 103280, 32791} << QStringList();
    // A comma counts as the decimal sign, so "2,5" gives 2.5, and an exponent is allowed, so "1e2"
    // gives 100.
    QTest::newRow("decimal comma, LF lines")
        << QByteArray("[CALIBRATION]\nCalibrationPoint1=2,5\nCalibrationPoint2=0,125\nCalibrationPoint3=1e2\n"
                      "MeasuredPoint1=1\nMeasuredPoint2=2\nMeasuredPoint3=3\nZeroFlowConst=4\n")
        << QList<double>{2.5, 0.125, 100} << QList<int>{1, 2, 3, 4} << QStringList();
    // An absent key is no error: its value is 0 and its name goes into Missing, in the order in
    // which Write() puts the keys.
    QTest::newRow("missing keys read 0")
        << QByteArray("[CALIBRATION]\r\nCalibrationPoint2=7.25\r\nMeasuredPoint3=99\r\n")
        << QList<double>{0, 7.25, 0} << QList<int>{0, 0, 99, 0}
        << QStringList{"CalibrationPoint1", "CalibrationPoint3", "MeasuredPoint1", "MeasuredPoint2",
                       "ZeroFlowConst"};
    QTest::newRow("empty section") << QByteArray("[CALIBRATION]\r\n") << QList<double>{0, 0, 0}
                                   << QList<int>{0, 0, 0, 0}
                                   << QStringList{"CalibrationPoint1", "CalibrationPoint2",
                                                  "CalibrationPoint3", "MeasuredPoint1",
                                                  "MeasuredPoint2",    "MeasuredPoint3",
                                                  "ZeroFlowConst"};
    // The 5 under [Other] must not count, and of the two MeasuredPoint1 lines the first one wins,
    // hence 8 and not 9. ZeroFlowConst stands under [After], so it is reported as missing.
    QTest::newRow("names in any case, blanks, comments, other sections")
        << QByteArray("; saved by hand\r\n[Other]\r\nMeasuredPoint1=5\r\n[ calibration ]\r\n"
                      "  calibrationpoint1 = 1.5 "
                      "\r\nMEASUREDPOINT1=8\r\nMeasuredPoint1=9\r\n\r\n[After]\r\nZeroFlowConst=6\r\n")
        << QList<double>{1.5, 0, 0} << QList<int>{8, 0, 0, 0}
        << QStringList{"CalibrationPoint2", "CalibrationPoint3", "MeasuredPoint2", "MeasuredPoint3",
                       "ZeroFlowConst"};
}

void tst_CalibrationFile::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<double>, points);
    QFETCH(QList<int>, numbers);
    const TParsed parsed = Parse(file);
    QCOMPARE(parsed.Error, TError::None);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<double>{parsed.Data.Points.begin(), parsed.Data.Points.end()}), points);
    QCOMPARE((QList<int>{parsed.Data.Measured[0], parsed.Data.Measured[1], parsed.Data.Measured[2],
                         parsed.Data.ZeroConstant}),
             numbers);
    QTEST(parsed.Missing, "missing");
}

// A refusal comes in two forms. NotIni leaves Key and Value empty and gives a line only where one
// can be blamed; BadValue names the key and its text as found, and leaves Line at 0.
void tst_CalibrationFile::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TError>("error");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain text") << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=1\r\nthis is a letter\r\n")
                                << TError::NotIni << 3 << QString() << QString();
    QTest::newRow("no calibration section")
        << QByteArray("[BACKUP]\r\nSavePath=/tmp/\r\n") << TError::NotIni << 0 << QString() << QString();
    QTest::newRow("empty file") << QByteArray() << TError::NotIni << 0 << QString() << QString();
    // The length is given because the text holds a zero byte: 15 characters of header plus 3 bytes
    // make 18. Without it the array would end at the header and parse like the "empty section"
    // row.
    QTest::newRow("binary") << QByteArray("[CALIBRATION]\r\n\x00\x01\x02", 18) << TError::NotIni << 0
                            << QString() << QString();
    // Semicolons start a comment, so the form alone would pass; it is the size of 15 + 70000 =
    // 70015 bytes that is refused.
    QTest::newRow("far too large") << ("[CALIBRATION]\r\n" + QByteArray(70000, ';')) << TError::NotIni << 0
                                   << QString() << QString();
    QTest::newRow("point no number") << QByteArray("[CALIBRATION]\r\nCalibrationPoint2=abc\r\n")
                                     << TError::BadValue << 0 << "CalibrationPoint2"
                                     << "abc";
    // A key that is there but empty is refused, unlike an absent key, which reads 0.
    QTest::newRow("point emptied") << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=\r\n")
                                   << TError::BadValue << 0 << "CalibrationPoint1"
                                   << "";
    // Taken in thousandths, 2147484 is 2147484000 and exceeds the signed 32-bit maximum of
    // 2147483647. The largest point that fits, 2147483.647, is accepted in roundTrip().
    QTest::newRow("point beyond the register") << QByteArray("[CALIBRATION]\r\nCalibrationPoint3=2147484\r\n")
                                               << TError::BadValue << 0 << "CalibrationPoint3"
                                               << "2147484";
    QTest::newRow("point not finite") << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=inf\r\n")
                                      << TError::BadValue << 0 << "CalibrationPoint1"
                                      << "inf";
    QTest::newRow("thousands and decimals") << QByteArray("[CALIBRATION]\r\nCalibrationPoint1=1.234,5\r\n")
                                            << TError::BadValue << 0 << "CalibrationPoint1"
                                            << "1.234,5";
    QTest::newRow("measured with decimals")
        << QByteArray("[CALIBRATION]\r\nMeasuredPoint2=1.5\r\n") << TError::BadValue << 0 << "MeasuredPoint2"
        << "1.5";
    // 4294967296 is 2 to the power of 32; cut down to 32 bits it would silently turn into 0.
    QTest::newRow("zero beyond 32 bits") << QByteArray("[CALIBRATION]\r\nZeroFlowConst=4294967296\r\n")
                                         << TError::BadValue << 0 << "ZeroFlowConst"
                                         << "4294967296";
}

void tst_CalibrationFile::refused()
{
    QFETCH(QByteArray, file);
    const TParsed parsed = Parse(file);
    QTEST(parsed.Error, "error");
    QTEST(parsed.Line, "line");
    QTEST(parsed.Key, "key");
    QTEST(parsed.Value, "value");
}

// Uses the edges of the ranges, so a loss of digits or a narrower integer on either way shows up.
void tst_CalibrationFile::roundTrip()
{
    TData data;
    data.Points = {0.001, 1234.567, 2147483.647};
    // The lowest 32-bit value is written as a difference because 2147483648 does not fit in an
    // int.
    data.Measured = {0, 2147483647, -2147483647 - 1};
    data.ZeroConstant = 65535;
    const TParsed parsed = Parse(Write(data));
    QCOMPARE(parsed.Error, TError::None);
    QCOMPARE(parsed.Data.Points, data.Points);
    QCOMPARE(parsed.Data.Measured, data.Measured);
    QCOMPARE(parsed.Data.ZeroConstant, data.ZeroConstant);
}

// Lunor's files: no zero-flow constant, the DN under [INFO] on one line; reading takes neither.
void tst_CalibrationFile::diameterLayout()
{
    TData data;
    data.Points = {1, 0.076, 27.778};
    data.Measured = {10342, 51655, -7};
    data.ZeroConstant = 32791;
    // Only "50" may reach the file: the leading blank goes, and the text ends at the line break,
    // so the rest cannot become a ZeroFlowConst line of its own.
    data.Diameter = QStringLiteral(" 50\r\nZeroFlowConst=1");
    const QByteArray written = Write(data, TLayout::Diameter);
    QCOMPARE(written, QByteArray("[CALIBRATION]\r\n"
                                 "CalibrationPoint1=1\r\n"
                                 "CalibrationPoint2=0.076\r\n"
                                 "CalibrationPoint3=27.778\r\n"
                                 "MeasuredPoint1=10342\r\n"
                                 "MeasuredPoint2=51655\r\n"
                                 "MeasuredPoint3=-7\r\n"
                                 "[INFO]\r\n"
                                 "DIAMETER=50\r\n"));
    // "abc" would be a BadValue in the default layout; here the line is skipped and the constant
    // stays 0. MeasuredPoint2=8 shows that the other keys are still read.
    const TParsed parsed =
        Parse(QByteArray("[CALIBRATION]\r\nCalibrationPoint1=2.5\r\nMeasuredPoint2=8\r\nZeroFlowConst=abc\r\n"
                         "[INFO]\r\nDIAMETER=125\r\n"),
              TLayout::Diameter);
    QCOMPARE(parsed.Error, TError::None);
    QCOMPARE(parsed.Data.Points, (std::array<double, 3>{2.5, 0, 0}));
    QCOMPARE(parsed.Data.Measured, (std::array<int32_t, 3>{0, 8, 0}));
    QCOMPARE(parsed.Data.ZeroConstant, 0);
    QVERIFY(parsed.Data.Diameter.isEmpty());
    // The register meters' layout still refuses the constant.
    QCOMPARE(Parse(QByteArray("[CALIBRATION]\r\nZeroFlowConst=abc\r\n")).Error, TError::BadValue);
}

QTEST_GUILESS_MAIN(tst_CalibrationFile)
#include "tst_CalibrationFile.moc"
