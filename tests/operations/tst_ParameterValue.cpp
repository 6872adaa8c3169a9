/*
 * Checks both directions between a register's raw integer and the text a person sees or types,
 * using parameter nodes built by hand. ValueText turns a raw number into shown text; Parse turns
 * typed text into a raw number or a refusal with its reason. Small builders make the nodes, the
 * data tables pair a node and an input with the expected result, and each test body runs once per
 * row, with no meter or link.
 */
#include "model/NodeClass.h"
#include "operations/ParameterValue.h"

#include <QTest>

// The tables carry a TNode through QVariant, so Qt's metatype system has to know the type.
Q_DECLARE_METATYPE(TNode)

using namespace ParameterValue;

namespace {

// The flow range of the Varnex structure: 5 digits, 3 decimals, 0.001 .. 99999.999 m3/h.
TNode flowRange()
{
    TNode node;
    node.Kind = nkEdit;
    node.IntDigits1 = 5;
    node.Decimals1 = 3;
    // With three decimals the raw number counts thousandths, so these limits are 1 and 99999999 on
    // the wire, and a typed 0 falls below the range.
    node.Min1 = 0.001;
    node.Max1 = 99999.999;
    node.Unit1 = 3;
    return node;
}

// The first text is the caption and the options follow it: raw 0 is m3/h, raw 1 is l/s, and raw 2
// is the option left without a text.
TNode selection()
{
    TNode node;
    node.Kind = nkISel;
    node.Texts = {TNodeText{{QStringLiteral("Unit")}}, TNodeText{{QStringLiteral("m3/h")}},
                  TNodeText{{QStringLiteral("l/s")}}, TNodeText{}};
    return node;
}

// Calibration points 1,2 of the Varnex structure: a pair of flows in m3/h, then their measured values.
TNode calibrationPoints()
{
    // The first pair keeps the flow format; the second has its own digits, decimals and limits, so
    // raw 10342 shows as 10342 there and not as 10.342.
    TNode node = flowRange();
    node.Kind = nk4Win;
    node.IntDigits2 = 6;
    node.Decimals2 = 0;
    node.Min2 = 0;
    node.Max2 = 999999;
    return node;
}

// The digit count is the padded width of a binary value: 5 in 8 digits gives 00000101.
TNode ofKind(int kind, int intDigits = 0)
{
    TNode node;
    node.Kind = kind;
    node.IntDigits1 = intDigits;
    return node;
}

} // namespace

class tst_ParameterValue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownText_data();
    void shownText();
    void typedValue_data();
    void typedValue();
};

void tst_ParameterValue::shownText_data()
{
    QTest::addColumn<TNode>("node");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("three decimals") << flowRange() << 1 << 25000 << QStringLiteral("25.000");
    QTest::newRow("below one") << flowRange() << 1 << 7 << QStringLiteral("0.007");
    QTest::newRow("negative") << flowRange() << 1 << -1500 << QStringLiteral("-1.500");
    QTest::newRow("largest register, nothing rounded")
        << flowRange() << 1 << 2147483647 << QStringLiteral("2147483.647");
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int.
    QTest::newRow("smallest register")
        << flowRange() << 1 << int(-2147483647 - 1) << QStringLiteral("-2147483.648");
    QTest::newRow("option") << selection() << 1 << 1 << QStringLiteral("l/s");
    QTest::newRow("empty option list") << selection() << 1 << 2 << QStringLiteral("unknown");
    QTest::newRow("value without option") << selection() << 1 << 7 << QStringLiteral("unknown (7)");
    QTest::newRow("hexadecimal") << ofKind(nkIHex, 4) << 1 << 0xBEEF << QStringLiteral("BEEF");
    QTest::newRow("binary") << ofKind(nkIBin, 8) << 1 << 5 << QStringLiteral("00000101");
    QTest::newRow("four values: the first pair's second")
        << calibrationPoints() << 2 << 12500 << QStringLiteral("12.500");
    QTest::newRow("four values: the second pair")
        << calibrationPoints() << 3 << 10342 << QStringLiteral("10342");
}

