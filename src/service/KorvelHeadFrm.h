#pragma once

#include "operations/MeterIdentity.h"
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

    // Identifies the meter and shows it. Raises EUnsuportedFirmwareException for a firmware without
    // its address map, EToolError for an unknown protocol and EReadingError when the serial number
    // cannot be read.
    void Identify(TMyCommunication &link, int firmware, uint8_t protocol);

    const TMeterIdentity &Meter() const { return m_meter; }
    int FirmwareVersion() const { return m_meter.Firmware; }
    uint8_t Protocol() const { return m_meter.Protocol; }
    const TAddressMap &AddressMap() const { return m_meter.AddressMap; }
    // A unit number written to the meter: shown from now on; unknown when it could not be read back.
    void ShowUnitNumber(std::optional<int32_t> number);

protected:
    // Where the derived window puts its controls, below the identification.
    QWidget *ClientArea() const;
    void ShowDemoLabel();

    const ToolProfile m_profile;

private:
    std::unique_ptr<Ui::TformKorvelHead> ui;
    TMeterIdentity m_meter;
};
