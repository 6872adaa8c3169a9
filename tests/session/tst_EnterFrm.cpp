/*
 * Tests the start dialog TformEnter: its device list, the connection settings it hands over, its
 * languages and the ini files it reads and writes. Small helpers find the dialog's widgets by
 * object name, and the tests work the dialog through them much as a user would. Every test and
 * data row gets a fresh data home and dialog script, and the process-wide language state is reset
 * around it. Device files, tool settings and dictionaries are written before the form is built,
 * and dialog answers are queued before the click that needs them. Several tests close one form and
 * open another to see what was kept.
 */
#include "support/ProgramFolderFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDataHome.h"

#include "model/IniFile.h"
#include "model/TranslationUnit.h"
#include "session/EnterFrm.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Any name other than "Korvel" gives the Varnex profile, so a Lunor test has to ask for its
// profile directly.
ToolProfile profileOf(const QString &tool)
{
    return tool == QLatin1String("Korvel") ? ToolProfile::Korvel() : ToolProfile::Varnex();
}

// Searches all descendants by object name and type; T may be a base class such as QWidget or
// QAbstractButton. The pointer returned is not const, which is why tests can edit the fields of a
// const form. A missing widget ends the whole run through qFatal, since a helper that returns a
// value cannot use QVERIFY.
template <class T> T *control(const QWidget &form, const char *name)
{
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("control %s missing", name);
    return found;
}

// The texts come in row order and include row 0, the "<user defined>" entry, so the devices start
// at row 1.
QStringList items(const QWidget &form)
{
    QStringList texts;
    const auto *list = control<QListWidget>(form, "lbDevices");
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

QStringList comboItems(const QWidget &form, const char *name)
{
    QStringList texts;
    const auto *combo = control<QComboBox>(form, name);
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

int currentRow(const QWidget &form)
{
    return control<QListWidget>(form, "lbDevices")->currentRow();
}

// Goes through the list widget's own current row, so the form reacts as it does to the user's
// choice. Setting the row that is already current changes nothing and emits no signal.
void selectRow(const QWidget &form, int row)
{
    control<QListWidget>(form, "lbDevices")->setCurrentRow(row);
}

// Sends real mouse events to the button, and returns after the dialogs raised by the click have
// been answered from the script.
void click(const QWidget &form, const char *name)
{
    QTest::mouseClick(control<QAbstractButton>(form, name), Qt::LeftButton);
}

// Also false when a parent of the widget is disabled, as isEnabled() takes the parents into
// account.
bool enabled(const QWidget &form, const char *name)
{
    return control<QWidget>(form, name)->isEnabled();
}

} // namespace

// A slot ending in _data supplies the rows for the test of the same name, and init and cleanup run
// around each row.
class tst_EnterFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStart_data();
    void firstStart();
    void formPerTool_data();
    void formPerTool();
    void addDevice_data();
    void addDevice();
    void addCancelled();
    void refusedNames_data();
    void refusedNames();
    void saveAndReload();
    void deleteDevices();
    void connectionFields_data();
    void connectionFields();
    void baudAndParityMaps_data();
    void baudAndParityMaps();
    void exitAndWindowClose();
    void languageSwitchKeepsSelection();
    void languageIndex_data();
    void languageIndex();
    void languageByAccessibleToggle();
    void statisticNeverEnabledInVarnex();
    void lunorForm();
    void latestItemName_data();
    void latestItemName();
    void hoverMakesLanguageButtonBold();
    void serialDeviceShownBesidePort();
    void failedSaveIsReported();

private:
    QString dataFile(const QString &tool, const QString &name) const;
    void writeDevices(const QString &tool, const QByteArray &content) const;
    QByteArray devicesContent(const QString &tool) const;
    void writeDictionary(const QByteArray &content);

    // Held by pointer so that init can build new ones for each row and cleanup can drop them at a
    // fixed moment.
    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Lives as long as the test object, outside the data home, so each call of writeDictionary
    // overwrites the same Tool.dic.
    QTemporaryDir m_dictionaryDir;
};

// The pictures have to lie beside the executable before a form is built: firstStart expects both
// logo labels to hold a pixmap.
void tst_EnterFrm::initTestCase()
{
    PlacePictureBesideExecutable(QStringLiteral("Logo.jpg"));
    PlacePictureBesideExecutable(QStringLiteral("OstraLogo.jpg"));
}