void tst_ParameterValue::shownText()
{
    QFETCH(TNode, node);
    QFETCH(int, value);
    QFETCH(int, raw);
    QTEST(ValueText(node, value, raw), "text");
}

void tst_ParameterValue::typedValue_data()
{
    QTest::addColumn<TNode>("node");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("wire"); // -1: refused
    QTest::addColumn<QString>("refusal");
    const TNode range = flowRange();
    QTest::newRow("decimals") << range << "12.5" << false << 12500 << "";
    QTest::newRow("comma") << range << "12,5" << false << 12500 << "";
    QTest::newRow("whole") << range << "7" << false << 7000 << "";
    // Digits are counted on the number, not on the typed characters: these seven places before the
    // point count as two, within the five allowed.
    QTest::newRow("leading zeros are no digits") << range << "0000012.345" << false << 12345 << "";
    QTest::newRow("nor are trailing ones") << range << "12.34500" << false << 12345 << "";
    QTest::newRow("no whole digits") << range << ".5" << false << 500 << "";
    QTest::newRow("a point alone") << range << "." << false << -1 << "not a number";
    QTest::newRow("largest") << range << "99999.999" << false << 99999999 << "";
    QTest::newRow("smallest") << range << "0.001" << false << 1 << "";
    QTest::newRow("too many decimals, not rounded") << range << "1.2345" << false << -1 << "too many digits";
    QTest::newRow("too many whole digits") << range << "123456" << false << -1 << "too many digits";
    QTest::newRow("below the limit") << range << "0" << false << -1 << "out of the limits";
    QTest::newRow("negative below the limit") << range << "-1" << false << -1 << "out of the limits";
    QTest::newRow("exponent") << range << "1e3" << false << -1 << "not a number";
    QTest::newRow("empty") << range << "" << false << -1 << "not a number";
    QTest::newRow("raw") << range << "12500" << true << 12500 << "";
    // Raw input skips the scaling but not the limits: 100000000 stands for 100000.000, just above
    // 99999.999.
    QTest::newRow("raw above the limit") << range << "100000000" << true << -1 << "out of the limits";
    QTest::newRow("raw with a point") << range << "12.5" << true << -1 << "not a whole number";
    // A number too large for the register must be refused, not wrapped into some value within the
    // limits.
    QTest::newRow("raw beyond 32 bits") << range << "99999999999" << true << -1 << "out of the limits";
    // Captions match whatever their case; a number is taken as the option's position, counted from
    // 0.
    QTest::newRow("option by caption") << selection() << "L/S" << false << 1 << "";
    QTest::newRow("option by position") << selection() << "0" << false << 0 << "";
    QTest::newRow("no such option") << selection() << "l/min" << false << -1 << "not one of";
    QTest::newRow("position out of the list") << selection() << "3" << false << -1 << "not one of";
    QTest::newRow("command") << ofKind(nkBool) << "1" << false << 1 << "";
    QTest::newRow("command with another value") << ofKind(nkBool) << "0" << false << -1 << "a command";
    QTest::newRow("password") << ofKind(nkPasw) << "1111" << false << -1 << "a password";
    QTest::newRow("display") << ofKind(nkInfo) << "1" << false << -1 << "read-only";
    QTest::newRow("folder") << ofKind(nkMenu) << "1" << false << -1 << "a folder";
}

void tst_ParameterValue::typedValue()
{
    QFETCH(TNode, node);
    QFETCH(QString, typed);
    QFETCH(bool, raw);
    QFETCH(int, wire);
    QFETCH(QString, refusal);
    const TParsed parsed = Parse(node, typed, raw);
    // Since a negative wire value marks a refusal, no row can expect a negative raw number.
    if (wire < 0) {
        QVERIFY(!parsed.Raw);
        // Only the start of the refusal is compared, so the rest of its wording may change freely.
        QVERIFY2(parsed.Refusal.startsWith(refusal), qPrintable(parsed.Refusal));
    } else {
        // Comparing the optionals makes an unexpected refusal a plain mismatch instead of a read
        // of an empty value.
        QCOMPARE(parsed.Raw, std::optional<int32_t>(wire));
    }
}

QTEST_GUILESS_MAIN(tst_ParameterValue)
#include "tst_ParameterValue.moc"
