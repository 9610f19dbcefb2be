/*
 * Builds version records as bytes and looks values up in such bytes. For building, a tree of Node
 * values is assembled in memory and then written depth first by Serialize. Reading makes no tree:
 * ReadNode turns the bytes at an offset into a View of checked offsets, and FindChild steps from
 * sibling to sibling, once for each part of the path. The two halves share no state, only the
 * layout, so a change to header, padding or length units in one must be matched in the other.
 */
#include "shell/version_record.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/utf8.h"

namespace duvid::version {
namespace {

// ---- Building ----

std::u16string Utf16(std::string_view s)
{
    std::u16string out;
    for (const utf8::Char& c : utf8::Decode(s)) {
        // Code points beyond 16 bits become a surrogate pair: 0x1F600 leaves v = 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (c.cp >= 0x10000) {
            const char32_t v = c.cp - 0x10000;
            out += char16_t(0xD800 + (v >> 10));
            out += char16_t(0xDC00 + (v & 0x3FF));
        } else {
            out += char16_t(c.cp);
        }
    }
    return out;
}

struct Node {
    std::u16string key;
    uint16_t type = 0;              // 0 binary, 1 text
    std::vector<uint8_t> value;
    uint16_t valueLength = 0;       // bytes (binary) or UTF-16 units (text)
    std::vector<Node> children;
};

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}

void Align4(std::vector<uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// Padding is computed from out.size(), so the root must be written into an empty vector for its
// offsets to be relative to the record's start.
void Serialize(const Node& node, std::vector<uint8_t>& out)
{
    size_t start = out.size();
    Put16(out, 0);  // length, patched below
    Put16(out, node.valueLength);
    Put16(out, node.type);
    for (char16_t c : node.key)
        Put16(out, c);
    Put16(out, 0);
    Align4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        // Padding before a child belongs to the parent's length. Padding after a child is not in
        // the child's own length, so a reader has to round up to reach the next sibling.
        Align4(out);
        Serialize(child, out);
    }
    // Known only once all children are written. The field keeps the low 16 bits, which is why the
    // build tool refuses a record above 0xFFFF bytes.
    size_t length = out.size() - start;
    out[start] = uint8_t(length);
    out[start + 1] = uint8_t(length >> 8);
}

Node TextNode(std::string_view key, std::string_view text)
{
    Node n;
    n.key = Utf16(key);
    n.type = 1;
    std::u16string t = Utf16(text);
    for (char16_t c : t)
        Put16(n.value, c);
    Put16(n.value, 0);
    // Counts UTF-16 units including the NUL, not bytes: "abc" gives 4, while value holds 8 bytes.
    n.valueLength = uint16_t(t.size() + 1);
    return n;
}

// ---- Reading ----

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr size_t kHeader = 6;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t AlignUp4(size_t v) { return (v + 3) & ~size_t(3); }

// One node of the tree, as found within [start, end) of the block.
struct View {
    size_t start = 0, end = 0;           // the node itself
    size_t keyStart = 0, keyUnits = 0;   // key without its NUL
    size_t valueStart = 0, valueBytes = 0;
    size_t childrenStart = 0;
};

// Reads the node at start, which must lie within [start, limit).
bool ReadNode(const uint8_t* block, size_t start, size_t limit, View& v)
{
    if (start > limit || limit - start < kHeader)
        return false;
    size_t length = Get16(block + start);
    // The minimum length matters twice: it keeps the key start within the node, and it makes
    // FindChild advance with each node it reads.
    if (length < kHeader || length > limit - start)
        return false;
    v.start = start;
    v.end = start + length;
    v.keyStart = start + kHeader;
    size_t p = v.keyStart;
    for (;;) {
        // Cannot underflow: p starts at or before the end and moves by 2 only after 2 bytes were
        // seen to remain.
        if (v.end - p < 2)
            return false;  // the key runs past the node
        if (Get16(block + p) == 0)
            break;
        p += 2;
    }
    v.keyUnits = (p - v.keyStart) / 2;
    size_t valueLength = Get16(block + start + 2);
    size_t type = Get16(block + start + 4);
    v.valueBytes = type == 1 ? valueLength * 2 : valueLength;
    // Skips the key's NUL, then the padding. For "Translation" in a node at offset 0, p is 6 + 22
    // = 28, so the value starts at 32.
    v.valueStart = AlignUp4(p + 2);
    if (v.valueBytes == 0) {
        // An empty value may end exactly where the node does, before padding.
        v.valueStart = std::min(v.valueStart, v.end);
    } else if (v.valueStart > v.end || v.valueBytes > v.end - v.valueStart) {
        return false;
    }
    // May lie beyond v.end when the node ends without padding; FindChild then finds no children.
    v.childrenStart = AlignUp4(v.valueStart + v.valueBytes);
    return true;
}

