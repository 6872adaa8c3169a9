#include "TextDecoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextDecoding {

namespace {
int g_codePage = 1252;

// Opening a converter looks its name up in ICU's tables, which costs more than converting a line
// of an INI file: each thread keeps one for the code page in use.
template <class TConverter> TConverter &converter(int codePage)
{
    thread_local int openedFor = 0;
    thread_local TConverter opened;
    if (openedFor != codePage) {
        const QByteArray name = "windows-" + QByteArray::number(codePage);
        opened = TConverter(name.constData(), QStringConverter::Flag::Stateless);
        openedFor = codePage;
    }
    return opened;
}
} // namespace

int AnsiCodePage()
{
    return g_codePage;
}

void SetAnsiCodePage(int codePage)
{
    g_codePage = codePage;
}

int CodePageForLanguage(const QString &languageSection)
{
    if (languageSection.compare(QLatin1String("CZ"), Qt::CaseInsensitive) == 0)
        return 1250;
    if (languageSection.compare(QLatin1String("RU"), Qt::CaseInsensitive) == 0)
        return 1251;
    return 1252;
}

bool IsValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString FromAnsi(QByteArrayView bytes)
{
    QStringDecoder &decoder = converter<QStringDecoder>(g_codePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray ToAnsi(const QString &text)
{
    QStringEncoder &encoder = converter<QStringEncoder>(g_codePage);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString Decode(QByteArrayView bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return FromAnsi(bytes);
}

} // namespace TextDecoding
