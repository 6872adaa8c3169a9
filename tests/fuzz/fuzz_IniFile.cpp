// INI files: the tools' own INI files, Devices.ini, DemoValues.dat (section "Demo", key = register
// address) and the Lunor settings (section "Statistic"). Reading any bytes never crashes or reads
// out of bounds, every section and key listed can be looked up, and a value the program writes into any
// file is there when the file is read again.

#include "FuzzFile.h"
#include "FuzzInput.h"
#include "model/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile(data, size, QStringLiteral("Tool.ini"));
    IniFile ini(path);
    // A name with a byte its code page leaves undefined reads as U+FFFD and cannot be looked up.
    const auto named = [](const QString &name) { return !name.contains(QChar::ReplacementCharacter); };
    for (const QString &section : ini.Sections()) {
        check(!named(section) || ini.SectionExists(section));
        for (const QString &key : ini.Keys(section)) {
            check(!named(section) || !named(key) || ini.ValueExists(section, key));
            ini.ReadString(section, key);
            ini.ReadInteger(section, key, -1);
            ini.ReadFloat(section, key, 0.5);
            ini.ReadBool(section, key, true);
        }
    }
    // What the demo link and the Lunor window read.
    for (int address = 0; address < 8; ++address)
        ini.ReadInteger(QStringLiteral("Demo"), QString::number(address), 0);
    ini.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("FlowUnit"), 4);
    ini.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("VolumeUnit"), 2);

    // A unit index saved by the Lunor window, a register value by the demo link.
    ini.SetAutoSave(false);
    ini.WriteInteger(QStringLiteral("Statistic"), QStringLiteral("VolumeUnit"), 3);
    ini.WriteInteger(QStringLiteral("Demo"), QStringLiteral("1499"), -17);
    check(ini.Save());
    const IniFile again(path);
    check(again.ReadInteger(QStringLiteral("Statistic"), QStringLiteral("VolumeUnit"), 2) == 3);
    check(again.ReadInteger(QStringLiteral("Demo"), QStringLiteral("1499"), 0) == -17);
    return 0;
}
