#pragma once

#include <QString>

// The process-wide dictionary and language state of Korvel and Varnex (Lunor has no dictionary).
// The dictionary is an INI file with one section per language ("EN", "CZ", "DE", "SP", "FR", "RU").
namespace TranslationUnit {

// The executable's path with the extension ".dic".
QString DefaultDictionaryPath();
// Opens the dictionary once at program start; a missing file is not an error.
void OpenDictionary(const QString &path = DefaultDictionaryPath());
void CloseDictionary();

QString LanguageSection();
QString LanguageName();
int LanguageIndex();

// A language button was pressed: section from its caption, name from its hint. Also selects
// the ANSI code page that non-UTF-8 texts are read in.
void SetLanguage(const QString &section, const QString &name);
void SetLanguageIndex(int index);
// Varnex: the section's "LANG_INDEX" when it is a decimal number, otherwise the button's tag.
int LanguageIndexOverride(int buttonTag);

// Back to the state at process start (English); for tests and a fresh process.
void Reset();

} // namespace TranslationUnit

// The value of key in the current language's section, or defaultText when the dictionary,
// the section or the key is missing. Never fails.
QString Translate(const QString &key, const QString &defaultText);
// A dictionary text with its "%d" and "%s" filled in by values, in order; a text with fewer
// places than values gets the rest appended, so a translation can never drop or misplace one.
QString FillIn(const QString &text, const QStringList &values);