// The language outlives a form, so without this reset one test's choice would decide the texts of
// the next.
void tst_EnterFrm::init()
{
    TranslationUnit::Reset();
    m_home = std::make_unique<TempDataHome>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void tst_EnterFrm::cleanup()
{
    // An answer still in the queue means that an expected dialog did not appear. On failure
    // QCOMPARE leaves the function here, and the next init then replaces the objects.
    QCOMPARE(m_dialogs->pending(), 0);
    m_dialogs.reset();
    m_home.reset();
    TranslationUnit::Reset();
}

// The name is appended without a separator, so toolFolder() has to return a path that ends in one.
QString tst_EnterFrm::dataFile(const QString &tool, const QString &name) const
{
    return m_home->toolFolder(tool) + name;
}

// Call it before the form is built. The tool's folder is created first, because a fresh data home
// need not have it. The file is written in binary mode, so the CR LF pairs stay as given and can
// be compared byte for byte later. A failed or short write ends the run.
void tst_EnterFrm::writeDevices(const QString &tool, const QByteArray &content) const
{
    QDir().mkpath(m_home->toolFolder(tool));
    QFile file(dataFile(tool, QStringLiteral("Devices.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write Devices.ini");
}

// Returns the raw bytes, or an empty array when the file cannot be opened.
QByteArray tst_EnterFrm::devicesContent(const QString &tool) const
{
    QFile file(dataFile(tool, QStringLiteral("Devices.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the dictionary in use. Each section is named after a language button without its "btn",
// such as [DE], and holds the texts by key.
void tst_EnterFrm::writeDictionary(const QByteArray &content)
{
    const QString path = m_dictionaryDir.filePath(QStringLiteral("Tool.dic"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the dictionary");
    // Closing flushes the content to disk; OpenDictionary on the next line would otherwise find a
    // file that may still be empty.
    file.close();
    TranslationUnit::OpenDictionary(path);
}

// The default parity depends on the tool: index 0 is "Even, 1 stopbit" for Varnex, index 3 is
// "None, 1 stopbit" for Korvel.
void tst_EnterFrm::firstStart_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("parityIndex");
    QTest::newRow("Varnex") << "Varnex" << 0;
    QTest::newRow("Korvel") << "Korvel" << 3;
}

// With no device file at all, the one entry is "<user defined>" and the fields show the built-in
// defaults. That entry can be neither saved nor deleted, so both buttons are off.
void tst_EnterFrm::firstStart()
{
    QFETCH(QString, tool);
    QFETCH(int, parityIndex);
    const TformEnter form(profileOf(tool));
    QCOMPARE(items(form), QStringList{QStringLiteral("<user defined>")});
    QCOMPARE(currentRow(form), 0);
    QVERIFY(!enabled(form, "btnSave"));
    QVERIFY(!enabled(form, "btnDel"));
    QCOMPARE(control<QTabWidget>(form, "pcProtokolType")->currentIndex(), 0);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 1);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusCommPort")->value(), 1);
    QCOMPARE(control<QComboBox>(form, "cbBaudRate")->currentText(), QStringLiteral("9600"));
    QCOMPARE(control<QComboBox>(form, "cbParity")->currentIndex(), parityIndex);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusTimeout")->value(), 1);
    QVERIFY(!control<QCheckBox>(form, "RTSCheckBox")->isChecked());
    QCOMPARE(control<QLineEdit>(form, "MaskEditSerNo")->text(), QStringLiteral("0000001"));
    QCOMPARE(control<QSpinBox>(form, "PBseLunorCommPort")->value(), 1);
    QCOMPARE(control<QSpinBox>(form, "PBseLunorTimeout")->value(), 1);
    QVERIFY(control<QRadioButton>(form, "rbConvertorUsb")->isChecked());
    QCOMPARE(control<QLineEdit>(form, "edtTCPIPAddress")->text(), QStringLiteral("0.0.0.0"));
    QCOMPARE(control<QSpinBox>(form, "seTCPPort")->value(), 987);
    QCOMPARE(control<QSpinBox>(form, "PBseTCPModbusSlaveID")->value(), 1);
    // The TCP fields have defaults of their own: 19200 against 9600 on the Modbus page, a timeout
    // of 3 against 1, and the same parity for both tools.
    QCOMPARE(control<QComboBox>(form, "cbTCPBaudRate")->currentText(), QStringLiteral("19200"));
    QCOMPARE(control<QComboBox>(form, "cbTCPParity")->currentText(), QStringLiteral("None, 1 stopbit"));
    QCOMPARE(control<QSpinBox>(form, "PBseTCPModbusTimeout")->value(), 3);
    QVERIFY(!control<QCheckBox>(form, "DemoCheckBox")->isChecked());
    QVERIFY(control<QToolButton>(form, "btnEN")->isChecked());
    QCOMPARE(control<QLabel>(form, "lblLanguage")->text(), QStringLiteral("English version"));
    QVERIFY(!control<QLabel>(form, "imgLogo")->pixmap().isNull());
    QVERIFY(!control<QLabel>(form, "imgOstraLogo")->pixmap().isNull());
    // Opening the dialog must not create the device file; that is left to the first device added.
    QVERIFY(!QFile::exists(dataFile(tool, QStringLiteral("Devices.ini"))));
}

void tst_EnterFrm::formPerTool_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("bauds");
    QTest::addColumn<bool>("statistic");
    QTest::addColumn<QString>("proprietaryName");
    QTest::addColumn<QString>("proprietaryCaption");
    QTest::addColumn<QString>("tcpCaption");
    QTest::addColumn<bool>("tcpVisible");
    // The doubled ampersand is Qt's way to show a single one in a tab text, where a lone & would
    // mark a shortcut key.
    QTest::newRow("Varnex") << "Varnex" << QStringList{"4800", "9600", "19200", "38400"} << false
                            << "TabSheetVarnex"
                            << "proprietary Varnex"
                            << "GPRS && TCP/IP" << true;
    QTest::newRow("Korvel") << "Korvel" << QStringList{"9600", "14400", "19200", "38400", "57600", "115200"}
                            << true << "TabSheetLunor"
                            << "proprietary Lunor"
                            << "GPRS" << false;
}

// Covers what depends on the tool's profile next to what both tools share. The TCP baud list is
// the same for both, and its two boxes are disabled, so the user cannot change them.
void tst_EnterFrm::formPerTool()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, bauds);
    QFETCH(bool, statistic);
    QFETCH(QString, proprietaryName);
    QFETCH(QString, proprietaryCaption);
    QFETCH(QString, tcpCaption);
    QFETCH(bool, tcpVisible);
    const TformEnter form(profileOf(tool));
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellan flow system"));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(comboItems(form, "cbBaudRate"), bauds);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would split the macro's arguments.
    QCOMPARE(comboItems(form, "cbTCPBaudRate"), (QStringList{"4800", "9600", "19200", "38400"}));
    const QStringList parities{"Even, 1 stopbit", "Odd, 1 stopbit", "None, 2 stopbit", "None, 1 stopbit"};
    QCOMPARE(comboItems(form, "cbParity"), parities);
    QCOMPARE(comboItems(form, "cbTCPParity"), parities);
    QVERIFY(!enabled(form, "cbTCPBaudRate"));
    QVERIFY(!enabled(form, "cbTCPParity"));
    QCOMPARE(enabled(form, "btnStatistic"), statistic);

    const auto *tabs = control<QTabWidget>(form, "pcProtokolType");
    QCOMPARE(tabs->widget(0), control<QWidget>(form, "TabSheetModbus"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Modbus"));
    QVERIFY(tabs->isTabVisible(0));
    // Page 1 has another object name in each tool and is hidden in both. A hidden tab keeps its
    // index, so the TCP page is at index 2 in either case.
    QCOMPARE(tabs->widget(1), control<QWidget>(form, qPrintable(proprietaryName)));
    QCOMPARE(tabs->tabText(1), proprietaryCaption);
    QVERIFY(!tabs->isTabVisible(1));
    QCOMPARE(tabs->widget(2), control<QWidget>(form, "TabSheetTCPModbus"));
    QCOMPARE(tabs->tabText(2), tcpCaption);
    QCOMPARE(tabs->isTabVisible(2), tcpVisible);

    const QStringList languages{"CZ", "EN", "DE", "SP", "FR", "RU"};
    // The buttons stand in another order than their tags: CZ comes first but has tag 1, while EN
    // has tag 0. The tag is the language index used when the dictionary gives none, as
    // languageIndex shows.
    const QList<int> tags{1, 0, 2, 3, 4, 5};
    for (int i = 0; i < languages.size(); ++i) {
        const auto *button = control<QToolButton>(form, qPrintable(QStringLiteral("btn") + languages.at(i)));
        QCOMPARE(button->text(), languages.at(i));
        QCOMPARE(button->property("tag").toInt(), tags.at(i));
    }
    QCOMPARE(control<QToolButton>(form, "btnRU")->toolTip(), QStringLiteral("Rusian version"));
}

// Both baud indexes mean 9600: Varnex's list starts with 4800, so 9600 is index 1, while Korvel's
// starts with 9600 at index 0.
void tst_EnterFrm::addDevice_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("parityIndex");
    QTest::newRow("Varnex") << "Varnex" << 1 << 0;
    QTest::newRow("Korvel") << "Korvel" << 0 << 3;
}

void tst_EnterFrm::addDevice()
{
    QFETCH(QString, tool);
    QFETCH(int, baudIndex);
    QFETCH(int, parityIndex);
    const TformEnter form(profileOf(tool));
    // Edits on "<user defined>" do not go into the new device: it starts from the key defaults.
    control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(9);
    // One answer for each of the two clicks, used in this order. The second name shows that a
    // comma and an underscore are accepted.
    m_dialogs->answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("Hall2"))
        .answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("Pump,_DN50"));
    click(form, "btnAdd");
    click(form, "btnAdd");
    QCOMPARE(items(form), (QStringList{"<user defined>", "Hall2", "Pump,_DN50"}));
    QCOMPARE(currentRow(form), 2);
    // The new device is selected and already written, so there is nothing to save, but it can be
    // deleted.
    QVERIFY(!enabled(form, "btnSave"));
    QVERIFY(enabled(form, "btnDel"));
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 1);
    const ScriptedDialogs::Call &ask = m_dialogs->calls().first();
    QCOMPARE(ask.caption, QStringLiteral("New device"));
    QCOMPARE(ask.text, QStringLiteral("Please insert name of new device"));

    // Read while the form is still open and without a click on Save: adding a device writes the
    // file by itself.
    const IniFile devices(dataFile(tool, QStringLiteral("Devices.ini")));
    QCOMPARE(devices.Sections(), (QStringList{"Hall2", "Pump,_DN50"}));
    // The comparison covers the order of the keys as well as their names, so a key that is added,
    // dropped or moved in the file fails here.
    const QStringList keys{"DeviceType",       "ModbusSlaveID",     "ModbusComPort",      "ModbusBaudRate",
                           "ModbusParity",     "ModbusTimeout",     "ModbusRTS",          "RSSerNo",
                           "RSComPort",        "RSTimeout",         "RSConvertor",        "GPRSIPAddress",
                           "GPRSPort",         "GPRSModbusSlaveID", "GPRSModbusBaudRate", "GPRSModbusParity",
                           "GPRSModbusTimeout"};
    QCOMPARE(devices.Keys(QStringLiteral("Hall2")), keys);
    const QString hall = QStringLiteral("Hall2");
    QCOMPARE(devices.ReadString(hall, QStringLiteral("ModbusSlaveID")), QStringLiteral("1"));
    QCOMPARE(devices.ReadInteger(hall, QStringLiteral("ModbusBaudRate"), -1), baudIndex);
    QCOMPARE(devices.ReadInteger(hall, QStringLiteral("ModbusParity"), -1), parityIndex);
    QCOMPARE(devices.ReadString(hall, QStringLiteral("ModbusRTS")), QStringLiteral("0"));
    // The field shows this serial number padded to seven digits, "0000001", but the file holds the
    // plain number.
    QCOMPARE(devices.ReadString(hall, QStringLiteral("RSSerNo")), QStringLiteral("1"));
    QCOMPARE(devices.ReadString(hall, QStringLiteral("GPRSIPAddress")), QStringLiteral("0.0.0.0"));
    QCOMPARE(devices.ReadInteger(hall, QStringLiteral("GPRSPort"), -1), 987);
    QCOMPARE(devices.ReadInteger(hall, QStringLiteral("GPRSModbusTimeout"), -1), 3);
}

// A cancelled name changes nothing: the list keeps its one entry and no file comes into being.
void tst_EnterFrm::addCancelled()
{
    const TformEnter form(ToolProfile::Varnex());
    m_dialogs->answer(TDialogKind::InputBox, TAnswer::Cancel);
    click(form, "btnAdd");
    QCOMPARE(items(form), QStringList{QStringLiteral("<user defined>")});
    QVERIFY(!QFile::exists(dataFile(QStringLiteral("Varnex"), QStringLiteral("Devices.ini"))));
}

// The rows also fix which check wins when a name breaks more than one rule.
void tst_EnterFrm::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Invalid device name!\r\n");
    // This local text hides the helper function control() for the rest of the function.
    const QString control = invalid + QStringLiteral("Device name cannot contain control characters (tabs, line breaks).");
    const QString duplicate = QStringLiteral("Duplicate device name!");
    QTest::newRow("blank inside") << "my meter" << invalid + "Device name cannot contains space.";
    // A blank in the middle has a message of its own. The next two rows have a blank at an end and
    // expect the other text, so the ends are checked before the inside.
    QTest::newRow("leading blank") << " meter" << invalid + "Device name cannot begin or end with a blank.";
    QTest::newRow("trailing blank") << "meter " << invalid + "Device name cannot begin or end with a blank.";
    QTest::newRow("empty") << "" << invalid + "Device name cannot be empty.";
    QTest::newRow("opening bracket") << "a[b" << invalid + "Device name cannot contain \"[\".";
    QTest::newRow("closing bracket") << "a]b" << invalid + "Device name cannot contain \"]\".";
    QTest::newRow("equals sign") << "a=b" << invalid + "Device name cannot contain \"=\".";
    QTest::newRow("semicolon") << "a;b" << invalid + "Device name cannot contain \";\".";
    // A tab counts as a control character, not as a blank.
    QTest::newRow("tab") << "a\tb" << control;
    QTest::newRow("line feed") << "a\nb" << control;
    QTest::newRow("existing") << "Meter1" << duplicate;
    // Names are compared without regard to case, so "METER1" collides with "Meter1".
    QTest::newRow("existing, other case") << "METER1" << duplicate;
    // This name has a blank inside, yet the expected message is the one for duplicates: the search
    // for an existing name comes before the check for blanks.
    QTest::newRow("the user-defined entry") << "<user defined>" << duplicate;
}

// One click leads to two dialogs, the question for the name and the error. After the error the
// name is not asked for again, and the list and the bytes of the file are as before.
void tst_EnterFrm::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QByteArray before = "[Meter1]\r\nModbusSlaveID=4\r\n";
    writeDevices(QStringLiteral("Varnex"), before);
    const TformEnter form(ToolProfile::Varnex());
    m_dialogs->answer(TDialogKind::InputBox, TAnswer::Ok, name).answer(TDialogKind::Error, TAnswer::Ok);
    click(form, "btnAdd");
    QCOMPARE(m_dialogs->calls().last().kind, TDialogKind::Error);
    QCOMPARE(m_dialogs->calls().last().text, message);
    QCOMPARE(items(form), (QStringList{"<user defined>", "Meter1"}));
    QCOMPARE(devicesContent(QStringLiteral("Varnex")), before);
}

