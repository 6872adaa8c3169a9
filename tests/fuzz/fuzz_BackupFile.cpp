// Backup files: parsing never crashes or reads out of bounds, and a file it accepts says the same
// once written again: the values and the header survive a round trip.

#include "operations/BackupFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    // As many values as the file has lines beyond its header, so that well-formed files get past
    // the count check and into the value lines.
    const int values = int(file.count('\n')) - 4;
    const BackupFile::TParsed parsed = BackupFile::Parse(file, QStringLiteral("20.10"), values);
    if (!parsed.Error.isEmpty())
        return 0;
    const BackupFile::TParsed again =
        BackupFile::Parse(BackupFile::Write(parsed.Header, parsed.Values), QStringLiteral("20.10"), values);
    if (!again.Error.isEmpty() || again.Values != parsed.Values || again.Header.Software != parsed.Header.Software ||
        again.Header.SerialNumber != parsed.Header.SerialNumber)
        std::abort();
    return 0;
}
