#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

class QIODevice;
class TAddressMap;

// Parameter node kinds as the structure files code them; other codes are values without an editor.
enum TNodeKind : int32_t
{
    nkMenu = 0,
    nkInfo = 1,
    nkEdit = 2,
    nk4Win = 3,
    nkISel = 4,
    nkBool = 5,
    nkCalW = 8, // Lunor: the calibration pairs, edited as four values
    nkPasw = 9,
    nkIHex = 11,
    nkIBin = 12,
    nkIHDT = 13
};

// Korvel and Varnex show a node in the current language; Lunor always shows its Name.
enum class TDisplayTextRule
{
    Language,
    NameOnly
};

// One text list of a node: list 0 holds the name per language, later lists one extra text each.
class TNodeText
{
public:
    QStringList Strings;
};

class TNode
{
public:
    int32_t Id = 0;
    int32_t ParentId = 0;
    int32_t Kind = 0;
    int32_t IntDigits1 = 0;
    int32_t Decimals1 = 0;
    int32_t Unit1 = 0;
    int32_t IntDigits2 = 0;
    int32_t Decimals2 = 0;
    int32_t Unit2 = 0;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
    int32_t Option = 0;
    QString Title; // not stored in the file; the four-value editor shows it
    QString Name;
    QString Key1;
    QString Key2;
    QString Key3;
    QString Key4;
    int32_t Address1 = 0; // register numbers counted from 1
    int32_t Address2 = 0;
    int32_t Address3 = 0;
    int32_t Address4 = 0;
    double ReservedReal1 = 0;
    double ReservedReal2 = 0;
    double ReservedReal3 = 0;
    double ReservedReal4 = 0;
    double Min1 = 0;
    double Max1 = 0;
    double Min2 = 0;
    double Max2 = 0;
    std::vector<TNodeText> Texts;

    bool IsFolder() const { return Kind == nkMenu || Kind == nkPasw; }
    // Key1..Key4 in order: a four-value node names each of its values.
    QStringList Keys() const { return {Key1, Key2, Key3, Key4}; }
    QString GetDisplayText(TDisplayTextRule rule = TDisplayTextRule::Language) const;

    // The link address (counted from 0) of value 1..4: the register the node holds, minus 1; or,
    // where the meter's structure names its parameters by key, the key's address in the map.
    int RegisterAddress(int value) const;
    int KeyAddress(int value, const TAddressMap &map, int protocol) const;
};

// The fixed record that precedes a node's text lists in a structure file. Reader and writer both
// walk this one table, so the layout lives in one place.
namespace NodeRecord {
constexpr int Size = 648;
constexpr int ShortStringSize = 101; // length byte + 100 bytes
constexpr int ShortStringMax = 100;
constexpr int TextListCountOffset = 640;

struct Field
{
    const char *Name;
    int Offset;
    std::variant<int32_t TNode::*, QString TNode::*, double TNode::*> Member;
};
// In record order, which is also the order of the fields in a structure source.
std::span<const Field> Fields();

// Visits a Field's Member with one lambda per member type.
template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;
} // namespace NodeRecord

// Reports the stream position after each node against the stream size, so a window can show a
// gauge and keep painting. May be empty.
using TLoadProgress = std::function<void(qint64 position, qint64 size)>;

// The owning node list in file order; position in it is the node's order everywhere.
class TNodes
{
public:
    using List = std::vector<std::unique_ptr<TNode>>;

    // Appends one node per complete record; nodes already in the list stay. A trailing partial
    // record is ignored. A file cut short inside a text list, or whose counts cannot fit in the
    // rest of it, raises EToolError naming the file and the offset, and leaves the list as it was.
    void LoadFromFile(const QString &path, const TLoadProgress &progress = {});
    void LoadFromStream(QIODevice &stream, const TLoadProgress &progress = {});

    // Writes every node with its text lists; padding and unused string bytes are zeros. Strings
    // are stored as UTF-8; one longer than 100 bytes raises EToolError.
    void SaveToStream(QIODevice &stream) const;
    void SaveToFile(const QString &path) const;

    // The first node whose Key1 equals key exactly (case-sensitive), or null.
    const TNode *FindByKey1(const QString &key) const;

    void Append(std::unique_ptr<TNode> node) { m_nodes.push_back(std::move(node)); }
    void Clear() { m_nodes.clear(); }
    int Count() const { return int(m_nodes.size()); }
    bool IsEmpty() const { return m_nodes.empty(); }
    const TNode &operator[](int index) const { return *m_nodes[size_t(index)]; }
    TNode &operator[](int index) { return *m_nodes[size_t(index)]; }
    List::const_iterator begin() const { return m_nodes.begin(); }
    List::const_iterator end() const { return m_nodes.end(); }

private:
    void load(QIODevice &stream, const QString &name, const TLoadProgress &progress);

    List m_nodes;
};
