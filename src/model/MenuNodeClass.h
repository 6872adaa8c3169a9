#pragma once

#include "NodeClass.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TMenuNode;
// Owning; items keep their address while the tree lives, so tree-view items can point at them.
using TMenuNodes = std::vector<std::unique_ptr<TMenuNode>>;

// One item of the service menu tree. Only folders become items; a folder without sub-folders stands
// for its last value child, so selecting it opens that value's editor.
class TMenuNode
{
public:
    int32_t Id = 0;
    int32_t ParentId = 0;
    QString Text;
    TMenuNodes Children;
    const TNode *Node = nullptr; // a node of the window's TNodes, not owned
};

// Clears menu and builds the whole tree from the top-level folders of nodes, in node order.
// Value nodes at the top level and folders whose parent is no folder of the tree do not appear.
// Each node becomes one item at most: where Ids repeat, only the first item of an Id gets children.
void BuildMenu(TMenuNodes &menu, const TNodes &nodes, TDisplayTextRule rule = TDisplayTextRule::Language);
// Clears and fills item.Children from nodes, recursing into sub-folders.
void BuildChildren(const TNodes &nodes, TMenuNode &item, TDisplayTextRule rule = TDisplayTextRule::Language);
