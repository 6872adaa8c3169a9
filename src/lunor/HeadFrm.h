#pragma once

#include "model/ToolKind.h"
#include "operations/MeterIdentity.h"
#include "widgets/WindowState.h"

#include <QMainWindow>
#include <cstdint>
#include <memory>

class TMyCommunication;
struct TConnectionSettings;
namespace Ui {
class TformHead;
}

// The head of the Lunor windows: creates, connects and owns the device link, identifies the meter
// and shows the banner, the software and firmware versions, the unit number and the demo label.
// The main window and the service window derive from it and put their controls in ClientArea().
class TformHead : public QMainWindow
{
    Q_OBJECT
public:
    explicit TformHead(TToolKind tool, QWidget *parent = nullptr);
    // Frees the link, which closes its port.
    ~TformHead() override;

    // Creates the link of the protocol, configures and opens it, reads the firmware version, loads
    // the address map and reads the unit number. Raises ECommunicationPortError,
    // ENoDeviceDetected, EUnsuportedFirmwareException, EReadingError and, for an unknown protocol,
    // EToolError.
    void ConnectAndIdentify(uint8_t protocol, const TConnectionSettings &settings);
    // The same on a link the caller made, which the window takes over; its protocol kind counts.
    void ConnectAndIdentify(std::unique_ptr<TMyCommunication> link, const TConnectionSettings &settings);

    // Valid after ConnectAndIdentify.
    TMyCommunication &Link() const;
    const TMeterIdentity &Meter() const { return m_meter; }
    int FirmwareVersion() const { return m_meter.Firmware; }
    uint8_t Protocol() const { return m_meter.Protocol; }
    const TAddressMap &AddressMap() const { return m_meter.AddressMap; }
    // A unit number written to the meter: shown from now on; unknown when it could not be read back.
    void ShowUnitNumber(std::optional<int32_t> number);

protected:
    // The size of a Lunor window the first time it opens.
    static constexpr TWindowStateDefaults WindowDefaults{800, 600};
    // Where the derived window puts its controls, below the identification.
    QWidget *ClientArea() const;
    void showEvent(QShowEvent *event) override;

    const TToolKind m_tool;

private:
    std::unique_ptr<Ui::TformHead> ui;
    std::unique_ptr<TMyCommunication> m_link;
    TMeterIdentity m_meter;
    bool m_centred = false;
};
