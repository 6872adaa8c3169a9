#include "MenuNodeClass.h"

#include <QHash>
#include <QList>
#include <unordered_set>

namespace {

// Children by parent Id, each list in node order, with what an item needs to know of them: one
// pass over the nodes instead of one per folder.
class ChildIndex
{
public:
    struct Children
    {
        QList<const TNode *> Nodes;
        int FolderCount = 0;
        const TNode *LastValue = nullptr;
    };

    explicit ChildIndex(const TNodes &nodes)
    {
        for (const auto &node : nodes) {
            Children &children = m_children[node->ParentId];
            children.Nodes.append(node.get());
            if (node->IsFolder())
                ++children.FolderCount;
            else
                children.LastValue = node.get();
        }
    }
    const Children &Of(int32_t parentId) const
    {
        const auto found = m_children.constFind(parentId);
        return found == m_children.cend() ? m_none : *found;
    }

private:
    QHash<int32_t, Children> m_children;
    const Children m_none;
};

std::unique_ptr<TMenuNode> makeItem(const TNode &folder, TDisplayTextRule rule)
{
    auto item = std::make_unique<TMenuNode>();
    item->Id = folder.Id;
    item->ParentId = folder.ParentId;
    item->Text = folder.GetDisplayText(rule);
    item->Node = &folder;
    return item;
}

// The Ids whose children are placed. Only the first item of an Id gets them: with Ids repeated in
// a file, every copy of a folder would take all of them again, doubling the tree with each level,
// and a folder that is its own ancestor would never end. So each record is placed once at most.
using PlacedIds = std::unordered_set<int32_t>;

void buildChildren(const ChildIndex &index, TMenuNode &root, TDisplayTextRule rule, PlacedIds &placed)
{
    root.Children.clear();
    if (!placed.insert(root.Id).second)
        return;
    // Depth first on a stack of our own: a crafted file can nest deeper than the call stack goes.
    struct Level
    {
        TMenuNode *Item;
        const QList<const TNode *> *Children;
        qsizetype Next;
    };
    std::vector<Level> stack{{&root, &index.Of(root.Id).Nodes, 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.Next == level.Children->size()) {
            stack.pop_back();
            continue;
        }
        const TNode *child = level.Children->at(level.Next++);
        if (!child->IsFolder())
            continue;
        level.Item->Children.push_back(makeItem(*child, rule));
        TMenuNode &added = *level.Item->Children.back();
        const ChildIndex::Children &grandChildren = index.Of(child->Id);
        if (grandChildren.FolderCount > 0) {
            if (placed.insert(child->Id).second)
                stack.push_back({&added, &grandChildren.Nodes, 0});
        } else if (grandChildren.LastValue) {
            added.Node = grandChildren.LastValue;
        }
    }
}

} // namespace

void BuildMenu(TMenuNodes &menu, const TNodes &nodes, TDisplayTextRule rule)
{
    menu.clear();
    const ChildIndex index(nodes);
    // The top level holds the children of Id 0.
    PlacedIds placed{0};
    for (const TNode *node : index.Of(0).Nodes) {
        if (!node->IsFolder())
            continue;
        menu.push_back(makeItem(*node, rule));
        buildChildren(index, *menu.back(), rule, placed);
    }
}

void BuildChildren(const TNodes &nodes, TMenuNode &item, TDisplayTextRule rule)
{
    PlacedIds placed;
    buildChildren(ChildIndex(nodes), item, rule, placed);
}