// Saves a device with values that all differ from the defaults, then reads them back twice: from
// the file and from a second form. A field that was not stored would show its default and fail.
void tst_EnterFrm::saveAndReload()
{
    const QString tool = QStringLiteral("Varnex");
    {
        const TformEnter form(ToolProfile::Varnex());
        m_dialogs->answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("Pump"));
        click(form, "btnAdd");
        // The first edit of a stored device enables Save; the remaining fields are changed after
        // that.
        control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(12);
        QVERIFY(enabled(form, "btnSave"));
        control<QSpinBox>(form, "PBseModbusCommPort")->setValue(3);
        control<QComboBox>(form, "cbBaudRate")->setCurrentIndex(3);
        control<QComboBox>(form, "cbParity")->setCurrentIndex(2);
        control<QSpinBox>(form, "PBseModbusTimeout")->setValue(5);
        control<QCheckBox>(form, "RTSCheckBox")->setChecked(true);
        control<QLineEdit>(form, "MaskEditSerNo")->setText(QStringLiteral("1234567"));
        control<QSpinBox>(form, "PBseLunorCommPort")->setValue(4);
        control<QSpinBox>(form, "PBseLunorTimeout")->setValue(9);
        // Stored as RSConvertor=1, as the check of the file below shows.
        control<QRadioButton>(form, "rbConvertorRs232")->setChecked(true);
        control<QLineEdit>(form, "edtTCPIPAddress")->setText(QStringLiteral("10.0.0.5"));
        control<QSpinBox>(form, "seTCPPort")->setValue(502);
        control<QSpinBox>(form, "PBseTCPModbusSlaveID")->setValue(17);
        control<QSpinBox>(form, "PBseTCPModbusTimeout")->setValue(7);
        // The page in front belongs to the device: index 2 is saved as DeviceType=2 and brings the
        // same page back on reload.
        control<QTabWidget>(form, "pcProtokolType")->setCurrentIndex(2);
        click(form, "btnSave");
        QVERIFY(!enabled(form, "btnSave"));

        // Unsaved edits are lost when another device is selected.
        control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(99);
        selectRow(form, 0);
        QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 1);
        QVERIFY(!enabled(form, "btnDel"));
        // Edits on "<user defined>" do not enable Save, since no stored device stands behind that
        // entry.
        control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(5);
        QVERIFY(!enabled(form, "btnSave"));
        // Leaves Pump selected when the form closes, so the second form is expected to open on row
        // 1. The 99 typed before was dropped, so the file still says 12.
        selectRow(form, 1);
    }
    const IniFile devices(dataFile(tool, QStringLiteral("Devices.ini")));
    const QString pump = QStringLiteral("Pump");
    QCOMPARE(devices.ReadString(pump, QStringLiteral("DeviceType")), QStringLiteral("2"));
    QCOMPARE(devices.ReadString(pump, QStringLiteral("ModbusSlaveID")), QStringLiteral("12"));
    QCOMPARE(devices.ReadString(pump, QStringLiteral("ModbusRTS")), QStringLiteral("1"));
    QCOMPARE(devices.ReadString(pump, QStringLiteral("RSSerNo")), QStringLiteral("1234567"));
    QCOMPARE(devices.ReadString(pump, QStringLiteral("RSConvertor")), QStringLiteral("1"));
    QCOMPARE(devices.ReadString(pump, QStringLiteral("GPRSIPAddress")), QStringLiteral("10.0.0.5"));

    // Nothing is selected by hand in this form: row 1 is the device that was current when the
    // first one closed.
    const TformEnter form(ToolProfile::Varnex());
    QCOMPARE(currentRow(form), 1);
    QCOMPARE(control<QTabWidget>(form, "pcProtokolType")->currentIndex(), 2);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 12);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusCommPort")->value(), 3);
    QCOMPARE(control<QComboBox>(form, "cbBaudRate")->currentText(), QStringLiteral("38400"));
    QCOMPARE(control<QComboBox>(form, "cbParity")->currentIndex(), 2);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusTimeout")->value(), 5);
    QVERIFY(control<QCheckBox>(form, "RTSCheckBox")->isChecked());
    QCOMPARE(control<QLineEdit>(form, "MaskEditSerNo")->text(), QStringLiteral("1234567"));
    QCOMPARE(control<QSpinBox>(form, "PBseLunorCommPort")->value(), 4);
    QCOMPARE(control<QSpinBox>(form, "PBseLunorTimeout")->value(), 9);
    QVERIFY(control<QRadioButton>(form, "rbConvertorRs232")->isChecked());
    QCOMPARE(control<QLineEdit>(form, "edtTCPIPAddress")->text(), QStringLiteral("10.0.0.5"));
    QCOMPARE(control<QSpinBox>(form, "seTCPPort")->value(), 502);
    QCOMPARE(control<QSpinBox>(form, "PBseTCPModbusSlaveID")->value(), 17);
    QCOMPARE(control<QSpinBox>(form, "PBseTCPModbusTimeout")->value(), 7);
    QVERIFY(!enabled(form, "btnSave"));
    QVERIFY(enabled(form, "btnDel"));
}

