#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

// A key with its register number (counted from 1) in the Modbus layout.
struct TAddressEntry
{
    QString Key;
    int Register = 0;
    bool operator==(const TAddressEntry &) const = default;
};

// The text file that maps parameter keys to addresses, one set per firmware. The proprietary protocol
// (code 0) lists one key per line, its byte address being the line index times 4; Modbus RTU, Modbus
// over TCP and demo (codes 1..3) hold a key line followed by its register number counted from 1.
class TAddressMap
{
public:
    // Reads the whole file (lines end with CR LF or LF); raises EToolError when it cannot be opened.
    void LoadFromFile(const QString &path);
    void LoadFromBytes(QByteArrayView bytes);
    // Lines end with CR LF, as the maps shipped with the meters do.
    void SaveToFile(const QString &path) const;

    const QStringList &Lines() const { return m_lines; }
    void SetLines(QStringList lines) { m_lines = std::move(lines); }

    // The address to give the link (already counted from 0) of the first line that equals key in any
    // case; -1 for an unknown protocol code. Raises EToolError "Invalid address" for a missing key or
    // a register below 1, and a conversion error when the register line is not a decimal number.
    int GetAddress(int protocol, const QString &key) const;

    // The Modbus layout as pairs; raises EToolError on a register line that is not a number or a key
    // without its register line.
    std::vector<TAddressEntry> RegisterEntries() const;
    static TAddressMap FromRegisters(const std::vector<TAddressEntry> &entries);

    // "Values105.dat" (proprietary, firmware 105), "Values106.dat" (proprietary, 106 and 107),
    // "Modbus<fw>.dat" (codes 1..3); empty when that protocol and firmware have no map.
    static QString FileName(int protocol, int firmware);

private:
    QStringList m_lines;
};
