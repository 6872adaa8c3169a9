#pragma once

#include "model/AddressMap.h"
#include "model/ToolKind.h"
#include "operations/BackupFile.h"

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
    int FirmwareVersion() const { return m_firmwareVersion; }
    uint8_t Protocol() const { return m_protocol; }
    const TAddressMap &AddressMap() const { return m_addressMap; }
    // Software, firmware and unit number as the window shows them.
    BackupFile::THeader Identification() const;

protected:
    // Where the derived window puts its controls, below the identification.
    QWidget *ClientArea() const;
    void showEvent(QShowEvent *event) override;

    const TToolKind m_tool;

private:
    void loadAddressMap();

    std::unique_ptr<Ui::TformHead> ui;
    std::unique_ptr<TMyCommunication> m_link;
    TAddressMap m_addressMap;
    int m_firmwareVersion = 0;
    uint8_t m_protocol = 0;
    bool m_centred = false;
};
