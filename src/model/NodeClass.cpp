/*
 * Converts parameter nodes between memory and the binary structure file, and answers lookups on
 * them. Loading reads the stream into memory, walks it record by record, decodes the fixed fields
 * through the table from Fields() and then reads the text lists that follow each record. Saving
 * walks the same table in the other direction, so a field added or moved there changes both at
 * once. Numbers are little-endian whatever the host, and files that cannot be opened, parsed or
 * written raise EToolError.
 */
#include "NodeClass.h"

#include "AddressMap.h"
#include "Errors.h"
#include "TextDecoding.h"
#include "TranslationUnit.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <array>
#include <cstring>

namespace NodeRecord {

std::span<const Field> Fields()
{
    // The offsets are part of the file format. Strings take 101 bytes each, so Key4 ends at 553
    // and three bytes of padding precede Address1 at 556; four more precede ReservedReal1 at 576.
    // Max2 ends at 640, where the text list count stands.
    static const Field fields[] = {
        {"Id", 0, &TNode::Id},
        {"ParentId", 4, &TNode::ParentId},
        {"Kind", 8, &TNode::Kind},
        {"IntDigits1", 12, &TNode::IntDigits1},
        {"Decimals1", 16, &TNode::Decimals1},
        {"Unit1", 20, &TNode::Unit1},
        {"IntDigits2", 24, &TNode::IntDigits2},
        {"Decimals2", 28, &TNode::Decimals2},
        {"Unit2", 32, &TNode::Unit2},
        {"Reserved1", 36, &TNode::Reserved1},
        {"Reserved2", 40, &TNode::Reserved2},
        {"Option", 44, &TNode::Option},
        {"Name", 48, &TNode::Name},
        {"Key1", 149, &TNode::Key1},
        {"Key2", 250, &TNode::Key2},
        {"Key3", 351, &TNode::Key3},
        {"Key4", 452, &TNode::Key4},
        {"Address1", 556, &TNode::Address1},
        {"Address2", 560, &TNode::Address2},
        {"Address3", 564, &TNode::Address3},
        {"Address4", 568, &TNode::Address4},
        {"ReservedReal1", 576, &TNode::ReservedReal1},
        {"ReservedReal2", 584, &TNode::ReservedReal2},
        {"ReservedReal3", 592, &TNode::ReservedReal3},
        {"ReservedReal4", 600, &TNode::ReservedReal4},
        {"Min1", 608, &TNode::Min1},
        {"Max1", 616, &TNode::Max1},
        {"Min2", 624, &TNode::Min2},
        {"Max2", 632, &TNode::Max2},
    };
    return fields;
}

} // namespace NodeRecord

namespace {

int32_t readInt32(const char *at)
{
    return qFromLittleEndian<qint32>(at);
}

void writeInt32(char *at, int32_t value)
{
    qToLittleEndian<qint32>(value, at);
}

double readFloat64(const char *at)
{
    // The byte order is settled on an integer of the same width; memcpy then carries the bits over
    // without breaking alignment or aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeFloat64(char *at, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, at);
}

// The length byte may claim up to 255 bytes, but only 100 follow it.
QString readShortString(const char *at)
{
    const int length = qMin(int(uchar(at[0])), NodeRecord::ShortStringMax);
    return TextDecoding::Decode(QByteArrayView(at + 1, length));
}

void writeShortString(char *at, const QString &text, const TNode &node, const char *field)
{
    // The limit counts UTF-8 bytes, not characters: 60 letters of two bytes each make 120 bytes
    // and are refused. Cutting the text instead could split a character.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > NodeRecord::ShortStringMax)
        throw EToolError(QStringLiteral("Node %1: %2 \"%3\" is %4 bytes long; at most %5 bytes fit")
                             .arg(node.Id)
                             .arg(QLatin1String(field), text)
                             .arg(bytes.size())
                             .arg(NodeRecord::ShortStringMax));
    at[0] = char(bytes.size());
    // Only the used bytes are written; the rest of the slot stays zero because the callers pass
    // zero-filled buffers.
    std::memcpy(at + 1, bytes.constData(), size_t(bytes.size()));
}

void decodeRecord(const char *record, TNode &node)
{
    for (const NodeRecord::Field &field : NodeRecord::Fields()) {
        const char *at = record + field.Offset;
        // The type of the member pointer picks the reader, so a table row needs no separate type
        // code.
        std::visit(NodeRecord::Overloaded{[&](int32_t TNode::*m) { node.*m = readInt32(at); },
                                          [&](QString TNode::*m) { node.*m = readShortString(at); },
                                          [&](double TNode::*m) { node.*m = readFloat64(at); }},
                   field.Member);
    }
}

QByteArray encodeNode(const TNode &node)
{
    // Starting from zeros fills the padding between fields and after the list count.
    QByteArray record(NodeRecord::Size, '\0');
    char *data = record.data();
    for (const NodeRecord::Field &field : NodeRecord::Fields()) {
        char *at = data + field.Offset;
        std::visit(NodeRecord::Overloaded{
                       [&](int32_t TNode::*m) { writeInt32(at, node.*m); },
                       [&](QString TNode::*m) { writeShortString(at, node.*m, node, field.Name); },
                       [&](double TNode::*m) { writeFloat64(at, node.*m); }},
                   field.Member);
    }
    // The lists follow the fixed record, each as a four-byte count and 101 bytes per string. A
    // node with one list of two strings takes 648 + 4 + 202 = 854 bytes.
    writeInt32(data + NodeRecord::TextListCountOffset, int32_t(node.Texts.size()));
    for (const TNodeText &list : node.Texts) {
        char count[4];
        writeInt32(count, int32_t(list.Strings.size()));
        record.append(count, 4);
        for (const QString &text : list.Strings) {
            QByteArray slot(NodeRecord::ShortStringSize, '\0');
            writeShortString(slot.data(), text, node, "Texts");
            record.append(slot);
        }
    }
    return record;
}

QString streamName(QIODevice &stream)
{
    if (auto *file = qobject_cast<QFile *>(&stream))
        return file->fileName();
    return QStringLiteral("(stream)");
}

} // namespace

