#pragma once

#include "model/MenuNodeClass.h"

#include <memory>

class QGridLayout;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Copies the built menu tree into the tree control, depth first; each control item carries its
// TMenuNode, which must outlive the items.
void FillTreeView(const TMenuNodes &menu, QTreeWidget &tree);

// The TMenuNode an item of FillTreeView carries; null for other items and for null.
const TMenuNode *MenuNodeOf(const QTreeWidgetItem *item);

// The editor area beside a service window's tree: at most one frame, for the item chosen last.
class TEditorArea
{
public:
    TEditorArea(QTreeWidget &tree, QWidget &area, QGridLayout &layout);
    ~TEditorArea();

    // The tree's selection changed: the selected item becomes the chosen one. While an operation
    // of the window waits for the meter the editor on show stays and the tree goes back to its
    // item: false.
    bool Choose(const QWidget &window);
    // The menu node of the chosen item; null for none or a plain item.
    const TMenuNode *ChosenNode() const;
    // Shows the frame made for the chosen item, in place of the one on show.
    void Show(std::unique_ptr<QWidget> frame);
    void Clear();
    QWidget *Current() const { return m_current.get(); }

private:
    QTreeWidget &m_tree;
    QWidget &m_area;
    QGridLayout &m_layout;
    QTreeWidgetItem *m_chosen = nullptr;
    std::unique_ptr<QWidget> m_current;
};