// Works down from three devices to none. The slave IDs 2, 3 and 4 tell A, B and C apart, so the
// field shows which device was loaded after each deletion.
void tst_EnterFrm::deleteDevices()
{
    writeDevices(QStringLiteral("Korvel"),
                 "[A]\r\nModbusSlaveID=2\r\n[B]\r\nModbusSlaveID=3\r\n[C]\r\nModbusSlaveID=4\r\n");
    const TformEnter form(ToolProfile::Korvel());
    // Row 0 is "<user defined>", so row 2 is B.
    selectRow(form, 2);
    m_dialogs->answer(TDialogKind::YesNo, TAnswer::No);
    click(form, "btnDel");
    QCOMPARE(items(form), (QStringList{"<user defined>", "A", "B", "C"}));
    QCOMPARE(m_dialogs->calls().last().text, QStringLiteral("Do you really want to delete device \"B\"?"));

    // With B gone, row 2 is C: the selection keeps its place, and the field must follow to C's
    // slave ID 4.
    m_dialogs->answer(TDialogKind::YesNo, TAnswer::Yes);
    click(form, "btnDel");
    QCOMPARE(items(form), (QStringList{"<user defined>", "A", "C"}));
    QCOMPARE(currentRow(form), 2);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 4);

    // The last entry goes: the one before it is selected.
    m_dialogs->answer(TDialogKind::YesNo, TAnswer::Yes);
    click(form, "btnDel");
    QCOMPARE(items(form), (QStringList{"<user defined>", "A"}));
    QCOMPARE(currentRow(form), 1);
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 2);

    m_dialogs->answer(TDialogKind::YesNo, TAnswer::Yes);
    click(form, "btnDel");
    QCOMPARE(items(form), QStringList{QStringLiteral("<user defined>")});
    // Without devices the selection falls back to row 0, with the default slave ID 1 and both
    // buttons off.
    QCOMPARE(currentRow(form), 0);
    QVERIFY(!enabled(form, "btnDel"));
    QVERIFY(!enabled(form, "btnSave"));
    QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 1);
    // The sections have to be gone from the file too, not just from the list on the screen.
    QVERIFY(IniFile(dataFile(QStringLiteral("Korvel"), QStringLiteral("Devices.ini"))).Sections().isEmpty());
}

