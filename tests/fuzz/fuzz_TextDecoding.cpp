// Error-code files and the other texts from Windows: valid UTF-8 is read as UTF-8 and nothing of
// it is lost, anything else is read in the language's code page (1250, 1251, 1252); decoding any
// bytes never crashes or reads out of bounds, and text read in a code page (bytes it defines)
// writes back to bytes that read as the same text.

#include "FuzzInput.h"
#include "model/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace TextDecoding;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool utf8 = IsValidUtf8(bytes);
    for (const int codePage : {1250, 1251, 1252}) {
        SetAnsiCodePage(codePage);
        const QString text = Decode(bytes);
        // A byte order mark is not text.
        if (utf8)
            check(text.toUtf8() == (bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes));
        const QString ansi = FromAnsi(bytes);
        // A byte the code page leaves undefined reads as U+FFFD, which cannot be written back.
        if (!ansi.contains(QChar::ReplacementCharacter))
            check(FromAnsi(ToAnsi(ansi)) == ansi);
    }
    SetAnsiCodePage(1252);
    return 0;
}
