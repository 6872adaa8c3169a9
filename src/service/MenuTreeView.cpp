/*
 * Fills a tree control from the menu nodes and keeps one editor frame in step with the tree's
 * selection. Each item carries the address of its node as a number, which MenuNodeOf turns back
 * into a pointer. Choose records the selected item, ChosenNode yields its node, and Show puts the
 * frame for it into the layout.
 */
#include "MenuTreeView.h"

#include "widgets/OperationGuard.h"

#include <QGridLayout>
#include <QTreeWidget>

namespace {
constexpr int MenuNodeRole = Qt::UserRole;

void attach(QTreeWidgetItem *item, const TMenuNode &node)
{
    item->setText(0, node.Text);
    item->setData(0, MenuNodeRole, QVariant::fromValue(quintptr(&node)));
    for (const auto &child : node.Children)
        attach(new QTreeWidgetItem(item), *child);
}
} // namespace

void FillTreeView(const TMenuNodes &menu, QTreeWidget &tree)
{
    tree.clear();
    for (const auto &top : menu)
        attach(new QTreeWidgetItem(&tree), *top);
}

const TMenuNode *MenuNodeOf(const QTreeWidgetItem *item)
{
    return item ? reinterpret_cast<const TMenuNode *>(item->data(0, MenuNodeRole).value<quintptr>())
                : nullptr;
}

TEditorArea::TEditorArea(QTreeWidget &tree, QWidget &area, QGridLayout &layout)
    : m_tree(tree), m_area(area), m_layout(layout)
{
}

TEditorArea::~TEditorArea() = default;

bool TEditorArea::Choose(const QWidget &window)
{
    if (TOperationGuard::Busy(window)) {
        // Blocked because setting the current item would emit the tree's selection signals again
        // during the step back.
        const QSignalBlocker blocker(m_tree);
        m_tree.setCurrentItem(m_chosen);
        return false;
    }
    const QList<QTreeWidgetItem *> selected = m_tree.selectedItems();
    m_chosen = selected.isEmpty() ? nullptr : selected.first();
    return true;
}

const TMenuNode *TEditorArea::ChosenNode() const
{
    return MenuNodeOf(m_chosen);
}

void TEditorArea::Show(std::unique_ptr<QWidget> frame)
{
    // The old frame goes first, so it has left grid cell 0,0 when the new one enters.
    m_current.reset();
    frame->setParent(&m_area);
    m_layout.addWidget(frame.get(), 0, 0);
    frame->show();
    m_current = std::move(frame);
}

void TEditorArea::Clear()
{
    m_current.reset();
}
