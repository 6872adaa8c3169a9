#pragma once

#include "operations/MeterScan.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TformFindMeter;
}

// "Find meter": a scan of the start dialog's port or gateway for meters whose slave ID, baud rate or
// parity nobody remembers, with its progress, what it found, and Use for one of the meters. Only
// reads go to the line.
class TformFindMeter : public QDialog
{
    Q_OBJECT
public:
    struct TTarget
    {
        uint8_t Protocol = 1; // the start dialog's: Modbus RTU, over TCP, or Lunor's own
        QString Device;       // the serial port
        QString Host;         // the gateway
        int Port = 0;
        MeterScan::TPlan Plan;
    };

    explicit TformFindMeter(const TTarget &target, QWidget *parent = nullptr);
    ~TformFindMeter() override;

    // The meter the user took with Use.
    const std::optional<MeterScan::TFind> &Chosen() const { return m_chosen; }
    // While it scans, Close and Escape stop the scan first.
    void reject() override;

private:
    void btnStartClick();
    void btnUseClick();
    void twFoundChange();
    void showFinds(const QList<MeterScan::TFind> &finds);

    std::unique_ptr<Ui::TformFindMeter> ui;
    TTarget m_target;
    QList<MeterScan::TFind> m_finds;
    std::optional<MeterScan::TFind> m_chosen;
    bool m_scanning = false;
    bool m_stop = false;
    bool m_closeAfterScan = false;
};
