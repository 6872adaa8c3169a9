/*
 * Supplies the service window's tests with data files, a connection and scripted password entry. A
 * ProgramFolder redirects the program folder to a temporary one and fills it with the fixture's
 * nodes and address map. StartSimulator gives the simulator process its own map and passwords, and
 * ConnectedLink opens a link to it or, without a simulator, with the default port settings. The
 * simulator must be running before ConnectedLink, which asks it for its ports. PasswordDialogs
 * needs its steps queued before the action that raises a dialog.
 */
#include "ServiceFixture.h"

#include "editors/PassForm.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/ValueEncodings.h"
#include "operations/ConnectDevice.h"
#include "support/SimulatorProcess.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
constexpr int LinkTimeoutMs = 300;

// Key and address keep their defaults for plain menu nodes; the name doubles as the node's single
// text entry.
std::unique_ptr<TNode> node(int id, int parentId, int kind, const QString &name, const QString &key = {},
                            int address = 0)
{
    auto n = std::make_unique<TNode>();
    n->Id = id;
    n->ParentId = parentId;
    n->Kind = kind;
    n->Name = name;
    n->Key1 = key;
    n->Address1 = address;
    n->Texts.push_back(TNodeText{{name}});
    return n;
}
} // namespace

TNodes FixtureNodes()
{
    // ParentId names the Id of a node appended earlier, 0 being the top level: Pulse output (12)
    // hangs under Outputs (11), and that under User (10). Keys and addresses repeat those in
    // FixtureAddressMap, so a change in one place needs the same change in the other.
    TNodes nodes;
    nodes.Append(node(1, 0, nkMenu, QStringLiteral("Display")));
    nodes.Append(node(2, 1, nkMenu, QStringLiteral("Flow unit")));
    nodes.Append(node(3, 2, nkISel, QStringLiteral("Flow unit value"), QStringLiteral("FLOW_UNIT"), 1500));
    nodes.Append(node(4, 1, nkMenu, QStringLiteral("Volume unit")));
    nodes.Append(
        node(5, 4, nkISel, QStringLiteral("Volume unit value"), QStringLiteral("VOLUME_UNIT"), 1502));
    nodes.Append(node(10, 0, nkPasw, QStringLiteral("User"), QStringLiteral("PASSWORD_USER"), 1));
    nodes.Append(node(11, 10, nkMenu, QStringLiteral("Outputs")));
    nodes.Append(node(12, 11, nkEdit, QStringLiteral("Pulse output"), QStringLiteral("PULSE_OUTPUT"), 2040));
    nodes.Append(node(20, 0, nkPasw, QStringLiteral("Service"), QStringLiteral("PASSWORD_SERVICE"), 3));
    nodes.Append(node(21, 20, nkMenu, QStringLiteral("Modbus")));
    nodes.Append(
        node(22, 21, nkEdit, QStringLiteral("Slave address"), QStringLiteral("MODBUS_SLAVE_ADDRESS"), 3012));
    nodes.Append(node(30, 0, nkEdit, QStringLiteral("Top value"), QStringLiteral("TOP_VALUE"), 2002));
    return nodes;
}

TAddressMap FixtureAddressMap()
{
    return TAddressMap::FromRegisters({{QStringLiteral("PASSWORD_USER"), 1},
                                       {QStringLiteral("PASSWORD_SERVICE"), 3},
                                       {QStringLiteral("PASSWORD_FACTORY"), 5},
                                       {QStringLiteral("PASSWORD_AUTHORIZE"), 7},
                                       {QStringLiteral("FLOW_UNIT"), 1500},
                                       {QStringLiteral("VOLUME_UNIT"), 1502},
                                       {QStringLiteral("PULSE_OUTPUT"), 2040},
                                       {QStringLiteral("MODBUS_SLAVE_ADDRESS"), 3012},
                                       {QStringLiteral("TOP_VALUE"), 2002}});
}

TAddressMap FixtureAddressMapWith(const std::vector<TAddressEntry> &more)
{
    // Works on a copy of the base entries and builds a new map from it, the extra keys after the
    // base ones.
    std::vector<TAddressEntry> entries = FixtureAddressMap().RegisterEntries();
    entries.insert(entries.end(), more.begin(), more.end());
    return TAddressMap::FromRegisters(entries);
}

TAddressMap FixtureCalibrationMap()
{
    return FixtureAddressMapWith({
        {QStringLiteral("CALIBRATION_POINT_ONE"), 4004},
        {QStringLiteral("CALIBRATION_POINT_TWO"), 4006},
        {QStringLiteral("CALIBRATION_POINT_THREE"), 4008},
        {QStringLiteral("MEASURED_POINT_ONE"), 4010},
        {QStringLiteral("MEASURED_POINT_TWO"), 4012},
        {QStringLiteral("MEASURED_POINT_THREE"), 4014},
        {QStringLiteral("ZERO_FLOW_CONSTANT"), 4016},
        {QStringLiteral("ZERO_FLOW"), 4018},
    });
}