// Each row gives the body of a device section and the settings expected after the button is
// pressed. Keys left out of the body fall back to their defaults. Service closes the dialog with
// result 7, Statistic with 1.
void tst_EnterFrm::connectionFields_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>(
        "fields"); // Address, Protocol, ComPort, Baud, Parity, StopBits, Timeout, Rts
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    const QByteArray modbus = "DeviceType=0\r\nModbusSlaveID=17\r\nModbusComPort=3\r\nModbusBaudRate=2\r\n"
                              "ModbusParity=1\r\nModbusTimeout=2\r\nModbusRTS=1\r\n";
    const QByteArray tcp =
        "DeviceType=2\r\nGPRSIPAddress=192.168.1.10\r\nGPRSPort=502\r\nGPRSModbusSlaveID=9\r\n"
        "GPRSModbusTimeout=4\r\nModbusRTS=1\r\nModbusComPort=5\r\n";
    const QByteArray proprietary = "DeviceType=1\r\nRSSerNo=1234567\r\nRSComPort=4\r\nRSTimeout=9\r\n";
    const QString noHost = QStringLiteral("0.0.0.0");
    QTest::newRow("Modbus") << "Varnex" << modbus << false << "btnService" << 7
                            << QList<int>{17, 1, 3, 8, 1, 0, 2000, 2} << noHost << 987;
    // Address and port are missing in the body and become 1. In Korvel's longer list baud index 5
    // is 115200, code 12; parity index 2, "None, 2 stopbit", splits into parity 0 and stop bits 2;
    // 60 seconds give 60000 ms.
    QTest::newRow("Modbus, Korvel statistic")
        << "Korvel" << QByteArray("ModbusBaudRate=5\r\nModbusParity=2\r\nModbusTimeout=60\r\n") << false
        << "btnStatistic" << 1 << QList<int>{1, 1, 1, 12, 0, 2, 60000, 0} << noHost << 987;
    // The body also sets ModbusRTS=1 and ModbusComPort=5, but on the TCP page both come out as 0,
    // so serial values do not leak in. Baud code 8 is the TCP default of 19200.
    QTest::newRow("TCP") << "Varnex" << tcp << false << "btnService" << 7
                         << QList<int>{9, 2, 0, 8, 0, 0, 4000, 0} << "192.168.1.10" << 502;
    // The serial number is used as the address. DeviceType 1 gives protocol 0, whereas DeviceType
    // 0 gives protocol 1, so the two numberings must not be mixed up.
    QTest::newRow("proprietary") << "Varnex" << proprietary << false << "btnService" << 7
                                 << QList<int>{1234567, 0, 4, 6, 0, 0, 9000, 0} << noHost << 987;
    // An empty serial number cannot be read as a number, and the address becomes 1.
    QTest::newRow("proprietary, serial number not a number")
        << "Korvel" << QByteArray("DeviceType=1\r\nRSSerNo=\r\n") << false << "btnService" << 7
        << QList<int>{1, 0, 1, 6, 0, 0, 1000, 0} << noHost << 987;
    // Demo mode changes only the protocol, to 3; the other fields are those of the first Modbus
    // row.
    QTest::newRow("demo on the Modbus tab") << "Varnex" << modbus << true << "btnService" << 7
                                            << QList<int>{17, 3, 3, 8, 1, 0, 2000, 2} << noHost << 987;
    QTest::newRow("demo on the TCP tab") << "Varnex" << tcp << true << "btnService" << 7
                                         << QList<int>{9, 3, 0, 8, 0, 0, 4000, 0} << "192.168.1.10" << 502;
}

// The section header is added here. The form is shown first, so that its being hidden after the
// click proves that the button closed it. The settings are read after that, from the closed form.
void tst_EnterFrm::connectionFields()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, device);
    QFETCH(bool, demo);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QList<int>, fields);
    QFETCH(QString, host);
    QFETCH(int, port);
    writeDevices(tool, "[Meter]\r\n" + device);
    TformEnter form(profileOf(tool));
    selectRow(form, 1);
    form.SetDemoMode(demo);
    form.show();
    click(form, qPrintable(button));
    QCOMPARE(form.result(), result);
    QVERIFY(!form.isVisible());
    const TConnectionSettings &s = form.Settings();
    QCOMPARE((QList<int>{s.Address, s.Protocol, s.ComPort, s.BaudCode, s.ParityCode, s.StopBitsCode,
                         s.TimeoutMs, s.RtsCode}),
             fields);
    QCOMPARE(s.HostAddress, host);
    QCOMPARE(s.HostPort, port);
}

// Checks that the list positions stored in the file turn into the right codes, for both the Modbus
// and the TCP page. Baud rows keep parity index 3, which gives 0 and 0, so that only the baud code
// varies.
void tst_EnterFrm::baudAndParityMaps_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("parityIndex");
    QTest::addColumn<QList<int>>("codes"); // baud, parity, stop bits
    // Code by position, for 4800, 9600, 19200 and 38400. The TCP page has this list in both tools,
    // so the Korvel TCP rows use it as well.
    const QList<int> varnexBauds{5, 6, 8, 9};
    // Code by position for Korvel's Modbus page, from 9600 to 115200; index 1 is 14400 here and
    // not 9600.
    const QList<int> korvelBauds{6, 7, 8, 9, 11, 12};
    for (int i = 0; i < 4; ++i) {
        QTest::addRow("Varnex Modbus baud %d", i)
            << "Varnex" << 0 << i << 3 << QList<int>{varnexBauds.at(i), 0, 0};
        QTest::addRow("Korvel TCP baud %d", i)
            << "Korvel" << 2 << i << 3 << QList<int>{varnexBauds.at(i), 0, 0};
        QTest::addRow("Varnex TCP baud %d", i)
            << "Varnex" << 2 << i << 3 << QList<int>{varnexBauds.at(i), 0, 0};
    }
    for (int i = 0; i < 6; ++i)
        QTest::addRow("Korvel Modbus baud %d", i)
            << "Korvel" << 0 << i << 3 << QList<int>{korvelBauds.at(i), 0, 0};
    // Index 4 is one past the end of Varnex's four rates, as 6 is for Korvel's six. Together with
    // -1 they fall back to code 6, which is 9600.
    QTest::newRow("Varnex baud outside the list") << "Varnex" << 0 << 4 << 3 << QList<int>{6, 0, 0};
    QTest::newRow("Korvel baud outside the list") << "Korvel" << 0 << 6 << 3 << QList<int>{6, 0, 0};
    QTest::newRow("negative baud index") << "Korvel" << 0 << -1 << 3 << QList<int>{6, 0, 0};
    // Pairs of parity and stop bits code in list order: even, odd, none with two stop bits, none
    // with one.
    const QList<QList<int>> parities{{2, 0}, {1, 0}, {0, 2}, {0, 0}};
    for (const QString &tool : {QStringLiteral("Varnex"), QStringLiteral("Korvel")}) {
        for (int tab : {0, 2}) {
            // Index 1 is 14400, code 7, only on Korvel's Modbus page; the other three lists have
            // 9600 there, code 6.
            const int baud = tab == 0 && tool == QLatin1String("Korvel") ? 7 : 6; // index 1
            for (int i = 0; i < 4; ++i)
                QTest::addRow("%s tab %d parity %d", qPrintable(tool), tab, i)
                    << tool << tab << 1 << i << QList<int>{baud, parities.at(i).at(0), parities.at(i).at(1)};
            // Index 4 is past the four parities and gives the same codes as index 3: no parity,
            // one stop bit.
            QTest::addRow("%s tab %d parity outside the list", qPrintable(tool), tab)
                << tool << tab << 1 << 4 << QList<int>{baud, 0, 0};
        }
    }
}

