#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A file that could not be read whole: how many of its lines were skipped, and the copy of it kept
// beside it before anything could rewrite it.
struct TIniDamage
{
    QString Path;
    int Lines = 0;
    QString CopyPath;
};

// An INI file with Windows semantics: sections and keys in file order, case-insensitive names,
// the value is the rest of the line. Text is decoded by the TextDecoding rule; a file that was
// not UTF-8 is written back in the ANSI code page it was read in, and with the line ends it had.
//
// A line that is no section, key, comment or blank line (binary junk, a torn write) is skipped,
// and every other line is read. Such a file is copied to "<name>.damaged-<yyyyMMdd-HHmmss>" beside
// it when it is read, before it can be rewritten with the skipped lines gone; the program is told
// once per file (SetDamageReporter).
//
// By default every write goes to disk at once (atomically); SetAutoSave(false) batches writes
// until Save().
class IniFile
{
public:
    // Who tells the user of a damaged file; a program installs one. Each file is reported once.
    static void SetDamageReporter(std::function<void(const TIniDamage &)> reporter);
    // "Devices.ini: 3 lines could not be read and were kept in Devices.ini.damaged-20261217-101500".
    static QString DamageText(const TIniDamage &damage);

    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &Path() const { return m_path; }
    bool Exists() const;
    // Re-reads the file; a missing file gives an empty INI.
    void Reload();
    // Lines skipped by the last read; 0 for a file read whole.
    int DamagedLines() const { return m_damage.Lines; }

    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal or 0x-prefixed hexadecimal; anything else gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;

    // Each returns false when the file could not be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool WriteFloat(const QString &section, const QString &key, double value);
    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &key);

    void SetAutoSave(bool autoSave) { m_autoSave = autoSave; }
    bool Save() const;

private:
    bool changed();
    QByteArray encode(const QString &text) const;
    QString decode(const char *text) const;
    // The lines that read as INI lines; counts the others in m_damage and keeps a copy of the file.
    QByteArray readableLines(const QByteArray &bytes);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_path;
    bool m_utf8 = true;
    bool m_bom = false;
    bool m_crlf = false;
    bool m_autoSave = true;
    TIniDamage m_damage;
};
