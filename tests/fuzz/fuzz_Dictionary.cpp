// Dictionaries (<tool>.dic: one INI section per language, key = text key): opening any bytes and
// translating in each language never crashes or reads out of bounds; a key the dictionary lacks
// gives the built-in text, and filling in values keeps every value.

#include "FuzzFile.h"
#include "FuzzInput.h"
#include "model/IniFile.h"
#include "model/TranslationUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile(data, size, QStringLiteral("Tool.dic"));
    TranslationUnit::OpenDictionary(path);
    const IniFile dictionary(path);
    const QStringList values = {QStringLiteral("<1>"), QStringLiteral("<2>")};
    for (const char *language : {"EN", "CZ", "DE", "FR", "RU", "SP"}) {
        const QString section = QLatin1String(language);
        TranslationUnit::SetLanguage(section, section);
        TranslationUnit::LanguageIndexOverride(3);
        // The whole file is parsed; a few dozen keys per language are enough to look up.
        QStringList keys = dictionary.Keys(section).mid(0, 32);
        keys << QStringLiteral("LANG_INDEX") << QStringLiteral("no such key \x01");
        for (const QString &key : keys) {
            const QString text = Translate(key, QStringLiteral("built-in"));
            check(dictionary.ValueExists(section, key) || text == QLatin1String("built-in"));
            const QString filled = FillIn(text, values);
            check(filled.contains(values.at(0)) && filled.contains(values.at(1)));
        }
    }
    TranslationUnit::Reset();
    return 0;
}
