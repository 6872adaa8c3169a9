/*
 * Runs a Varnex service window against a simulator process, so that tests can drive the modem tabs
 * and look at what is painted. start() must succeed first: it writes the same address map for the
 * window and the simulator, starts the simulator, connects the link and hands it to the window.
 * The other session methods then work on that window, and two free functions read colours off the
 * widgets given to them.
 */
#include "ModemFixture.h"

#include "WindowProbe.h"
#include "widgets/WaitFrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {
constexpr int Firmware = 2139;

// Registers count from 1 here but from 0 in ModemRegister: GSM_PORT 2641 is ModemRegister::Port
// 2640.
TAddressMap modemAddressMap()
{
    return FixtureAddressMapWith({
        {QStringLiteral("GSM_PRESSENT"), 1016},
        {QStringLiteral("GSM_GATEWAY0"), 2651},
        {QStringLiteral("GSM_USER0"), 2683},
        {QStringLiteral("GSM_PASSWORD0"), 2689},
        {QStringLiteral("GSM_PORT"), 2641},
        {QStringLiteral("GSM_PIN"), 2643},
        {QStringLiteral("GSM_PHONE_1_H"), 2621},
        {QStringLiteral("GSM_PHONE_1_L"), 2623},
        {QStringLiteral("GSM_PHONE_2_H"), 2625},
        {QStringLiteral("GSM_PHONE_2_L"), 2627},
        {QStringLiteral("GSM_PHONE_3_H"), 2629},
        {QStringLiteral("GSM_PHONE_3_L"), 2631},
        {QStringLiteral("GSM_EMPTY_PIPE"), 2601},
        {QStringLiteral("GSM_ZERO_FLOW"), 2603},
        {QStringLiteral("GSM_ERROR_DETECT"), 2605},
        {QStringLiteral("GSM_EMPTY_PIPE_SEND"), 2607},
        {QStringLiteral("GSM_ZERO_FLOW_SEND"), 2609},
        {QStringLiteral("GSM_DATA_INTERVAL"), 2611},
    });
}
} // namespace

ModemSession::ModemSession() = default;

bool ModemSession::start()
{
    folder.addFirmware(Firmware);
    folder.writeFile(QStringLiteral("Varnex_Error.dat"), "Error 1\r\n");
    const TAddressMap map = modemAddressMap();
    // Replaces the Modbus2139.dat that addFirmware has just written from the plain fixture map, so
    // this must come second; otherwise the window's map would lack the GSM keys.
    map.SaveToFile(folder.filePath(QStringLiteral("Modbus%1.dat").arg(Firmware)));
    const QString simulatorMap = simulator.filePath(QStringLiteral("Modbus.dat"));
    map.SaveToFile(simulatorMap);
    simulator.writeValuesFile("[Demo]\n999=4321\n[Passwords]\nPASSWORD_USER=1111\n");
    simulator.setArguments(
        {QStringLiteral("--firmware"), QString::number(Firmware), QStringLiteral("--address-map"), simulatorMap});
    if (!simulator.startSerial(1))
        return false;
    link = ConnectedLink(TToolKind::Varnex, pkModbusRtu, &simulator);
    if (!link)
        return false;
    window = std::make_unique<TformKorvelMenu>(ToolProfile::Varnex());
    window->Setup(*link, Firmware, pkModbusRtu);
    window->show();
    return true;
}

void ModemSession::enterTab(const QString &name)
{
    PasswordDialogs passwords;
    passwords.then(PasswordDialogs::Enter(QStringLiteral("1111")));
    showTab(*window, name);
    // Exactly one dialog must have come up: a tab that opens without asking fails here, and so
    // does a second prompt.
    QCOMPARE(passwords.shown(), 1);
    QCOMPARE(currentTab(*window), name);
}

QStringList ModemSession::waitsDuring(const std::function<void()> &body)
{
    QStringList waits;
    QTimer watch;
    // Fires only while body lets events run, so a wait window that comes and goes between two
    // ticks is missed.
    QObject::connect(&watch, &QTimer::timeout, [&waits] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *wait = qobject_cast<TformWait *>(w); wait && wait->isVisible()) {
                const QString seen = QStringLiteral("%1 %2").arg(wait->windowTitle()).arg(wait->Gauge()->value());
                // Only a change from the last entry is kept: a gauge seen at 10, 10, 20 gives two
                // entries.
                if (waits.isEmpty() || waits.last() != seen)
                    waits << seen;
            }
        }
    });
    watch.start(5);
    body();
    return waits;
}

QString ModemSession::text(const QString &labelName) const
{
    return control<QLabel>(labelName)->text();
}

QColor CircleColour(const QLabel &shape)
{
    // Integer halves: a 17 by 17 image is read at pixel 8, 8.
    const QImage image = shape.pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor TextColour(const QLineEdit &edit)
{
    return edit.palette().color(QPalette::Text);
}
