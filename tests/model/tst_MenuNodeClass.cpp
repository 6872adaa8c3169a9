/*
 * Checks how BuildMenu() and BuildChildren() turn a flat list of nodes, linked by ParentId, into a
 * tree of menu items. Compact strings describe both sides: nodesOf() makes the list from one, and
 * render() turns the finished tree back into another for comparison. Folders become items, while
 * values do not; a folder below the top level that has values but no sub-folder points at the last
 * of them. Items hold pointers into the node list, so the list must outlive the tree.
 */
#include "model/MenuNodeClass.h"
#include "model/TranslationUnit.h"

#include <QSet>
#include <QTest>

// Node lists are written as "Id:ParentId:Kind ..." and trees as "Id(children)"; an item that
// stands for another node than its own folder shows it as "Id=NodeId".
namespace {

// Each entry needs three parts, because at() does not accept an index past the end. A part that is
// no number becomes 0, which would quietly make a top-level entry or a folder. The name N plus Id
// is what the text checks expect for nodes without texts.
TNodes nodesOf(const QString &text)
{
    TNodes nodes;
    for (const QString &entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        auto node = std::make_unique<TNode>();
        node->Id = parts.at(0).toInt();
        node->ParentId = parts.at(1).toInt();
        node->Kind = parts.at(2).toInt();
        node->Name = QStringLiteral("N%1").arg(node->Id);
        nodes.Append(std::move(node));
    }
    return nodes;
}

// Goes depth first and keeps the order of the items. Since Ids are compared, a node replaced by
// another with the same Id does not show; tests with repeated Ids compare pointers instead.
QString render(const TMenuNodes &items)
{
    QStringList parts;
    for (const auto &item : items) {
        QString text = QString::number(item->Id);
        if (item->Node->Id != item->Id)
            text += QLatin1Char('=') + QString::number(item->Node->Id);
        if (!item->Children.empty())
            text += QLatin1Char('(') + render(item->Children) + QLatin1Char(')');
        parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

// Every item of the tree with the node it stands for.
void collect(const TMenuNodes &items, QList<const TNode *> &nodes)
{
    for (const auto &item : items) {
        // Collects addresses and not Ids, so that two records with the same Id stay distinct.
        nodes << item->Node;
        collect(item->Children, nodes);
    }
}

} // namespace

class tst_MenuNodeClass : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The language that texts() selects lives in TranslationUnit and not in this object, hence the
    // reset before each test and data row.
    void init() { TranslationUnit::Reset(); }
    void shape_data();
    void shape();
    void itemFields();
    void leafPointsAtLastValue();
    void texts();
    void rebuildClears();
    void buildChildrenAlone();
    void selfAncestorStops();
    void repeatedIdsPlaceEachRecordOnce_data();
    void repeatedIdsPlaceEachRecordOnce();
};

void tst_MenuNodeClass::shape_data()
{
    QTest::addColumn<QString>("nodes");
    QTest::addColumn<QString>("tree");

    QTest::newRow("empty structure") << ""
                                     << "";
    QTest::newRow("top-level folders in order") << "1:0:0 2:0:0 3:0:9"
                                                << "1 2 3";
    QTest::newRow("top-level value dropped") << "1:0:2 2:0:0 3:0:4"
                                             << "2";
    // Folder 2 holds values 3 and 4 and no sub-folder, so its item keeps Id 2 but stands for node
    // 4, the last one.
    QTest::newRow("two values, no sub-folder: leaf for the last") << "1:0:0 2:1:0 3:2:2 4:2:1"
                                                                  << "1(2=4)";
    // One sub-folder is enough to make 2 a plain folder: value 4 gets no item, and 2 does not
    // stand for it. The next row shows that the order of the two makes no difference.
    QTest::newRow("sub-folder and value: value not shown") << "1:0:0 2:1:0 3:2:0 4:2:2"
                                                           << "1(2(3))";
    QTest::newRow("value before the sub-folder") << "1:0:0 2:1:0 4:2:2 3:2:0 5:3:1"
                                                 << "1(2(3=5))";
    QTest::newRow("orphan folder") << "1:0:0 2:7:0 3:2:2"
                                   << "1";
    // Node 2 is a value and gets no item, so folder 3 below it cannot be reached and is left out
    // with its own value.
    QTest::newRow("folder under a value") << "1:0:0 2:1:2 3:2:0 4:3:2"
                                          << "1";
    QTest::newRow("empty folder keeps itself") << "1:0:0 2:1:0"
                                               << "1(2)";
    // Folder 1 has two values and no sub-folder, yet it keeps its own node. The rule of the last
    // value starts one level further down.
    QTest::newRow("top level never takes a value's place") << "1:0:0 2:1:2 3:1:2"
                                                           << "1";
    // Kind 9 behaves as a folder at any level, but 3:0:9 above and this row show that it is still
    // told apart by its node, not by its place.
    QTest::newRow("kind 9 leaf stands for its value") << "1:0:0 2:1:9 3:2:2"
                                                      << "1(2=3)";
    QTest::newRow("kind 9 with a sub-folder") << "1:0:0 2:1:9 3:2:0 4:2:2"
                                              << "1(2(3))";
    QTest::newRow("unknown kinds are values") << "1:0:0 2:1:0 3:2:7 4:1:8"
                                              << "1(2=3)";
    // Folder 5 is listed first and so comes before 4. Its parent follows it in the list, so
    // building cannot rely on parents coming first.
    QTest::newRow("children follow node order, not Id order") << "5:1:0 1:0:0 4:1:0 6:5:2 7:4:0 8:7:11 9:7:12"
                                                              << "1(5=6 4(7=9))";
    QTest::newRow("deep") << "1:0:0 2:1:0 3:2:0 4:3:0 5:4:13 6:1:0"
                          << "1(2(3(4=5)) 6)";
    QTest::newRow("child listed before its parent") << "3:2:2 2:1:0 1:0:0"
                                                    << "1(2=3)";
    // The first record 2 takes both records 3, and the second 2 stays empty. Value 4 serves both
    // copies of 3, so the limit to one place concerns folders, not the values they stand for.
    QTest::newRow("repeated Ids: children under the first copy only") << "1:0:0 2:1:0 2:1:0 3:2:0 3:2:0 4:3:2"
                                                                      << "1(2(3=4 3=4) 2)";
}

void tst_MenuNodeClass::shape()
{
    QFETCH(QString, nodes);
    QFETCH(QString, tree);
    // Declared before the menu so that it is destroyed after it; render() follows the pointers
    // from the items into this list.
    const TNodes list = nodesOf(nodes);
    TMenuNodes menu;
    BuildMenu(menu, list);
    QCOMPARE(render(menu), tree);
}

void tst_MenuNodeClass::itemFields()
{
    const TNodes nodes = nodesOf("10:0:0 20:10:9 30:20:0 40:30:2");
    TMenuNodes menu;
    BuildMenu(menu, nodes);
    QCOMPARE(menu.size(), size_t(1));
    const TMenuNode &top = *menu[0];
    QCOMPARE(top.Id, 10);
    QCOMPARE(top.ParentId, 0);
    QCOMPARE(top.Node, &nodes[0]);
    const TMenuNode &password = *top.Children[0];
    QCOMPARE(password.Id, 20);
    QCOMPARE(password.ParentId, 10);
    QCOMPARE(password.Node, &nodes[1]); // opens the password editor
    const TMenuNode &leaf = *password.Children[0];
    QCOMPARE(leaf.Id, 30);
    // The item keeps the Id, parent and text of folder 30 and takes just Node from value 40. Code
    // that needs the value must go through Node, not through Id.
    QCOMPARE(leaf.ParentId, 20);
    QCOMPARE(leaf.Text, QStringLiteral("N30")); // the folder's text, not the value's
    QCOMPARE(leaf.Node, &nodes[3]);
    QVERIFY(leaf.Children.empty());
}

void tst_MenuNodeClass::leafPointsAtLastValue()
{
    // Two values with the same Id: the node itself is taken, not the first one with that Id.
    const TNodes nodes = nodesOf("1:0:0 2:1:0 3:2:2 3:2:4");
    TMenuNodes menu;
    BuildMenu(menu, nodes);
    QCOMPARE(menu[0]->Children[0]->Node, &nodes[3]);
    QCOMPARE(menu[0]->Children[0]->Node->Kind, int(nkISel));
}

void tst_MenuNodeClass::texts()
{
    TNodes nodes = nodesOf("1:0:0 2:1:0 3:2:2");
    nodes[0].Texts.push_back(TNodeText{{"Measurement", "Měření"}});
    nodes[1].Texts.push_back(TNodeText{{"Flow"}});
    nodes[2].Texts.push_back(TNodeText{{"Value", "Hodnota"}});
    // Index 1 selects the second text of each node. Node 1 has one, while node 2 has a single text
    // and falls back to its Name.
    TranslationUnit::SetLanguageIndex(1);
    TMenuNodes menu;
    BuildMenu(menu, nodes);
    QCOMPARE(menu[0]->Text, QStringLiteral("Měření"));
    QCOMPARE(menu[0]->Children[0]->Text, QStringLiteral("N2")); // no Czech name: Name
    // The same nodes and language, but this rule passes over the texts, so node 1 shows N1
    // although it has a translation.
    BuildMenu(menu, nodes, TDisplayTextRule::NameOnly);
    QCOMPARE(menu[0]->Text, QStringLiteral("N1"));
    QCOMPARE(menu[0]->Children[0]->Text, QStringLiteral("N2"));
}

void tst_MenuNodeClass::rebuildClears()
{
    const TNodes first = nodesOf("1:0:0 2:0:0 3:1:0");
    const TNodes second = nodesOf("7:0:0");
    TMenuNodes menu;
    BuildMenu(menu, first);
    QCOMPARE(render(menu), QStringLiteral("1(3) 2"));
    BuildMenu(menu, second);
    QCOMPARE(render(menu), QStringLiteral("7"));
    // The temporary list is gone after this statement, which does no harm because an empty list
    // leaves no item to point into it.
    BuildMenu(menu, TNodes());
    QVERIFY(menu.empty());
}

// BuildChildren() finds the children through the Id of the item, so an item with nothing but an Id
// is enough. It replaces the old children instead of adding to them, as the stale one here and the
// second call with Id 2 show.
void tst_MenuNodeClass::buildChildrenAlone()
{
    const TNodes nodes = nodesOf("1:0:0 2:1:0 3:2:0 4:3:2 5:1:2");
    TMenuNode item;
    item.Id = 1;
    item.Children.push_back(std::make_unique<TMenuNode>()); // stale, must go
    BuildChildren(nodes, item);
    QCOMPARE(render(item.Children), QStringLiteral("2(3=4)"));
    // Building from a folder below the top gives the same subtree as the whole build.
    item.Id = 2;
    BuildChildren(nodes, item);
    QCOMPARE(render(item.Children), QStringLiteral("3=4"));
}

void tst_MenuNodeClass::selfAncestorStops()
{
    // Duplicate Ids can make a folder its own ancestor; the tree stops there instead of recursing
    // until the stack runs out.
    const TNodes selfParent = nodesOf("5:0:0 5:5:0 6:5:2");
    // A folder with Id 0 matches the ParentId of the top level, so following it would put the
    // top-level folders, itself included, below it.
    const TNodes zeroId = nodesOf("0:0:0 1:0:0 2:1:2");
    TMenuNodes menu;
    BuildMenu(menu, selfParent);
    QCOMPARE(render(menu), QStringLiteral("5(5)"));
    BuildMenu(menu, zeroId);
    QCOMPARE(render(menu), QStringLiteral("0 1"));
}

void tst_MenuNodeClass::repeatedIdsPlaceEachRecordOnce_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("depth 4") << 4;
    QTest::newRow("depth 24") << 24;
}

