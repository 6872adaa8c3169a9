#include "IniFile.h"

#include "TextDecoding.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
// Bytes stay bytes: decoding is ours (TextDecoding).
#define SI_NO_CONVERSION
#include <SimpleIni.h>

struct IniFile::Impl
{
    // Not UTF-8 aware on purpose: bytes stay bytes, decoding happens on read.
    CSimpleIniA ini{false, false, false};
};

IniFile::IniFile(const QString &path) : d(std::make_unique<Impl>()), m_path(path)
{
    Reload();
}

IniFile::~IniFile() = default;

bool IniFile::Exists() const
{
    return QFile::exists(m_path);
}

void IniFile::Reload()
{
    d->ini.Reset();
    QFile file(m_path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    m_utf8 = TextDecoding::IsValidUtf8(bytes);
    d->ini.LoadData(bytes.constData(), size_t(bytes.size()));
}

QByteArray IniFile::encode(const QString &text) const
{
    return m_utf8 ? text.toUtf8() : TextDecoding::ToAnsi(text);
}

QString IniFile::decode(const char *text) const
{
    QByteArrayView bytes(text);
    if (!m_utf8)
        return TextDecoding::FromAnsi(bytes);
    // QString::fromUtf8 drops a leading U+FEFF, which a name or value may well begin with.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

QStringList IniFile::Sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &entry : names)
        result << decode(entry.pItem);
    return result;
}

QStringList IniFile::Keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(encode(section).constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &entry : names)
        result << decode(entry.pItem);
    return result;
}

bool IniFile::SectionExists(const QString &section) const
{
    return d->ini.GetSection(encode(section).constData()) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    return d->ini.GetValue(encode(section).constData(), encode(key).constData(), nullptr) != nullptr;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *value = d->ini.GetValue(encode(section).constData(), encode(key).constData(), nullptr);
    return value ? decode(value) : defaultValue;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = int(text.mid(2).toUInt(&ok, 16));
    else if (text.startsWith(QLatin1Char('$')))
        value = int(text.mid(1).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    bool ok = false;
    const double value = ReadString(section, key).trimmed().toDouble(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    d->ini.SetValue(encode(section).constData(), encode(key).constData(), encode(value).constData());
    return changed();
}

bool IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    return WriteString(section, key, QString::number(value, 'g', 17));
}

bool IniFile::EraseSection(const QString &section)
{
    d->ini.Delete(encode(section).constData(), nullptr);
    return changed();
}

bool IniFile::DeleteKey(const QString &section, const QString &key)
{
    d->ini.Delete(encode(section).constData(), encode(key).constData());
    return changed();
}

bool IniFile::changed()
{
    return m_autoSave ? Save() : true;
}

bool IniFile::Save() const
{
    std::string text;
    if (d->ini.Save(text) < 0)
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), qint64(text.size()));
    return file.commit();
}
