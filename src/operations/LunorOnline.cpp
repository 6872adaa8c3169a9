/*
 * Fetches the meter's live values, formats them into display lines and runs the poll that feeds
 * the view. Tick takes one set of values, from serial records when a port is held and from a
 * register block otherwise, and counts failures in a row. Start comes before the first Tick, since
 * it sets the kind shown and clears the count; Step moves to another kind. That kind is shared
 * state: the register read obeys it, while a serial record can change it.
 */
#include "LunorOnline.h"

#include "LunorStatistics.h"
#include "link/DemoCommunication.h"
#include "link/MyCommPort.h"
#include "model/MeterFacts.h"

#include <QLocale>

namespace LunorOnline {

bool ReadRegisters(TMyCommunication &link, int totalKind, TLunorOnlineValues &values)
{
    values = TLunorOnlineValues();
    if (auto *demo = qobject_cast<TDemoCommunication *>(&link))
        return demo->ReadLunorOnlineValues(totalKind, values);
    // 26 registers: flow, four totals as whole units and thousandths, temperature, the three units.
    constexpr int Bytes = 52;
    QByteArray block;
    // The last value takes bytes 48 to 51, so a block shorter than 52 bytes would be read past its
    // end.
    if (!link.ReadBlock(block, Bytes - 1, Bytes, link.Facts.OnlineBlockAddress) || block.size() < Bytes)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    auto value = [b](int byte) { return DecodeInt32(b + byte); };
    values.Flow = value(0);
    // Kind 2 takes the values at bytes 12 and 16. Going through uint32_t keeps large counts
    // positive, and the double avoids overflow in the multiplication. Another kind leaves Total at
    // its default.
    if (totalKind >= 1 && totalKind <= 4)
        values.Total =
            double(uint32_t(value(8 * totalKind - 4))) * 1000 + uint32_t(value(8 * totalKind)) / 1000;
    values.Temperature = value(36);
    values.FlowUnit = uint8_t(value(40));
    values.TotalUnit = uint8_t(value(44));
    values.TemperatureUnit = uint8_t(value(48));
    return true;
}

QString KindCaption(int kind)
{
    static const char *const captions[] = {"Total:", "Aux:", "Flow+:", "Flow-:", "Temp:"};
    return kind >= FirstKind && kind <= LastKind ? QLatin1String(captions[kind - FirstKind]) : QString();
}

int Stepped(int kind, int delta)
{
    const int count = LastKind - FirstKind + 1;
    // The remainder of a negative number is negative or zero in C++, so count is added and the
    // remainder taken again: one step back from the first kind gives the last.
    return FirstKind + (((kind - FirstKind + delta) % count) + count) % count;
}

namespace {

double Scaled(double value, int decimals)
{
    double divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    return value / divisor;
}

QString Number(double value, int decimals)
{
    return QLocale::c().toString(value, 'f', decimals);
}

QString UnitName(const QStringList &names, int index)
{
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

QString TemperatureUnit(const TLunorOnlineValues &values)
{
    return QStringLiteral(" \u00b0") + (values.TemperatureUnit == 1 ? QLatin1Char('F') : QLatin1Char('C'));
}

} // namespace

TLines Lines(const TLunorOnlineValues &values, int kind)
{
    TLines lines;
    lines.Flow = Number(Scaled(values.Flow, values.FlowDecimals), 3) + QLatin1Char(' ') +
                 UnitName(FlowUnitNames(), values.FlowUnit);
    lines.Temperature = Number(Scaled(values.Temperature, values.TemperatureDecimals), 1) + TemperatureUnit(values);
    lines.Caption = KindCaption(kind);
    if (kind == LastKind)
        lines.Second = Number(Scaled(values.Temperature, 1), 1) + TemperatureUnit(values);
    else
        lines.Second = Number(Scaled(values.Total, values.TotalDecimals), values.TotalDecimals) + QLatin1Char(' ') +
                       UnitName(VolumeUnitNames(), values.TotalUnit);
    return lines;
}

} // namespace LunorOnline

// m_port stays null on other protocols or when the link is not a TMyCommPort; the later tests of
// it pick serial or register handling.
TLunorOnlinePoll::TLunorOnlinePoll(TMyCommunication &link, int firmware, uint8_t protocol, const TMeterFacts &facts)
    : m_link(link), m_port(protocol == pkLunorSerial ? dynamic_cast<TMyCommPort *>(&link) : nullptr),
      m_firmware(firmware), m_facts(facts)
{
}

void TLunorOnlinePoll::Start()
{
    m_kind = LunorOnline::FirstKind;
    m_failures = 0;
    if (m_port)
        m_port->PurgeReceive();
    Select();
}

void TLunorOnlinePoll::Stop()
{
    if (m_port)
        m_port->SelectTotalKind(0);
    m_kind = 0;
}

void TLunorOnlinePoll::Step(int delta)
{
    m_kind = LunorOnline::Stepped(m_kind, delta);
    m_failures = 0;
    // Records of the former kind still waiting could set the view back to it.
    if (m_port)
        m_port->PurgeReceive();
    Select();
}

void TLunorOnlinePoll::Select()
{
    if (m_port)
        m_port->SelectTotalKind(m_kind);
}

bool TLunorOnlinePoll::ReadSerial(TMyCommPort &port, TLunorOnlineValues &values)
{
    if (m_firmware > m_facts.NewestSerialFirmware)
        return false;
    // This firmware counts kinds from zero, so the kind is lowered by one for the call and raised
    // again after it: 3 goes out as 2. m_kind takes what comes back, and only after a successful
    // read.
    if (m_firmware <= m_facts.OnlineKindFromZeroThrough) {
        int kind = m_kind - 1;
        if (!port.ReadLunorOnlineValues(m_firmware, kind, values))
            return false;
        m_kind = kind + 1;
        port.PurgeReceive();
        return true;
    }
    int kind = m_kind;
    if (!port.ReadLunorOnlineValues(m_firmware, kind, values))
        return false;
    m_kind = kind;
    return true;
}

TLunorOnlinePoll::TTick TLunorOnlinePoll::Tick()
{
    TTick tick;
    TLunorOnlineValues values;
    const bool read = m_port ? ReadSerial(*m_port, values) : LunorOnline::ReadRegisters(m_link, m_kind, values);
    // A record of a kind the view does not know would leave the second line without a caption.
    if (read && m_kind >= LunorOnline::FirstKind && m_kind <= LunorOnline::LastKind) {
        tick.Values = values;
        m_failures = 0;
        return tick;
    }
    if (read)
        m_kind = LunorOnline::FirstKind;
    // Only failures in a row count, as a good tick clears them. The notice comes one past the
    // limit, then the count starts again.
    if (++m_failures > LunorOnline::FailuresBeforeNotice) {
        tick.TellFailure = true;
        m_failures = 0;
        // A meter that lost the selection streams nothing until it is asked again.
        if (m_port && m_firmware > m_facts.OnlineKindFromZeroThrough)
            Select();
    }
    return tick;
}