// Writes a device holding just the page, the baud index and the parity index. The key prefix
// follows the page, so tab 2 with baud index 1 gives "GPRSModbusBaudRate=1".
void tst_EnterFrm::baudAndParityMaps()
{
    QFETCH(QString, tool);
    QFETCH(int, tab);
    QFETCH(int, baudIndex);
    QFETCH(int, parityIndex);
    QFETCH(QList<int>, codes);
    const QByteArray prefix = tab == 0 ? "Modbus" : "GPRSModbus";
    writeDevices(tool, "[Meter]\r\nDeviceType=" + QByteArray::number(tab) + "\r\n" + prefix +
                           "BaudRate=" + QByteArray::number(baudIndex) + "\r\n" + prefix +
                           "Parity=" + QByteArray::number(parityIndex) + "\r\n");
    TformEnter form(profileOf(tool));
    selectRow(form, 1);
    // Makes sure that the codes come from the intended page. For Korvel this holds for tab 2 as
    // well, though formPerTool finds that tab hidden when the form opens.
    QCOMPARE(control<QTabWidget>(form, "pcProtokolType")->currentIndex(), tab);
    click(form, "btnService");
    const TConnectionSettings &s = form.Settings();
    QCOMPARE((QList<int>{s.BaudCode, s.ParityCode, s.StopBitsCode}), codes);
}

// Three ways out have to give the same result: the Exit button, closing the window and the Escape
// key.
void tst_EnterFrm::exitAndWindowClose()
{
    TformEnter form(ToolProfile::Korvel());
    form.show();
    click(form, "btnExit");
    QCOMPARE(form.result(), int(TformEnter::mrExit));
    // Clears the result of the step before, which would otherwise satisfy the next check by
    // itself. The form is shown again because the exit has hidden it.
    form.setResult(0);
    form.show();
    QVERIFY(form.close());
    QCOMPARE(form.result(), int(TformEnter::mrExit));
    form.setResult(0);
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(form.result(), int(TformEnter::mrExit));
}

// German translates many keys and French just EXIT, so the step from one to the other shows what
// happens to missing keys. The outer form and the one after it share nothing but TranslationUnit
// and the files.
void tst_EnterFrm::languageSwitchKeepsSelection()
{
    writeDictionary(
        "[DE]\r\nDEV_LIST=Geraeteliste:\r\nSERV=Wartung\r\nSTAT=Statistik\r\nEXIT=Ende\r\n"
        "MODBUS=Modbus-DE\r\nMODBUS_SLAVE_ID=Slave-Adresse:\r\nCOM_PORT_NUM=Schnittstelle:\r\n"
        "BAUD_RATE=Baudrate:\r\nPARITY=Paritaet:\r\nTIMEOUT=Zeitlimit [s]:\r\nRTS_FLOW=RTS-Steuerung:\r\n"
        "DEMO=Demobetrieb\r\nUSER_DEF=<benutzerdefiniert>\r\n[FR]\r\nEXIT=Sortie\r\n");
    writeDevices(QStringLiteral("Varnex"), "[A]\r\nModbusSlaveID=5\r\n[B]\r\nModbusSlaveID=6\r\n");
    {
        const TformEnter form(ToolProfile::Varnex());
        selectRow(form, 2);
        // Leaves an unsaved 40 on device B, whose stored slave ID is 6, to see what the language
        // change does with it.
        control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(40);
        QVERIFY(enabled(form, "btnSave"));
        click(form, "btnDE");
        QCOMPARE(TranslationUnit::LanguageSection(), QStringLiteral("DE"));
        // Not taken from the dictionary written above, which has no key for it; the label shows
        // the tooltip of the chosen button.
        QCOMPARE(control<QLabel>(form, "lblLanguage")->text(), QStringLiteral("Deutsch Version"));
        QCOMPARE(control<QLabel>(form, "lblDevList")->text(), QStringLiteral("Geraeteliste:"));
        QCOMPARE(control<QPushButton>(form, "btnService")->text(), QStringLiteral("Wartung"));
        QCOMPARE(control<QPushButton>(form, "btnStatistic")->text(), QStringLiteral("Statistik"));
        QCOMPARE(control<QPushButton>(form, "btnExit")->text(), QStringLiteral("Ende"));
        QCOMPARE(control<QTabWidget>(form, "pcProtokolType")->tabText(0), QStringLiteral("Modbus-DE"));
        QCOMPARE(control<QLabel>(form, "lblModbusSlaveID")->text(), QStringLiteral("Slave-Adresse:"));
        QCOMPARE(control<QLabel>(form, "lblComPortNum")->text(), QStringLiteral("Schnittstelle:"));
        QCOMPARE(control<QLabel>(form, "lblBaudRate")->text(), QStringLiteral("Baudrate:"));
        QCOMPARE(control<QLabel>(form, "lblParity")->text(), QStringLiteral("Paritaet:"));
        QCOMPARE(control<QLabel>(form, "lblTimeout")->text(), QStringLiteral("Zeitlimit [s]:"));
        QCOMPARE(control<QCheckBox>(form, "RTSCheckBox")->text(), QStringLiteral("RTS-Steuerung:"));
        QCOMPARE(control<QCheckBox>(form, "DemoCheckBox")->text(), QStringLiteral("Demobetrieb"));
        // Only the first entry is translated; device names are the user's own and stay as they
        // are.
        QCOMPARE(items(form), (QStringList{"<benutzerdefiniert>", "A", "B"}));
        // The selected device stays selected and is read again: the unsaved edit is gone.
        QCOMPARE(currentRow(form), 2);
        QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), 6);
        QVERIFY(!enabled(form, "btnSave"));

        // A language without some keys keeps the texts shown before for them.
        click(form, "btnFR");
        QCOMPARE(control<QPushButton>(form, "btnExit")->text(), QStringLiteral("Sortie"));
        QCOMPARE(control<QPushButton>(form, "btnService")->text(), QStringLiteral("Wartung"));
        QCOMPARE(control<QLabel>(form, "lblLanguage")->text(), QStringLiteral("French version"));
        QVERIFY(control<QToolButton>(form, "btnFR")->isChecked());
        QVERIFY(!control<QToolButton>(form, "btnDE")->isChecked());
        // Back to German before the form closes, as the next form is checked against German texts.
        click(form, "btnDE");
    }
    // The language holds for the rest of the process: the next start dialog opens in it.
    const TformEnter next(ToolProfile::Varnex());
    QVERIFY(control<QToolButton>(next, "btnDE")->isChecked());
    QCOMPARE(control<QPushButton>(next, "btnService")->text(), QStringLiteral("Wartung"));
    QCOMPARE(items(next).first(), QStringLiteral("<benutzerdefiniert>"));
    // The remembered device B is found again although the first entry now has another text.
    QCOMPARE(currentRow(next), 2);
}

