#include "link/ModbusAnswerStream.h"

#include <QTest>

using ModbusFrame::TRequest;
using TOutcome = TModbusAnswerStream::TOutcome;

// How answers to requests sent in copies are framed out of a TCP stream. The frames were laid out
// by hand, their CRCs computed in Python.
class tst_ModbusAnswerStream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data();
    void framing();
    void spareAnswersOfTheLastRequestAreDropped();
};

namespace {
// Read two registers from address 2 of slave 17.
TRequest readRequest()
{
    TRequest r;
    r.SlaveId = 17;
    r.FunctionCode = 3;
    r.Offset = 2;
    r.Quantity = 2;
    return r;
}

const QByteArray Good = QByteArray::fromHex("110304000042411b62");
const QByteArray BadCrc = QByteArray::fromHex("110304000042411b63");
const QByteArray Exception2 = QByteArray::fromHex("118302c134");
} // namespace

void tst_ModbusAnswerStream::framing_data()
{
    QTest::addColumn<int>("copies");
    // The stream as it comes, chunk by chunk; the outcome after each chunk.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QByteArray>("payload");
    const int waiting = int(TOutcome::Waiting);
    const int answered = int(TOutcome::Answered);
    const int failed = int(TOutcome::Failed);
    QTest::newRow("whole answer") << 1 << QList<QByteArray>{Good} << QList<int>{answered}
                                  << QByteArray::fromHex("00004241");
    QTest::newRow("answer in pieces") << 1 << QList<QByteArray>{Good.left(1), Good.mid(1, 4), Good.mid(5)}
                                      << QList<int>{waiting, waiting, answered} << QByteArray::fromHex("00004241");
    QTest::newRow("bad CRC, one copy") << 1 << QList<QByteArray>{BadCrc} << QList<int>{failed} << QByteArray();
    QTest::newRow("bad CRC, then the good answer of the second copy")
        << 2 << QList<QByteArray>{BadCrc, Good} << QList<int>{waiting, answered} << QByteArray::fromHex("00004241");
    QTest::newRow("exception") << 1 << QList<QByteArray>{Exception2} << QList<int>{failed} << QByteArray();
    QTest::newRow("unframeable bytes") << 2 << QList<QByteArray>{QByteArray::fromHex("11ff00")}
                                       << QList<int>{failed} << QByteArray();
    QTest::newRow("truncated") << 1 << QList<QByteArray>{Good.left(8)} << QList<int>{waiting} << QByteArray();
}

void tst_ModbusAnswerStream::framing()
{
    QFETCH(int, copies);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, outcomes);
    TModbusAnswerStream stream;
    stream.Start(readRequest(), copies);
    for (qsizetype i = 0; i < chunks.size(); ++i)
        QCOMPARE(int(stream.Receive(chunks.at(i))), outcomes.at(i));
    QFETCH(QByteArray, payload);
    QCOMPARE(stream.Payload().toHex(), payload.toHex());
}

void tst_ModbusAnswerStream::spareAnswersOfTheLastRequestAreDropped()
{
    // Three copies went out and the first answer was good: the two answers still due are not
    // the next request's, whenever they come.
    TModbusAnswerStream stream;
    stream.Start(readRequest(), 3);
    QCOMPARE(stream.Receive(Good + Good.left(4)), TOutcome::Answered);
    stream.ReceiveIdle(Good.mid(4));
    TRequest next = readRequest();
    next.Quantity = 1;
    stream.Start(next, 1);
    QCOMPARE(stream.Receive(Good), TOutcome::Waiting);
    // 0x110302 0x1234, one register.
    QCOMPARE(stream.Receive(QByteArray::fromHex("110302123474f0")), TOutcome::Answered);
    QCOMPARE(stream.Payload().toHex(), QByteArray("1234"));
}

QTEST_GUILESS_MAIN(tst_ModbusAnswerStream)
#include "tst_ModbusAnswerStream.moc"
