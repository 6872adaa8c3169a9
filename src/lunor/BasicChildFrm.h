#pragma once

#include "operations/LunorStatistics.h"

#include <QList>
#include <QWidget>
#include <memory>

class QAction;
namespace Ui {
class TformBasicChild;
}

// A menu item that opens a statistics level.
struct TLevelItem
{
    QString Name;
    QString Caption;
    TStatLevel Level;
};
// "Month", "Day", "Hour", "5 Min" in menu order.
const QList<TLevelItem> &LevelItems();

// The base of the Lunor main window's MDI children: the title panel, and the menu that the main
// window's menu bar shows while the child is active. Closing a child frees it.
class TformBasicChild : public QWidget
{
    Q_OBJECT
public:
    explicit TformBasicChild(const QString &title, QWidget *parent = nullptr);
    ~TformBasicChild() override;

    QString Title() const;
    // The title panel's caption and the window caption.
    void SetTitle(const QString &title);
    // The items of the main window's menu bar while this child is active, in order.
    const QList<QAction *> &MenuActions() const { return m_menu; }
    // Closes the MDI window that holds the child; its close query applies.
    void CloseChild();

Q_SIGNALS:
    // A level item of the child's menu: the main window opens that level as from its own menu.
    void LevelChosen(TStatLevel level);

protected:
    // Where the derived window puts its controls, below the title panel.
    QWidget *ClientArea() const;
    // Appends an item (a plain action or a submenu's action) to the child's menu.
    void AddMenuAction(QAction *action);
    // Appends "Month", "Day", "Hour" and "5 Min", which open levels as the main window's items
    // do, and "Options", which stays disabled in a child.
    void AddLevelItems();

private:
    std::unique_ptr<Ui::TformBasicChild> ui;
    QList<QAction *> m_menu;
};
