#pragma once

#include "ToolProfile.h"
#include "link/SerialPorts.h"
#include "model/IniFile.h"
#include "operations/ConnectDevice.h"
#include "operations/DeviceList.h"

#include <QButtonGroup>
#include <QDialog>
#include <QTimer>
#include <QVariant>
#include <memory>

class QAbstractButton;
class QComboBox;
class QSpinBox;
class QToolButton;
namespace Ui {
class TformEnter;
}

// The start dialog of every session: the device list kept in "Devices.ini", the connection
// settings of the chosen protocol tab, the language and demo mode. Its modal result is
// mrService, mrStatistic or mrExit (also when the window is closed); after Service or Statistic,
// Settings() holds the connection the session asks for.
class TformEnter : public QDialog
{
    Q_OBJECT
public:
    enum TModalResult : int
    {
        mrStatistic = 1,
        mrExit = 2,
        mrService = 7
    };

    explicit TformEnter(const ToolProfile &profile, QWidget *parent = nullptr);
    // Remembers the selected device as "LatestItemName".
    ~TformEnter() override;

    const TConnectionSettings &Settings() const { return m_settings; }
    bool DemoMode() const;
    void SetDemoMode(bool demo);

    // Why Devices.ini cannot hold the name as a section; empty for a valid name.
    static QString DeviceNameRefusal(const QString &name);

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A key of Devices.ini and the control it fills.
    struct TDeviceKey
    {
        DeviceList::TKey Key;
        QWidget *Control;
    };

    void FormCreate();
    void TranslateCaptions();
    void FillDeviceList();
    void LoadDevice(const QString &name);
    void SaveDevice(const QString &name);
    void DeleteDevice(const QString &name);
    void LoadDefaults();
    void SaveLatestDevice();

    void lbDevicesClick();
    void btnAddClick();
    void btnSaveClick();
    void btnDelClick();
    void DeviceDetailChange();
    void btnLangClick(QToolButton *button);
    void btnCZMouseMove(QToolButton *button);
    void btnServiceStatisticClick();
    void btnFindMeterClick();
    void finish(TModalResult result);

    QList<QToolButton *> languageButtons() const;
    void selectDevice(int row);
    int deviceRow(const QString &name) const;
    void loadImages();
    // Beside each COM number: the device it leads to, whether it is there, and the system's ports.
    void showComDevices();
    void refreshPorts();
    // Maps the COM number of the spin box to the port chosen in, or typed into, the combo box.
    void choosePort(QComboBox *combo, QSpinBox *spin, const QString &text);
    void saveDevices();

    QVariant controlValue(QWidget *control) const;
    void setControlValue(QWidget *control, const QVariant &value);
    void watchChanges(QWidget *control);

    std::unique_ptr<Ui::TformEnter> ui;
    const ToolProfile m_profile;
    const QList<TBaudChoice> m_modbusBaudRates;
    IniFile m_devices;
    QString m_toolIniPath;
    QString m_userDefined;
    // Whether the language button pressed last was already checked: its click then changes no state.
    bool m_languageWasChecked = false;
    QButtonGroup m_convertor;
    QList<TDeviceKey> m_keys;
    TConnectionSettings m_settings;
    // The system's ports, looked at again while the dialog is open: adapters come and go.
    QList<TSystemPort> m_ports;
    QTimer m_portWatch;
};
