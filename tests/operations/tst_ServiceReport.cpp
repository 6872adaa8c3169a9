#include "support/MeterIdentityFixture.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"

#include "link/MyModbus.h"
#include "model/NodeClass.h"
#include "operations/MeterIdentity.h"
#include "operations/ServiceReport.h"

#include <QTest>

namespace {

std::unique_ptr<TNode> node(int id, int parent, int kind, const QString &name, int registerNumber = 0,
                            int decimals = 0)
{
    auto n = std::make_unique<TNode>();
    n->Id = id;
    n->ParentId = parent;
    n->Kind = kind;
    n->Name = name;
    n->Address1 = registerNumber;
    n->Decimals1 = decimals;
    return n;
}

// A small structure: a free folder, a password folder with a parameter behind it, a command, and a
// value that is a tree item of its own.
TNodes structure()
{
    TNodes nodes;
    nodes.Append(node(1, 0, nkMenu, QStringLiteral("Information")));
    nodes.Append(node(2, 1, nkInfo, QStringLiteral("Flow"), 2101, 3));
    nodes.Append(node(3, 1, nkEdit, QStringLiteral("Time constant"), 2103, 1));
    nodes.Append(node(4, 0, nkPasw, QStringLiteral("Password (user)"), 1));
    nodes.Append(node(5, 4, nkEdit, QStringLiteral("Flow range"), 2105, 2));
    nodes.Append(node(6, 4, nkBool, QStringLiteral("Restart"), 4044));
    // As the tree shows most values: an item of its own in a folder.
    nodes.Append(node(7, 0, nkMenu, QStringLiteral("Sensor")));
    nodes.Append(node(8, 7, nkMenu, QStringLiteral("Sensor diameter")));
    nodes.Append(node(9, 8, nkInfo, QStringLiteral("Sensor diameter"), 2107));
    return nodes;
}

} // namespace

class tst_ServiceReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyValueReadOnceBehindOpenLevels_data();
    void everyValueReadOnceBehindOpenLevels();
    void aMeterThatStopsAnsweringLeavesValuesUnread();

private:
    int requests();

    TempDataHome m_home;
    std::unique_ptr<SimulatorProcess> m_meter;
    std::unique_ptr<TMyModbus> m_link;
};

void tst_ServiceReport::init()
{
    m_meter = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    QVERIFY(m_meter->startSerial(1));
    m_link = std::make_unique<TMyModbus>(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(*m_link, 1, 200));
    for (const auto &[address, value] : {std::pair{2100, 12345}, {2102, 25}, {2104, 9876}})
        QVERIFY(m_meter->command(QStringLiteral("set %1 %2").arg(address).arg(value)));
}

void tst_ServiceReport::cleanup()
{
    m_link.reset();
    m_meter.reset();
}

int tst_ServiceReport::requests()
{
    QString count;
    m_meter->command(QStringLiteral("requests"), &count);
    return count.toInt();
}

void tst_ServiceReport::everyValueReadOnceBehindOpenLevels_data()
{
    QTest::addColumn<bool>("userOpen");
    QTest::newRow("user level open") << true;
    QTest::newRow("user level closed") << false;
}

void tst_ServiceReport::everyValueReadOnceBehindOpenLevels()
{
    QFETCH(bool, userOpen);
    const TNodes nodes = structure();
    int asked = 0;
    const int before = requests();
    const ServiceReport::TContent content =
        ServiceReport::Read(*m_link, VarnexIdentity(), nodes, [&](const TNode &folder) {
            ++asked;
            return folder.Name == QStringLiteral("Password (user)") && userOpen;
        });
    QCOMPARE(asked, 1);
    QCOMPARE(content.SerialNumber, QStringLiteral("004321"));
    QCOMPARE(content.Firmware, QStringLiteral("21.10"));
    QCOMPARE(content.Sections.size(), userOpen ? 3 : 2);
    QCOMPARE(content.Sections.at(0).Path, QStringLiteral("Information"));
    QCOMPARE(content.Sections.at(0).Rows.size(), 2);
    QCOMPARE(content.Sections.at(0).Rows.at(0).Value, QStringLiteral("12.345"));
    QCOMPARE(content.Sections.at(0).Rows.at(1).Value, QStringLiteral("2.5"));
    if (userOpen) {
        QCOMPARE(content.Sections.at(1).Path, QStringLiteral("Password (user)"));
        // The command is no value: only the flow range is there.
        QCOMPARE(content.Sections.at(1).Rows.size(), 1);
        QCOMPARE(content.Sections.at(1).Rows.at(0).Value, QStringLiteral("98.76"));
    }
    const ServiceReport::TSection &sensor = content.Sections.last();
    QCOMPARE(sensor.Path, QStringLiteral("Sensor"));
    QCOMPARE(sensor.Rows.size(), 1);
    QCOMPARE(sensor.Rows.at(0).Name, QStringLiteral("Sensor diameter"));
    QVERIFY(content.Unread.isEmpty());
    QCOMPARE(content.Calibration.size(), 3);
    QVERIFY(content.Calibration.at(0).Point);
    // Each value once, and the three calibration pairs (two registers each).
    QCOMPARE(requests() - before, (userOpen ? 4 : 3) + 6);
}

// A meter that goes silent part way: what was not read says so, and nothing shows zero or a value
// read before; the report gives up asking after a few reads without an answer.
void tst_ServiceReport::aMeterThatStopsAnsweringLeavesValuesUnread()
{
    const TNodes nodes = structure();
    QVERIFY(m_meter->fault(QStringLiteral("silent@2102")));
    QVERIFY(m_meter->fault(QStringLiteral("silent@2104")));
    const ServiceReport::TContent content =
        ServiceReport::Read(*m_link, VarnexIdentity(), nodes, [](const TNode &) { return true; });
    QCOMPARE(content.Sections.at(0).Rows.at(0).Value, QStringLiteral("12.345"));
    const ServiceReport::TRow &unread = content.Sections.at(0).Rows.at(1);
    QVERIFY(!unread.Read);
    QVERIFY(unread.Value.isEmpty());
    QCOMPARE(content.Unread, (QStringList{QStringLiteral("Time constant"), QStringLiteral("Flow range")}));
}

QTEST_GUILESS_MAIN(tst_ServiceReport)
#include "tst_ServiceReport.moc"
