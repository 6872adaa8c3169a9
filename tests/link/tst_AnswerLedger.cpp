#include "link/AnswerLedger.h"

#include <QTest>

using ModbusFrame::TRequest;

// How answers on a line of RTU frames are matched to the frames sent by their order. The frames were
// laid out by hand, their CRCs computed in Python.
class tst_AnswerLedger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matching_data();
    void matching();
    void answerInPieces();
    void needsMoreTimeKeepsTheFrameDue();
    void confusable_data();
    void confusable();
    void settledAfterQuiet();
};

namespace {
TRequest read(uint16_t offset, uint16_t quantity = 2, uint8_t slave = 17)
{
    return TRequest{slave, 3, offset, quantity, 2, {}};
}

TRequest write(uint16_t offset, const QByteArray &data = QByteArray::fromHex("00010000"))
{
    return TRequest{17, 16, offset, uint16_t(data.size() / 2), 2, data};
}

// Two registers read from slave 17, holding 0x00004241, 0x006f0000 and 0x00de0000.
const QByteArray Read4241 = QByteArray::fromHex("110304000042411b62");
const QByteArray Read6f = QByteArray::fromHex("110304006f0000dbef");
const QByteArray ReadDe = QByteArray::fromHex("11030400de00008bc8");
// One register, 0x1234.
const QByteArray ReadOne = QByteArray::fromHex("110302123474f0");
// The echo of a write of two registers at 10.
const QByteArray Write10 = QByteArray::fromHex("1110000a0002635a");
const QByteArray Exception2 = QByteArray::fromHex("118302c134");
const QByteArray Exception5 = QByteArray::fromHex("11830580f6");
const QByteArray OtherSlave = QByteArray::fromHex("12030400de0000b8c8");
// A byte count no request asks for.
const QByteArray BadCount = QByteArray::fromHex("1103fe00de000053dc");

// A transaction: the requests it sends (copies each) in its attempts.
struct TStep
{
    QList<TRequest> Sent;
    int Copies = 1;
};
} // namespace

Q_DECLARE_METATYPE(TStep)
Q_DECLARE_METATYPE(TRequest)

void tst_AnswerLedger::matching_data()
{
    // Earlier transactions, then the current one; what comes on the line while the current one waits.
    QTest::addColumn<QList<TStep>>("earlier");
    QTest::addColumn<TStep>("current");
    QTest::addColumn<QByteArray>("line");
    // The payload of the current transaction's own good answer, or empty for none.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("due");

    QTest::newRow("its own answer") << QList<TStep>{} << TStep{{read(2)}} << Read4241
                                    << QByteArray::fromHex("00004241") << 1 << 0 << 0;
    // The answer of the read that gave up comes first: it is that read's, whatever it holds.
    QTest::newRow("late answer of an earlier read of the same size")
        << QList<TStep>{{{read(2)}}} << TStep{{read(10)}} << Read4241 << QByteArray() << 1 << 0 << 1;
    QTest::newRow("late answer, then its own")
        << QList<TStep>{{{read(2)}}} << TStep{{read(10)}} << Read4241 + Read6f
        << QByteArray::fromHex("006f0000") << 2 << 0 << 0;
    QTest::newRow("the copies of an earlier read, then its own")
        << QList<TStep>{{{read(2)}, 3}} << TStep{{read(10)}} << Read4241 + Read4241 + Read4241 + ReadDe
        << QByteArray::fromHex("00de0000") << 4 << 0 << 0;
    // Two of three copies were lost: the answer goes to the oldest copy, and the request tries again.
    QTest::newRow("copies lost: the answer goes to the older frame")
        << QList<TStep>{{{read(2)}, 3}} << TStep{{read(10)}} << ReadDe << QByteArray() << 1 << 0 << 3;
    // An answer of another shape shows the frames before it were never answered.
    QTest::newRow("a lost read is written off by the write's echo")
        << QList<TStep>{{{read(2)}}} << TStep{{write(10)}} << Write10 << QByteArray::fromHex("0002") << 1 << 0
        << 0;
    QTest::newRow("late answer of another size is dropped")
        << QList<TStep>{{{read(2, 1)}}} << TStep{{read(10)}} << ReadOne + Read6f
        << QByteArray::fromHex("006f0000") << 2 << 0 << 0;
    QTest::newRow("its copies: the first answer counts")
        << QList<TStep>{} << TStep{{read(2)}, 2} << Read4241 + ReadDe << QByteArray::fromHex("00004241") << 2
        << 0 << 0;
    QTest::newRow("exception of its own")
        << QList<TStep>{} << TStep{{read(2)}} << Exception2 << QByteArray() << 1 << 0 << 0;
    QTest::newRow("exception goes to the older frame")
        << QList<TStep>{{{read(2)}}} << TStep{{read(10)}} << Exception2 << QByteArray() << 1 << 0 << 1;
    QTest::newRow("another slave's answer frames nothing")
        << QList<TStep>{} << TStep{{read(2)}} << OtherSlave << QByteArray() << 0 << int(OtherSlave.size())
        << 1;
    // A damaged answer is an answer: its frame is not left due for a later answer to be taken for it.
    QTest::newRow("damaged answer") << QList<TStep>{} << TStep{{read(2)}} << Read4241.left(8) + char(0x63)
                                    << QByteArray() << 1 << 0 << 0;
    QTest::newRow("damaged answer, then the good one of another copy")
        << QList<TStep>{} << TStep{{read(2)}, 2} << Read4241.left(8) + char(0x63) + Read6f
        << QByteArray::fromHex("006f0000") << 2 << 0 << 0;
    // Any answer to the same read is as good, when no write went out since.
    QTest::newRow("an earlier attempt's answer to the same read")
        << QList<TStep>{{{read(2)}, 2}} << TStep{{read(2)}} << Read6f << QByteArray::fromHex("006f0000") << 1
        << 0 << 2;
    QTest::newRow("byte count nobody asked for")
        << QList<TStep>{} << TStep{{read(2)}} << BadCount << QByteArray() << 0 << int(BadCount.size()) << 1;
    QTest::newRow("unframeable bytes")
        << QList<TStep>{} << TStep{{read(2)}} << QByteArray::fromHex("11ff00") << QByteArray() << 0 << 3 << 1;
    QTest::newRow("a whole answer to nothing due")
        << QList<TStep>{} << TStep{{read(2, 1)}} << Write10 << QByteArray() << 0 << int(Write10.size()) << 1;
    QTest::newRow("a write's echo of another register")
        << QList<TStep>{} << TStep{{write(12)}} << Write10 << QByteArray() << 0 << int(Write10.size()) << 1;
}