bool KeyEquals(const uint8_t* block, const View& v, std::string_view name)
{
    // Comparing the lengths first keeps the loop within both strings and stops a mere prefix from
    // matching.
    if (v.keyUnits != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        uint16_t c = Get16(block + v.keyStart + 2 * i);
        unsigned char n = static_cast<unsigned char>(name[i]);
        auto lower = [](unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
        if (c > 0x7F ? c != n : lower(c) != lower(n))
            return false;
    }
    return true;
}

bool FindChild(const uint8_t* block, const View& parent, std::string_view name, View& found)
{
    size_t p = parent.childrenStart;
    while (p < parent.end) {
        View child;
        // A malformed sibling ends the search, because its length is needed to find the next one.
        if (!ReadNode(block, p, parent.end, child))
            return false;
        if (KeyEquals(block, child, name)) {
            found = child;
            return true;
        }
        p = AlignUp4(child.end);
    }
    return false;
}

} // namespace

std::vector<uint8_t> BuildVersionRecord(const VersionRecordContent& c)
{
    Node root;
    root.key = u"VS_VERSION_INFO";
    const uint32_t fixed[kFixedInfoWords] = {
        kFixedInfoSignature,
        0x00010000,                                            // structure version 1.0
        uint32_t(c.fileVersion[0]) << 16 | c.fileVersion[1],
        uint32_t(c.fileVersion[2]) << 16 | c.fileVersion[3],
        uint32_t(c.productVersion[0]) << 16 | c.productVersion[1],
        uint32_t(c.productVersion[2]) << 16 | c.productVersion[3],
        0x3F,                                                  // flags mask
        0,                                                     // flags: a release
        0x00040004,                                            // VOS_NT_WINDOWS32
        1,                                                     // VFT_APP
        0, 0, 0,                                               // subtype, no date
    };
    for (uint32_t w : fixed)
        Put32(root.value, w);
    root.valueLength = uint16_t(root.value.size());

    uint16_t lang = c.translations.empty() ? kLangEnglishUS : c.translations.front().first;
    uint16_t codePage = c.translations.empty() ? kCodePageWestern : c.translations.front().second;
    char tableKey[9];
    // Eight hexadecimal digits and the NUL fill tableKey exactly; 0x0409 and 1252 give "040904E4".
    std::snprintf(tableKey, sizeof tableKey, "%04X%04X", unsigned(lang), unsigned(codePage));
    Node table;
    table.key = Utf16(tableKey);
    table.type = 1;
    for (const auto& [key, text] : c.strings)
        table.children.push_back(TextNode(key, text));
    Node stringInfo;
    stringInfo.key = u"StringFileInfo";
    stringInfo.type = 1;
    // The table is moved from here, so its strings must all have been added before.
    stringInfo.children.push_back(std::move(table));
    root.children.push_back(std::move(stringInfo));

    if (!c.translations.empty()) {
        Node var;
        var.key = u"Translation";
        // Each entry adds 4 bytes, and this value is binary, so two translations give a
        // valueLength of 8.
        for (const auto& [l, cp] : c.translations) {
            Put16(var.value, l);
            Put16(var.value, cp);
        }
        var.valueLength = uint16_t(var.value.size());
        Node varInfo;
        varInfo.key = u"VarFileInfo";
        varInfo.type = 1;
        varInfo.children.push_back(std::move(var));
        root.children.push_back(std::move(varInfo));
    }

    std::vector<uint8_t> out;
    Serialize(root, out);
    return out;
}

bool QueryVersionValue(const uint8_t* block, size_t size, const char* path, const void** value,
                       uint32_t* length)
{
    if (!block || !path || !value || !length)
        return false;
    View node;
    // From here on the root's own length is the bound, even when size is larger.
    if (!ReadNode(block, 0, size, node))
        return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t sep = rest.find('\\');
        std::string_view name = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        // The leading backslash yields an empty first part, which is skipped. A path of "\" alone
        // thus stays at the root, while "\VarFileInfo\Translation" descends twice.
        if (name.empty())
            continue;
        View child;
        if (!FindChild(block, node, name, child))
            return false;
        node = child;
    }
    *value = block + node.valueStart;
    *length = uint32_t(node.valueBytes);
    return true;
}

} // namespace duvid::version
