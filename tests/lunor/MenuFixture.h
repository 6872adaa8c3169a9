#pragma once

#include "support/FailingLink.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDataHome.h"

#include "link/DemoCommunication.h"
#include "lunor/MenuFrm.h"
#include "model/Places.h"
#include "operations/ConnectDevice.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <optional>

// A Lunor meter behind a register protocol of the test's choice: its values in a map, written
// values kept there, every request counted.
class StoreLink : public TFailingLink
{
public:
    StoreLink(uint8_t protocol, int firmware) : TFailingLink(protocol, TToolKind::Lunor), firmware(firmware)
    {
    }

    bool Open() override { return true; }
    bool ReadFirmwareVersion(int &version) override
    {
        version = firmware;
        return true;
    }
    bool ReadInteger(int address, int32_t &value) override
    {
        value = values[address];
        return true;
    }
    bool WriteInteger(int address, int32_t value) override
    {
        values[address] = value;
        return true;
    }

    int firmware;
    std::map<int, int32_t> values;
};

// A per-user folder for the demo file and the settings (unless the simulator fixture made one
// already), the program folder of the built Lunor tool (structures, address maps) and scripted
// dialogs.
class MenuFixture
{
public:
    explicit MenuFixture(const TempDataHome *simulatorHome = nullptr)
    {
        if (!simulatorHome)
            m_ownHome.emplace();
        m_home = simulatorHome ? simulatorHome : &*m_ownHome;
        Places::RedirectProgramFolder(qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Lunor"));
        QDir().mkpath(m_home->toolFolder(QStringLiteral("Lunor")));
    }
    ~MenuFixture() { Places::RedirectProgramFolder({}); }

    // The demo file, [Demo] keys being 0-based addresses.
    void writeDemoValues(const QByteArray &content)
    {
        QFile demo(demoFile());
        if (!demo.open(QIODevice::WriteOnly) || demo.write(content) < 0)
            qFatal("cannot write the demo file");
    }
    QString demoFile() const
    {
        return m_home->toolFolder(QStringLiteral("Lunor")) + QStringLiteral("DemoValues.dat");
    }
    QString toolIni() const
    {
        return m_home->toolFolder(QStringLiteral("Lunor")) + QStringLiteral("Lunor.ini");
    }
    ScriptedDialogs &dialogs() { return m_dialogs; }

    static std::unique_ptr<TformMenu> open(std::unique_ptr<TMyCommunication> link)
    {
        auto window = std::make_unique<TformMenu>(ToolProfile::Lunor());
        window->Setup(std::move(link), TConnectionSettings{});
        window->show();
        return window;
    }

private:
    std::optional<TempDataHome> m_ownHome;
    const TempDataHome *m_home;
    ScriptedDialogs m_dialogs;
};

template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("control %s missing", name);
    return found;
}

// The tree item at a path of item texts from the top.
inline QTreeWidgetItem *treeItem(const QObject &window, const QStringList &path)
{
    auto *tree = control<QTreeWidget>(window, "tvMenu");
    QTreeWidgetItem *found = nullptr;
    for (const QString &text : path) {
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *candidate = found ? found->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == text)
                next = candidate;
        }
        if (!next)
            qFatal("tree item %s missing", qPrintable(path.join(QLatin1Char('/'))));
        found = next;
    }
    return found;
}

inline void select(const QObject &window, const QStringList &path)
{
    control<QTreeWidget>(window, "tvMenu")->setCurrentItem(treeItem(window, path));
}

// Answers the modal password dialog the next event-loop turn brings: types each attempt and
// presses OK while the dialog stays open, then presses Cancel if it is still open. Records the
// dialog's group caption.
inline void answerPasswordDialog(const QStringList &attempts, QString *caption = nullptr)
{
    QTimer::singleShot(0, [=] {
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (!dialog) {
            qWarning("no password dialog");
            return;
        }
        if (caption)
            *caption = control<QGroupBox>(*dialog, "gbPassword")->title();
        for (const QString &typed : attempts) {
            if (!dialog || !dialog->isVisible())
                return;
            auto *entry = control<QLineEdit>(*dialog, "eValue");
            entry->clear();
            QTest::keyClicks(entry, typed);
            control<QPushButton>(*dialog, "btnOK")->click();
        }
        if (dialog && dialog->isVisible())
            control<QPushButton>(*dialog, "btnCancel")->click();
    });
}