// A valid LANG_INDEX of the language's section wins in Varnex. If it is missing, is not a number
// or has no section, the button's tag is used: CZ with "x1" gives 1, RU gives 5, SP gives 3.
// Korvel takes the tag in any case, so DE gives 2 and not 7.
void tst_EnterFrm::languageIndex_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("index");
    QTest::newRow("Varnex, LANG_INDEX") << "Varnex"
                                        << "btnDE" << 7;
    QTest::newRow("Varnex, LANG_INDEX not a number") << "Varnex"
                                                     << "btnCZ" << 1;
    QTest::newRow("Varnex, no LANG_INDEX") << "Varnex"
                                           << "btnRU" << 5;
    QTest::newRow("Varnex, no section") << "Varnex"
                                        << "btnSP" << 3;
    QTest::newRow("Korvel ignores LANG_INDEX") << "Korvel"
                                               << "btnDE" << 2;
    QTest::newRow("Korvel, tag") << "Korvel"
                                 << "btnRU" << 5;
    // The button is checked already: the click applies the language again, its LANG_INDEX included.
    QTest::newRow("English, pressed again") << "Varnex"
                                            << "btnEN" << 4;
}

void tst_EnterFrm::languageIndex()
{
    QFETCH(QString, tool);
    QFETCH(QString, button);
    QFETCH(int, index);
    writeDictionary("[DE]\r\nLANG_INDEX=7\r\n[CZ]\r\nLANG_INDEX=x1\r\n[RU]\r\nEXIT=Exit-RU\r\n"
                    "[EN]\r\nLANG_INDEX=4\r\n");
    const TformEnter form(profileOf(tool));
    // Opening the dialog shows the language in use and chooses none.
    QCOMPARE(TranslationUnit::LanguageIndex(), 0);
    click(form, qPrintable(button));
    QCOMPARE(TranslationUnit::LanguageIndex(), index);
    // Dropping the three letters "btn" leaves the section name, so "btnDE" gives "DE".
    QCOMPARE(TranslationUnit::LanguageSection(), button.mid(3));
}

// An assistive tool checks a language button with its Toggle action, which clicks nothing.
void tst_EnterFrm::languageByAccessibleToggle()
{
    writeDictionary("[CZ]\r\nEXIT=Konec\r\nLANG_INDEX=9\r\n");
    const TformEnter form(ToolProfile::Varnex());
    auto *button = control<QToolButton>(form, "btnCZ");
    QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Toggling changes the checked state and emits toggled(), but not clicked(). The language
    // therefore has to follow the checked state, or the button would look chosen while the texts
    // stayed the same.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(button->isChecked());
    QCOMPARE(TranslationUnit::LanguageSection(), QStringLiteral("CZ"));
    QCOMPARE(TranslationUnit::LanguageIndex(), 9);
    QCOMPARE(control<QPushButton>(form, "btnExit")->text(), QStringLiteral("Konec"));
    // The label repeats the button's tooltip, whatever that text is.
    QCOMPARE(control<QLabel>(form, "lblLanguage")->text(), button->toolTip());
}

void tst_EnterFrm::lunorForm()
{
    // A dictionary beside the program must not reach a tool with fixed English texts.
    writeDictionary("[EN]\r\nEXIT=Leave\r\nUSER_DEF=<own>\r\n");
    const TformEnter form(ToolProfile::Lunor());
    QCOMPARE(form.windowTitle(), QStringLiteral("LUNOR"));
    const auto *tabs = control<QTabWidget>(form, "pcProtokolType");
    // This tool opens on its proprietary page, which is hidden when the other two tools start.
    QCOMPARE(tabs->currentWidget(), control<QWidget>(form, "TabSheetLunor"));
    QVERIFY(tabs->isTabVisible(1));
    QCOMPARE(tabs->tabText(1), QStringLiteral("proprietary Lunor"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("GPRS"));
    QCOMPARE(control<QSpinBox>(form, "PBseLunorCommPort")->maximum(), 255);
    QCOMPARE(items(form), QStringList{"<user defined>"});
    QCOMPARE(control<QPushButton>(form, "btnExit")->text(), QStringLiteral("Exit"));
    // With fixed texts there is nothing to switch to, so every language but English is off.
    for (const char *name : {"btnCZ", "btnDE", "btnSP", "btnFR", "btnRU"})
        QVERIFY(!enabled(form, name));
    QVERIFY(enabled(form, "btnEN"));
    // In Varnex pressing English again applies its dictionary section, as languageIndex shows.
    // Here the same press must leave "Exit" alone and not turn it into "Leave".
    click(form, "btnEN");
    QCOMPARE(control<QLabel>(form, "lblLanguage")->text(), QStringLiteral("English version"));
    QCOMPARE(control<QPushButton>(form, "btnExit")->text(), QStringLiteral("Exit"));
}

// Runs through the actions that refresh the form, namely selecting, saving, changing the language
// and adding a device, to see that none of them switches the button on. Korvel at the end shows
// that the button can be enabled at all.
void tst_EnterFrm::statisticNeverEnabledInVarnex()
{
    writeDevices(QStringLiteral("Varnex"), "[A]\r\nModbusSlaveID=5\r\n");
    const TformEnter form(ToolProfile::Varnex());
    QVERIFY(!enabled(form, "btnStatistic"));
    selectRow(form, 1);
    QVERIFY(!enabled(form, "btnStatistic"));
    control<QSpinBox>(form, "PBseModbusSlaveID")->setValue(8);
    click(form, "btnSave");
    click(form, "btnCZ");
    QVERIFY(!enabled(form, "btnStatistic"));
    m_dialogs->answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("B"));
    click(form, "btnAdd");
    selectRow(form, 0);
    QVERIFY(!enabled(form, "btnStatistic"));
    const TformEnter korvel(ToolProfile::Korvel());
    QVERIFY(enabled(korvel, "btnStatistic"));
}

