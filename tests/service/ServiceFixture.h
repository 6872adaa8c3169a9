#pragma once

#include "support/FailingLink.h"
#include "support/ModalDriver.h"

#include "editors/PassForm.h"

#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/NodeClass.h"
#include "model/ToolKind.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class SimulatorProcess;

// The structure every fixture folder holds, as a tree:
//   Display            (folder)  -> Flow unit (leaf: FLOW_UNIT 1500), Volume unit (leaf: VOLUME_UNIT 1502)
//   User               (password folder, PASSWORD_USER, register 1) -> Outputs (leaf: PULSE_OUTPUT 2040)
//   Service            (password folder, PASSWORD_SERVICE, register 3) -> Modbus (leaf: 3012)
// plus a value at the top level, which the tree leaves out.
TNodes FixtureNodes();
// The four password keys at registers 1, 3, 5, 7 and the values of the tree.
TAddressMap FixtureAddressMap();
// The same with more keys.
TAddressMap FixtureAddressMapWith(const std::vector<TAddressEntry> &more);
// The same with the calibration keys, at the registers of a Varnex.
TAddressMap FixtureCalibrationMap();

// The folder "beside the program" a service window reads: structure files, address maps, error
// texts. Fresh and empty for each test; it stands in for the program folder while it lives.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Menu<fw>.dat and Modbus<fw>.dat of the fixture (or the given map).
    void addFirmware(int firmware, const TAddressMap &map = FixtureAddressMap());
    void writeFile(const QString &name, const QByteArray &content);
    // Varnex_Error.dat and Korvel_Error.dat with the texts "Error 1" .. "Error 32".
    void addErrorTexts();

private:
    QTemporaryDir m_dir;
};

// The per-user demo values of a tool ([Demo] keys are 0-based registers); the demo link starts
// from this file.
void WriteDemoValues(TToolKind tool, const QByteArray &content);
QString DemoValuesPath(TToolKind tool);

// A link as a session makes it: created for the protocol, configured, opened and asked for the
// firmware. For the serial and TCP protocols it reaches the simulator; null after a failure.
std::unique_ptr<TMyCommunication> ConnectedLink(TToolKind tool, uint8_t protocol,
                                                const SimulatorProcess *simulator = nullptr);

// Starts the simulator of a tool on a pty (protocol 1) or TCP (protocol 2) with the fixture's
// address map (so its PASSWORD_ registers are password registers; or the given map), the given
// firmware, the serial number 4321 and the passwords 1111 (user), 2222 (service), 3333 (factory).
// moreArguments go to metersim after these (--fault-rate, --seed, ...).
bool StartSimulator(SimulatorProcess &simulator, uint8_t protocol, int firmware,
                    const TAddressMap &map = FixtureAddressMap(), const QStringList &moreArguments = {});

// The proprietary serial link is not part of this version; this stands in for it where the window
// only looks at the protocol. Every register reads 1; writes and the other operations fail.
class ProprietaryLinkStandIn : public TFailingLink
{
public:
    explicit ProprietaryLinkStandIn(TToolKind tool) : TFailingLink(pkLunorSerial, tool) {}
    bool closed() const { return m_closed; }

    bool Open() override { return true; }
    void Close() override { m_closed = true; }
    bool ReadInteger(int, int32_t &value) override
    {
        value = 1;
        return true;
    }

private:
    bool m_closed = false;
};

// Answers the access-level dialogs while they are shown modally: each dialog that comes up gets
// the next scripted step. An unscripted dialog fails the test and is cancelled, so nothing blocks.
class PasswordDialogs
{
public:
    using Step = ModalDriver<TformPassword>::Step;

    PasswordDialogs();
    PasswordDialogs &then(Step step);
    // A step that types text and presses OK.
    static Step Enter(const QString &text);
    static Step Cancel();

    int shown() const { return m_captions.size(); }
    // The group captions of the dialogs shown, in order.
    const QStringList &captions() const { return m_captions; }
    int pending() const { return m_driver.pending(); }

private:
    // The step, after noting the dialog's caption.
    Step noted(Step step);

    QStringList m_captions;
    ModalDriver<TformPassword> m_driver;
};
