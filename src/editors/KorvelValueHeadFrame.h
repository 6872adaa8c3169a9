#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"

class QLabel;
class TEditorDialect;
class TEditorHost;
struct TEditorRules;
class TMyCommunication;
class TNode;
namespace Ui {
class TframeKorvelHead;
}

// The flow and volume unit an editor shows: indexes into MeterFlowUnits and MeterVolumeUnits.
struct TUnitIndexes
{
    uint8_t Flow = 0;
    uint8_t Volume = 0;
};

// "text [unit]" for a node unit code: flow codes 1..5 and volume codes 6..8 name the unit at the
// given index, codes 0 and 9..18 the node unit table's name, any other code "Unknown".
QString UnitCaption(const QString &text, int unitCode, TUnitIndexes indexes);
// "text [unit]" with the unit name of a node unit code 0..18, "Unknown" for any other code.
QString NodeUnitCaption(const QString &text, int unitCode);
// Whether a node unit code is a flow (1..5) or a volume (6..8).
bool IsFlowUnit(int unitCode);
bool IsVolumeUnit(int unitCode);

// The base of every editor frame: the background picture, the title with the parameter's unit,
// the wait window with its gauge during device traffic, and the register access every editor
// makes in the Abort/Retry loop. A frame reads the meter while it is built; a failure leaves the
// constructor by an EToolError whose message is the text to show.
class TframeKorvelHead : public QWidget
{
    Q_OBJECT
public:
    ~TframeKorvelHead() override;

    // The frame shows and converts to the units the meter displays (registers 1499 and 1501).
    bool UsesDeviceUnits() const { return m_usesDeviceUnits; }
    TUnitIndexes UnitIndexes() const { return m_units; }

    // The link's ReadInteger and WriteInteger at a 0-based address as the host's dialect allows
    // them; the Korvel code base raises EToolError on the proprietary protocol.
    bool ReadValue(int address, int32_t &value);
    bool WriteValue(int address, int32_t value);

    TformWait &WaitForm() const { return *m_waitForm; }

protected:
    TframeKorvelHead(TEditorHost &host, TNode &node, TMyCommunication &link, bool usesDeviceUnits = false);

    // The wait window and hourglass while an operation talks to the meter; both go on every exit
    // path. A write starts its gauge at 0. The host window holds off input and closing meanwhile.
    class TBusy
    {
    public:
        enum TKind
        {
            Read,
            Write
        };
        explicit TBusy(TframeKorvelHead &frame, TKind kind = Read);
        // One device operation done: 10 more on the gauge.
        void Step();

    private:
        static TformWait &prepared(TformWait &wait, TKind kind);

        TOperationScope m_operation;
        TformWait &m_wait;
        TWaitScope m_scope;
    };

    // Value 1..4 of the node, addressed as the dialect says, in the Abort/Retry loop with "Reading
    // error" or "Write error"; false after Abort. A write goes into the service journal with the
    // value the frame read last (read afresh when it has none); a successful one gets the
    // dialect's Written().
    bool ReadNodeValue(int value, int32_t &result);
    bool WriteNodeValue(int value, int32_t data);

    // The read-only frames: reads value 1 of the node once and shows text(value) in label, or
    // "Read Error" after Abort.
    void ShowRegister(QLabel &label, const std::function<QString(int32_t)> &text);

    // After a change of the meter's slave address, baud rate or parity: the warning, then the
    // host window closes without logging out, so the start dialog comes back for the new settings.
    void ReportCommunicationChange();

    TEditorHost &Host() const { return m_host; }
    const TEditorDialect &Dialect() const;
    const TEditorRules &Rules() const;
    // The node as titles name it.
    QString NodeText() const;
    // "text [unit]" for a unit code: in the units the frame converts to, or the code's own name.
    QString CaptionOf(const QString &text, int unitCode) const;
    TNode &Node() const { return m_node; }
    TMyCommunication &Link() const { return m_link; }
    QLabel *Title() const;
    // Where a derived frame builds its controls, below the title.
    QWidget *ClientArea() const;

    void resizeEvent(QResizeEvent *event) override;

private:
    void readMeterUnits();
    uint8_t readUnitRegister(int address, qsizetype names, bool needed, TBusy &busy);

    std::unique_ptr<Ui::TframeKorvelHead> ui;
    TEditorHost &m_host;
    TNode &m_node;
    TMyCommunication &m_link;
    TformWait *m_waitForm; // a child window, freed with the frame
    const bool m_usesDeviceUnits;
    TUnitIndexes m_units;
    // The values 1..4 as read last.
    std::array<std::optional<int32_t>, 4> m_read;
};

// The limits' text: the shortest form with up to 15 significant digits.
QString GeneralFloatText(double value);
