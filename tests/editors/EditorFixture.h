#pragma once

#include "support/FailingLink.h"

#include "editors/EditorHost.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "operations/MeterIdentity.h"
#include "session/ToolProfile.h"

#include <QByteArray>
#include <QPixmap>
#include <QWidget>
#include <memory>

class QLabel;
class SimulatorProcess;

// The window the tests host editor frames in, as the service window does: it holds the serial
// number label lblSerNo and counts the requests a frame makes of it.
class TestHost : public QWidget, public TEditorHost
{
public:
    explicit TestHost(const ToolProfile &profile = ToolProfile::Varnex());

    QWidget *HostWindow() override { return this; }
    const ToolProfile &Profile() const override { return m_profile; }
    QPixmap Background() const override { return m_background; }
    void ExpandSelectedItem() override { ++m_expandRequests; }
    // Shown in lblSerNo as the service window's head shows it.
    void UnitNumberWritten(std::optional<int32_t> number) override;

    int expandRequests() const { return m_expandRequests; }
    // CloseWithoutLogoutEvent received (posted: wait for it).
    int closeRequests() const { return m_closeRequests; }
    QLabel *serialNumber() const { return m_serialNumber; }

protected:
    void customEvent(QEvent *event) override;

private:
    ToolProfile m_profile;
    TMeterIdentity m_meter;
    QPixmap m_background;
    QLabel *m_serialNumber;
    int m_expandRequests = 0;
    int m_closeRequests = 0;
};

// A node of a kind with its name (also its only display name), key and register.
TNode MakeNode(int kind, const QString &name, const QString &key = {}, int address = 0);

// The link of demo mode on the per-user values file (a TempDataHome must be alive); content, when
// given, becomes that file first ([Demo] keys are 0-based registers).
std::unique_ptr<TMyCommunication> DemoLink(TToolKind tool, const QByteArray &content = {});

// Starts the simulator on TCP (protocol 2) or a pty (protocol 1) with the given values file and
// returns a link connected to it as a session makes it, with a short time-out; null on failure.
std::unique_ptr<TMyCommunication> StartMeter(SimulatorProcess &simulator, uint8_t protocol,
                                             const QByteArray &values = "[Demo]\n");

// The link as the proprietary protocol would have it. This version has no such link, and the
// editors only have to refuse it, so every operation fails.
class ProprietaryLink : public TFailingLink
{
public:
    ProprietaryLink() : TFailingLink(pkLunorSerial, TToolKind::Varnex) {}
};

// Builds an editor frame and returns the message of the EToolError it raised, empty when none.
template <class Frame> QString ConstructionError(TestHost &host, TNode &node, TMyCommunication &link)
{
    try {
        Frame frame(host, node, link);
    } catch (const EToolError &error) {
        return error.Message();
    }
    return {};
}