ProgramFolder::ProgramFolder()
{
    Places::RedirectProgramFolder(m_dir.path());
}

ProgramFolder::~ProgramFolder()
{
    // Runs before m_dir is destroyed, so the redirect is lifted while the folder still exists. Two
    // ProgramFolders must not overlap, since they share the one redirect and the first to go would
    // end it for both.
    Places::RedirectProgramFolder({});
}

void ProgramFolder::addFirmware(int firmware, const TAddressMap &map)
{
    FixtureNodes().SaveToFile(filePath(QStringLiteral("Menu%1.dat").arg(firmware)));
    map.SaveToFile(filePath(QStringLiteral("Modbus%1.dat").arg(firmware)));
}

void ProgramFolder::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(filePath(name));
    // A failed check marks the test as failed but returns from this function only; the caller
    // carries on. The file is not opened in text mode, so line ends are written exactly as given.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

void ProgramFolder::addErrorTexts()
{
    QByteArray errors;
    for (int i = 1; i <= 32; ++i)
        errors += "Error " + QByteArray::number(i) + "\r\n";
    writeFile(QStringLiteral("Varnex_Error.dat"), errors);
    writeFile(QStringLiteral("Korvel_Error.dat"), errors);
}

QString DemoValuesPath(TToolKind tool)
{
    return Places::DataFile(tool, QStringLiteral("DemoValues.dat"));
}

void WriteDemoValues(TToolKind tool, const QByteArray &content)
{
    // The directory must exist already, because opening a file does not create it.
    QFile file(DemoValuesPath(tool));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

std::unique_ptr<TMyCommunication> ConnectedLink(TToolKind tool, uint8_t protocol,
                                                const SimulatorProcess *simulator)
{
    TConnectionSettings settings;
    settings.Protocol = protocol;
    settings.Address = 1;
    settings.BaudCode = 6; // 9600, as the simulator's line
    settings.TimeoutMs = LinkTimeoutMs;
    // Serial port and TCP address are both filled in whatever the protocol, so one set of settings
    // serves either kind of link.
    if (simulator) {
        settings.ComPort = simulator->comPort();
        settings.HostAddress = QStringLiteral("127.0.0.1");
        settings.HostPort = simulator->tcpPort();
    }
    try {
        // If either call throws an EToolError, unwinding destroys the link and the caller gets
        // null; exceptions of other types pass through.
        std::unique_ptr<TMyCommunication> link = CreateLink(protocol, tool);
        ConnectDevice(*link, settings);
        return link;
    } catch (const EToolError &error) {
        qWarning("No link: %s", error.what());
        return nullptr;
    }
}

bool StartSimulator(SimulatorProcess &simulator, uint8_t protocol, int firmware,
                    const TAddressMap &addressMap, const QStringList &moreArguments)
{
    // Map, values and arguments must all be in place before the process starts at the end of this
    // function.
    const QString map = simulator.filePath(QStringLiteral("Modbus.dat"));
    addressMap.SaveToFile(map);
    simulator.writeValuesFile("[Demo]\n999=4321\n1003=4321\n[Passwords]\nPASSWORD_USER=1111\n"
                              "PASSWORD_SERVICE=2222\nPASSWORD_FACTORY=3333\n");
    simulator.setArguments(QStringList{QStringLiteral("--firmware"), QString::number(firmware),
                                       QStringLiteral("--address-map"), map} +
                           moreArguments);
    // Every protocol other than Modbus TCP gets the serial line.
    return protocol == pkModbusTcp ? simulator.startTcp() : simulator.startSerial(1);
}

// The fallback step for an unscripted dialog goes through noted() as well, so shown() counts those
// dialogs too.
PasswordDialogs::PasswordDialogs() : m_driver({}, noted(Cancel())) {}

PasswordDialogs::Step PasswordDialogs::noted(Step step)
{
    // The step captures this, so the object must not be copied or moved while steps are queued.
    // The caption is noted first, because the step itself closes the dialog.
    return [this, step = std::move(step)](TformPassword &dialog) {
        m_captions << dialog.findChild<QGroupBox *>(QStringLiteral("gbPassword"))->title();
        step(dialog);
    };
}

PasswordDialogs &PasswordDialogs::then(Step step)
{
    m_driver.then(noted(std::move(step)));
    return *this;
}

PasswordDialogs::Step PasswordDialogs::Enter(const QString &text)
{
    return [text](TformPassword &dialog) {
        auto *entry = dialog.findChild<QLineEdit *>(QStringLiteral("eValue"));
        // Without clearing, the typed text would be added to whatever the field already holds. The
        // text then arrives as key events, so the field's own input limits apply as they do for a
        // user.
        entry->clear();
        QTest::keyClicks(entry, text);
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    };
}

PasswordDialogs::Step PasswordDialogs::Cancel()
{
    return
        [](TformPassword &dialog) { dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); };
}