// The remembered name is looked up without regard to case, so "b" finds B in row 2. A name that is
// not in the list, or no settings file, leads to row 0.
void tst_EnterFrm::latestItemName_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("toolIni");
    QTest::addColumn<int>("row");
    QTest::newRow("Varnex") << "Varnex" << QByteArray("[Enter]\r\nLatestItemName=B\r\n") << 2;
    QTest::newRow("Korvel") << "Korvel" << QByteArray("[Enter]\r\nLatestItemName=A\r\n") << 1;
    QTest::newRow("other case") << "Varnex" << QByteArray("[Enter]\r\nLatestItemName=b\r\n") << 2;
    QTest::newRow("unknown device") << "Varnex" << QByteArray("[Enter]\r\nLatestItemName=Zed\r\n") << 0;
    QTest::newRow("no file") << "Korvel" << QByteArray() << 0;
}

// Checks both directions: the name in the tool's ini file chooses the row on opening, and the row
// current at the end is written back. Each form has its own block, so it is destroyed before the
// file is read.
void tst_EnterFrm::latestItemName()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, toolIni);
    QFETCH(int, row);
    writeDevices(tool, "[A]\r\nModbusSlaveID=5\r\n[B]\r\nModbusSlaveID=6\r\n");
    // The file is named after the tool, such as Varnex.ini, and lies beside Devices.ini.
    const QString iniPath = dataFile(tool, tool + QStringLiteral(".ini"));
    if (!toolIni.isEmpty()) {
        QFile file(iniPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toolIni);
    }
    {
        const TformEnter form(profileOf(tool));
        QCOMPARE(currentRow(form), row);
        // A in row 1 has slave ID 5 and B in row 2 has 6, hence row + 4; row 0 shows the default
        // 1.
        QCOMPARE(control<QSpinBox>(form, "PBseModbusSlaveID")->value(), row == 0 ? 1 : row + 4);
        // Picks a row other than the current one, so that there is a change to remember: from A to
        // B, otherwise to A.
        selectRow(form, row == 1 ? 2 : 1);
    }
    QCOMPARE(IniFile(iniPath).ReadString(QStringLiteral("Enter"), QStringLiteral("LatestItemName")),
             row == 1 ? QStringLiteral("B") : QStringLiteral("A"));
    {
        const TformEnter form(profileOf(tool));
        selectRow(form, 0);
    }
    // The first entry is remembered by its text like a device, so the older name does not stay
    // behind.
    QCOMPARE(IniFile(iniPath).ReadString(QStringLiteral("Enter"), QStringLiteral("LatestItemName")),
             QStringLiteral("<user defined>"));
}

void tst_EnterFrm::hoverMakesLanguageButtonBold()
{
    TformEnter form(ToolProfile::Varnex());
    form.show();
    // The mouse moves are sent to a window that is really on the screen, so the test waits for it
    // to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList names{"btnCZ", "btnEN", "btnDE", "btnSP", "btnFR", "btnRU"};
    // Two buttons in turn, since the second move also shows that the first button loses its bold
    // font when the mouse leaves it.
    for (const QString &hovered : {QStringLiteral("btnDE"), QStringLiteral("btnRU")}) {
        QTest::mouseMove(control<QToolButton>(form, qPrintable(hovered)));
        // Keeps trying while events are processed, because the font may change only after
        // mouseMove has returned. The plain comparisons after it then see the settled state.
        QTRY_VERIFY(control<QToolButton>(form, qPrintable(hovered))->font().bold());
        for (const QString &name : names)
            QCOMPARE(control<QToolButton>(form, qPrintable(name))->font().bold(), name == hovered);
    }
}

// A port listed under [ComPorts] shows the device given there. Other ports are counted from one,
// but ttyS names from zero: 1 gives /dev/ttyS0 and 12 gives /dev/ttyS11.
void tst_EnterFrm::serialDeviceShownBesidePort()
{
    QDir().mkpath(m_home->toolFolder(QStringLiteral("Korvel")));
    QFile ini(dataFile(QStringLiteral("Korvel"), QStringLiteral("Korvel.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[ComPorts]\r\n3=/dev/ttyUSB7\r\n");
    // Flushes the mapping to disk before the form is built and reads it.
    ini.close();
    writeDevices(QStringLiteral("Korvel"), "[Hall]\r\nModbusComPort=3\r\n");
    const TformEnter form(ToolProfile::Korvel());
    QCOMPARE(control<QLabel>(form, "lblModbusComDevice")->text(), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(control<QLabel>(form, "lblLunorComDevice")->text(), QStringLiteral("/dev/ttyS0"));
    selectRow(form, 1);
    QCOMPARE(control<QLabel>(form, "lblModbusComDevice")->text(), QStringLiteral("/dev/ttyUSB7"));
    control<QSpinBox>(form, "PBseModbusCommPort")->setValue(12);
    QCOMPARE(control<QLabel>(form, "lblModbusComDevice")->text(), QStringLiteral("/dev/ttyS11"));
    // The same mapping serves both port fields, so port 3 leads to ttyUSB7 here as well.
    control<QSpinBox>(form, "PBseLunorCommPort")->setValue(3);
    QCOMPARE(control<QLabel>(form, "lblLunorComDevice")->text(), QStringLiteral("/dev/ttyUSB7"));
}

void tst_EnterFrm::failedSaveIsReported()
{
    // A folder where the file should be: nothing can be written there.
    QVERIFY(QDir().mkpath(dataFile(QStringLiteral("Varnex"), QStringLiteral("Devices.ini"))));
    const TformEnter form(ToolProfile::Varnex());
    // The name itself is valid, so the question is answered normally and the error can only come
    // from the writing.
    m_dialogs->answer(TDialogKind::InputBox, TAnswer::Ok, QStringLiteral("A"))
        .answer(TDialogKind::Error, TAnswer::Ok);
    click(form, "btnAdd");
    QCOMPARE(m_dialogs->calls().last().kind, TDialogKind::Error);
    // Compares just the beginning, which leaves the rest of the text free; on failure the full
    // text is printed.
    QVERIFY2(m_dialogs->calls().last().text.startsWith(QStringLiteral("Cannot write the device list")),
             qPrintable(m_dialogs->calls().last().text));
    // Nothing stands behind the name, so the list does not offer it.
    QCOMPARE(items(form), QStringList{QStringLiteral("<user defined>")});
    QCOMPARE(control<QListWidget>(form, "lbDevices")->currentRow(), 0);
}

// The widgets built by the tests need a QApplication, which this macro creates before it runs
// them.
QTEST_MAIN(tst_EnterFrm)
#include "tst_EnterFrm.moc"