QString TNode::GetDisplayText(TDisplayTextRule rule) const
{
    if (rule == TDisplayTextRule::NameOnly || Texts.empty())
        return Name;
    // A dictionary may set any language index, negative ones included.
    const int index = TranslationUnit::LanguageIndex();
    // List 0 holds the names by language; an index it does not cover falls back to Name.
    const QStringList &names = Texts.front().Strings;
    if (index >= 0 && index < names.size())
        return names.at(index);
    return Name;
}

int TNode::RegisterAddress(int value) const
{
    // A value outside 1..4 makes at() throw std::out_of_range. A stored register of 0 comes out as
    // -1.
    const std::array<int32_t, 4> registers = {Address1, Address2, Address3, Address4};
    return registers.at(size_t(value - 1)) - 1;
}

int TNode::KeyAddress(int value, const TAddressMap &map, int protocol) const
{
    const std::array<const QString *, 4> keys = {&Key1, &Key2, &Key3, &Key4};
    return map.GetAddress(protocol, *keys.at(size_t(value - 1)));
}

void TNodes::LoadFromFile(const QString &path, const TLoadProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EToolError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    load(file, path, progress);
}

void TNodes::LoadFromStream(QIODevice &stream, const TLoadProgress &progress)
{
    load(stream, streamName(stream), progress);
}

void TNodes::load(QIODevice &stream, const QString &name, const TLoadProgress &progress)
{
    // Structure files are small; parsing from memory keeps every count checkable against what is
    // left, for pipes too.
    const qint64 start = stream.pos();
    const QByteArray data = stream.readAll();
    // The stream may not start at 0, so progress and error offsets are given as stream positions,
    // while at counts from the start of data.
    const qint64 size = start + data.size();
    qint64 at = 0;
    const auto corrupt = [&](qint64 offset, const QString &what) {
        return EToolError(QStringLiteral("Corrupt structure file \"%1\" at offset %2: %3")
                              .arg(name)
                              .arg(start + offset)
                              .arg(what));
    };
    // Counts come from the file: each is checked against what is left before anything relies on it.
    const auto checkFits = [&](qint64 offset, qint64 count, qint64 itemSize, const char *items) {
        const qint64 remaining = data.size() - at;
        // The product is formed in 64 bits, so even the largest 32-bit count times 101 cannot
        // overflow and slip past the comparison.
        if (count * itemSize > remaining)
            throw corrupt(offset, QStringLiteral("%1 %2 cannot fit in the remaining %3 bytes")
                                      .arg(count)
                                      .arg(QLatin1String(items))
                                      .arg(remaining));
    };

    if (progress)
        progress(start, size);
    // Nodes gather here first, so an error halfway through leaves m_nodes untouched.
    List loaded;
    while (data.size() - at >= NodeRecord::Size) {
        const char *record = data.constData() + at;
        // Taken before at moves on, so that an error points at the count itself.
        const qint64 countOffset = at + NodeRecord::TextListCountOffset;
        at += NodeRecord::Size;
        auto node = std::make_unique<TNode>();
        decodeRecord(record, *node);
        const int32_t listCount = readInt32(record + NodeRecord::TextListCountOffset);
        // Four bytes is the least a list can take, its own string count, so this is only a lower
        // bound; the strings are checked list by list below.
        checkFits(countOffset, listCount, 4, "text lists");
        for (int32_t list = 0; list < listCount; ++list) {
            const qint64 stringsOffset = at;
            if (data.size() - at < 4)
                throw corrupt(at, QStringLiteral("the file ends inside a text list"));
            const int32_t stringCount = readInt32(data.constData() + at);
            at += 4;
            // Strings have a fixed size, so this one check covers all reads of the loop below.
            checkFits(stringsOffset, stringCount, NodeRecord::ShortStringSize, "strings");
            TNodeText text;
            for (int32_t i = 0; i < stringCount; ++i) {
                text.Strings.append(readShortString(data.constData() + at));
                at += NodeRecord::ShortStringSize;
            }
            node->Texts.push_back(std::move(text));
        }
        loaded.push_back(std::move(node));
        // The last report can stay below size when bytes of a partial record are left over.
        if (progress)
            progress(start + at, size);
    }
    // Reserving first puts the allocation, which may throw, before any change to the list; the
    // moves after it need no new memory.
    m_nodes.reserve(m_nodes.size() + loaded.size());
    for (auto &node : loaded)
        m_nodes.push_back(std::move(node));
}

void TNodes::SaveToStream(QIODevice &stream) const
{
    for (const auto &node : m_nodes) {
        const QByteArray bytes = encodeNode(*node);
        // A short write counts as a failure too. Nodes written before it stay in the stream.
        if (stream.write(bytes) != bytes.size())
            throw EToolError(QStringLiteral("Cannot write the structure file: %1").arg(stream.errorString()));
    }
}

void TNodes::SaveToFile(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If
    // SaveToStream throws, the file is destroyed uncommitted and an existing structure file keeps
    // its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EToolError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw EToolError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

const TNode *TNodes::FindByKey1(const QString &key) const
{
    // A linear search in file order, so with repeated keys the earliest node wins. The list keeps
    // ownership of the result, which stays valid while its node is in the list.
    for (const auto &node : m_nodes) {
        if (node->Key1 == key)
            return node.get();
    }
    return nullptr;
}
