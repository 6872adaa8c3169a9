// Writes structure files that no shipped firmware holds but a broken or crafted file can: Ids
// repeated so that folders fan out level by level, a folder that is its own parent, a folder with
// Id 0. They seed fuzz_NodeClass beside the shipped files, so that a menu tree built in more than
// linear time shows up as a time-out.
//   fuzz_seeds OUT_DIR

#include "model/Errors.h"
#include "model/NodeClass.h"

#include <QDir>
#include <cstdio>

namespace {

void append(TNodes &nodes, int32_t id, int32_t parentId, int32_t kind)
{
    auto node = std::make_unique<TNode>();
    node->Id = id;
    node->ParentId = parentId;
    node->Kind = kind;
    node->Name = QStringLiteral("N%1").arg(id);
    nodes.Append(std::move(node));
}

// One folder, then per level two folders with the same Id under the Id of the level above.
TNodes fanOut(int depth)
{
    TNodes nodes;
    append(nodes, 1, 0, nkMenu);
    for (int32_t id = 2; id <= depth + 1; ++id) {
        append(nodes, id, id - 1, nkMenu);
        append(nodes, id, id - 1, nkMenu);
    }
    append(nodes, depth + 2, depth + 1, nkEdit);
    return nodes;
}

TNodes selfParent()
{
    TNodes nodes;
    append(nodes, 5, 0, nkMenu);
    append(nodes, 5, 5, nkMenu);
    append(nodes, 6, 5, nkEdit);
    return nodes;
}

TNodes zeroId()
{
    TNodes nodes;
    append(nodes, 0, 0, nkMenu);
    append(nodes, 1, 0, nkPasw);
    append(nodes, 2, 1, nkMenu);
    append(nodes, 3, 2, nkEdit);
    return nodes;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: fuzz_seeds OUT_DIR\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    try {
        if (!folder.mkpath(QStringLiteral(".")))
            throw EToolError(QStringLiteral("Cannot create folder \"%1\".").arg(folder.path()));
        fanOut(20).SaveToFile(folder.filePath(QStringLiteral("crafted_fan_out_20.dat")));
        selfParent().SaveToFile(folder.filePath(QStringLiteral("crafted_self_parent.dat")));
        zeroId().SaveToFile(folder.filePath(QStringLiteral("crafted_zero_id.dat")));
    } catch (const EToolError &e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