// One folder, then per level two records with the same Id under the Id of the level above: a tree
// that followed every copy would hold 2^(depth + 1) - 1 items.
void tst_MenuNodeClass::repeatedIdsPlaceEachRecordOnce()
{
    QFETCH(int, depth);
    QString text = QStringLiteral("1:0:0");
    // For depth 4 this adds Ids 2 to 5 twice each, which with folder 1 makes 9 records. Following
    // each copy would give 31 items, and at depth 24 more than 33 million.
    for (int id = 2; id <= depth + 1; ++id)
        text += QStringLiteral(" %1:%2:0 %1:%2:0").arg(id).arg(id - 1);
    const TNodes nodes = nodesOf(text);
    QCOMPARE(nodes.Count(), 2 * depth + 1);

    TMenuNodes menu;
    BuildMenu(menu, nodes);
    QList<const TNode *> placed;
    collect(menu, placed);
    QCOMPARE(placed.size(), nodes.Count());
    // The equal count above could still hide one record placed twice and another left out; the set
    // of distinct pointers rules that out.
    QCOMPARE(QSet<const TNode *>(placed.cbegin(), placed.cend()).size(), placed.size());
}

QTEST_GUILESS_MAIN(tst_MenuNodeClass)
#include "tst_MenuNodeClass.moc"
