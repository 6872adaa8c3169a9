#pragma once

#include "model/AddressMap.h"
#include "model/ValueEncodings.h"
#include "operations/BackupFile.h"
#include "session/ToolProfile.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class TMyCommunication;
namespace Ui {
class TformKorvelHead;
}

// The identification part of the service window: the banner, the software and firmware versions,
// the serial number, the demo label and the meter's address map.
class TformKorvelHead : public QWidget
{
    Q_OBJECT
public:
    explicit TformKorvelHead(const ToolProfile &profile, QWidget *parent = nullptr);
    ~TformKorvelHead() override;

    // Fills the labels, loads the address map of the protocol and firmware and reads the serial
    // number. Raises EUnsuportedFirmwareException for a firmware without its address map,
    // EToolError for an unknown protocol and EReadingError when the serial number cannot be read.
    void Identify(TMyCommunication &link, int firmware, uint8_t protocol);

    int FirmwareVersion() const { return m_firmwareVersion; }
    uint8_t Protocol() const { return m_protocol; }
    const TAddressMap &AddressMap() const { return m_addressMap; }
    // The software, firmware and serial number texts as shown, which head a backup file.
    BackupFile::THeader Identification() const;

protected:
    // Where the derived window puts its controls, below the identification.
    QWidget *ClientArea() const;
    void ShowDemoLabel();

    const ToolProfile m_profile;

private:
    void loadAddressMap(TMyCommunication &link);

    std::unique_ptr<Ui::TformKorvelHead> ui;
    TAddressMap m_addressMap;
    int m_firmwareVersion = 0;
    uint8_t m_protocol = 0;
};