void tst_AnswerLedger::matching()
{
    QFETCH(QList<TStep>, earlier);
    QFETCH(TStep, current);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, payload);
    TAnswerLedger ledger;
    for (const TStep &step : earlier) {
        ledger.Begin();
        for (const TRequest &request : step.Sent)
            ledger.Sent(request, step.Copies);
        ledger.End();
    }
    ledger.Begin();
    for (const TRequest &request : current.Sent)
        ledger.Sent(request, current.Copies);
    const TAnswerLedger::TReceived received = ledger.Receive(line);
    QByteArray own;
    for (const TAnswerLedger::TAnswer &answer : received.Answers) {
        if (answer.Current && answer.Check == ModbusFrame::TModbusError::None && own.isEmpty())
            own = answer.Payload;
    }
    QCOMPARE(own.toHex(), payload.toHex());
    QTEST(int(received.Answers.size()), "answers");
    QTEST(int(received.Dropped.size()), "dropped");
    QTEST(int(ledger.Due()), "due");
}

void tst_AnswerLedger::answerInPieces()
{
    TAnswerLedger ledger;
    ledger.Begin();
    ledger.Sent(read(2));
    for (const QByteArray &piece : {Read4241.left(1), Read4241.mid(1, 1), Read4241.mid(2, 3)})
        QVERIFY(ledger.Receive(piece).Answers.isEmpty());
    const TAnswerLedger::TReceived received = ledger.Receive(Read4241.mid(5));
    QCOMPARE(received.Answers.size(), 1);
    QVERIFY(received.Answers.at(0).Current);
    QCOMPARE(received.Answers.at(0).Payload.toHex(), QByteArray("00004241"));
}

void tst_AnswerLedger::needsMoreTimeKeepsTheFrameDue()
{
    TAnswerLedger ledger;
    ledger.Begin();
    ledger.Sent(read(2));
    const TAnswerLedger::TReceived busy = ledger.Receive(Exception5);
    QCOMPARE(busy.Answers.size(), 1);
    QCOMPARE(busy.Answers.at(0).Check, ModbusFrame::TModbusError::SlaveNeedsTime);
    QCOMPARE(ledger.Due(), 1);
    const TAnswerLedger::TReceived real = ledger.Receive(Read6f);
    QCOMPARE(real.Answers.size(), 1);
    QCOMPARE(real.Answers.at(0).Check, ModbusFrame::TModbusError::None);
    QCOMPARE(ledger.Due(), 0);
}

void tst_AnswerLedger::confusable_data()
{
    QTest::addColumn<QList<TRequest>>("sent");
    QTest::addColumn<TRequest>("next");
    QTest::addColumn<bool>("confusable");
    QTest::newRow("nothing due") << QList<TRequest>{} << read(2) << false;
    QTest::newRow("another read of the same size") << QList<TRequest>{read(2)} << read(10) << true;
    QTest::newRow("a read of another size") << QList<TRequest>{read(2, 1)} << read(10) << false;
    QTest::newRow("the same read") << QList<TRequest>{read(2)} << read(2) << false;
    QTest::newRow("the same read, a write since") << QList<TRequest>{read(2), write(20)} << read(2) << true;
    QTest::newRow("another slave") << QList<TRequest>{read(2, 2, 18)} << read(10) << false;
    QTest::newRow("a write to the same registers")
        << QList<TRequest>{write(10)} << write(10, QByteArray::fromHex("00020000")) << true;
    QTest::newRow("the same write") << QList<TRequest>{write(10), write(10)} << write(10) << false;
    QTest::newRow("the same write, another since")
        << QList<TRequest>{write(10), write(12)} << write(10) << true;
    QTest::newRow("a write to other registers") << QList<TRequest>{write(12)} << write(10) << false;
    QTest::newRow("a read before a write") << QList<TRequest>{read(10)} << write(10) << false;
}

void tst_AnswerLedger::confusable()
{
    QFETCH(QList<TRequest>, sent);
    QFETCH(TRequest, next);
    TAnswerLedger ledger;
    ledger.Begin();
    for (const TRequest &request : sent)
        ledger.Sent(request);
    ledger.End();
    QTEST(ledger.Confusable(next), "confusable");
}

void tst_AnswerLedger::settledAfterQuiet()
{
    TAnswerLedger ledger;
    ledger.Begin();
    ledger.Sent(read(2));
    ledger.End();
    QVERIFY(!ledger.Settled(read(10), 10000));
    QTest::qWait(30);
    QVERIFY(ledger.Settled(read(10), 20));
    QCOMPARE(ledger.Due(), 0);
}

QTEST_GUILESS_MAIN(tst_AnswerLedger)
#include "tst_AnswerLedger.moc"
