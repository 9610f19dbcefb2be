// CFileVersionInfo and the platform layer under it, on crafted ELF files and
// on the real executables that the build stamps with the version record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/FileVersionInfo.h"
#include "shell/elf_section.h"
#include "shell/version_api.h"
#include "shell/version_record.h"

using namespace duvid::version;
using duvid::platform::HMODULE;
using Bytes = std::vector<uint8_t>;

namespace {

// Stores the low width bytes of v, lowest first, whatever the host's byte order. Higher bits are
// dropped and b does not grow, so at + width must lie within it. Put(b, 0x12, 62, 2) leaves 0x3E
// at 0x12 and 0x00 at 0x13.
void Put(Bytes& b, size_t at, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

struct Section {
    std::string name;
    Bytes data;
    // Goes into the section header as it stands. MakeElf writes the data to the file even under a
    // type that claims to have none there, such as 8 (SHT_NOBITS).
    uint32_t type = 1;  // SHT_PROGBITS
};

// A minimal ELF64 little-endian file: header, section data, the section name
// table, then the section headers. Offsets of the pieces are kept so tests
// can damage them.
struct ElfImage {
    Bytes bytes;
    size_t shoff = 0;
    size_t strtabIndex = 0;

    // Header 0 is ELF's reserved empty entry, so the caller's first section is HeaderAt(1). Within
    // a header the type is at +4, the file offset at +24 and the size at +32, which is where the
    // tests do their damage.
    size_t HeaderAt(size_t i) const { return shoff + 64 * i; }
};

// Lays the file out front to back and fills in the fields that depend on the layout last. With a
// 32-byte .text and .duvid_version, the data start at 64 and 96, the names at 1, 7 and 22 of a
// 32-byte table, and count is 4: the reserved header, two sections and the name table.
ElfImage MakeElf(const std::vector<Section>& sections)
{
    ElfImage img;
    Bytes& b = img.bytes;
    b.assign(64, 0);
    std::memcpy(b.data(), "\x7f" "ELF", 4);
    b[4] = 2;  // 64-bit
    b[5] = 1;  // little-endian
    b[6] = 1;
    Put(b, 0x10, 2, 2);      // executable
    Put(b, 0x12, 62, 2);     // x86-64
    Put(b, 0x34, 64, 2);     // header size
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    // Name offset 0 has to be the empty name, because the reserved header, left all zero, refers
    // to it.
    Bytes names(1, 0);
    std::vector<uint32_t> nameAt;
    for (const Section& s : sections) {
        // The padding comes before the offset is noted, so it belongs to no section and the
        // recorded size is that of the data alone.
        while (b.size() % 8)
            b.push_back(0);
        placed.push_back({b.size(), s.data.size()});
        b.insert(b.end(), s.data.begin(), s.data.end());
        nameAt.push_back(uint32_t(names.size()));
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    uint32_t strtabName = uint32_t(names.size());
    for (char c : std::string(".shstrtab"))
        names.push_back(uint8_t(c));
    names.push_back(0);
    uint64_t strtabOffset = b.size();
    b.insert(b.end(), names.begin(), names.end());
    // Section headers hold 8-byte fields, so their table starts on a multiple of 8. The name table
    // before it is plain bytes and needs no such padding.
    while (b.size() % 8)
        b.push_back(0);
    img.shoff = b.size();
    size_t count = sections.size() + 2;
    img.strtabIndex = count - 1;
    // Put does not extend the buffer, so the room must be there first. The zero fill also serves
    // as the reserved header and as the value of the header fields not set below.
    b.resize(b.size() + 64 * count, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        size_t h = img.HeaderAt(i + 1);
        Put(b, h, nameAt[i], 4);
        Put(b, h + 4, sections[i].type, 4);
        Put(b, h + 24, placed[i].first, 8);
        Put(b, h + 32, placed[i].second, 8);
    }
    size_t h = img.HeaderAt(img.strtabIndex);
    Put(b, h, strtabName, 4);
    Put(b, h + 4, 3, 4);  // SHT_STRTAB
    Put(b, h + 24, strtabOffset, 8);
    Put(b, h + 32, names.size(), 8);
    Put(b, 0x28, img.shoff, 8);
    Put(b, 0x3A, 64, 2);
    Put(b, 0x3C, count, 2);
    Put(b, 0x3E, img.strtabIndex, 2);
    return img;
}

// File and product version get the same four numbers, so a record made here cannot show a mix-up
// of the two. Both fields take the array's 8 bytes in the order a, b, c, d.
VersionRecordContent Content(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    VersionRecordContent content;
    uint16_t v[4] = {a, b, c, d};
    std::memcpy(content.fileVersion, v, sizeof v);
    std::memcpy(content.productVersion, v, sizeof v);
    content.strings = {{"CompanyName", "Vexo"}, {"ProductName", "Test"}};
    content.translations = {{kLangEnglishUS, kCodePageWestern}};
    return content;
}

Bytes Record(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return BuildVersionRecord(Content(a, b, c, d)); }

// The record is the second section, so a reader has to pass .text to reach it. Tests that patch
// HeaderAt(1) therefore build an image of their own with the record first.
Bytes ElfWithRecord(const Bytes& record)
{
    return MakeElf({{".text", Bytes(32, 0x90)}, {".duvid_version", record}}).bytes;
}

// Offset of the fixed part in a record whose root key is VS_VERSION_INFO.
constexpr size_t kFixedAt = 40;

// Looks for the key's UTF-16 bytes, low byte first, and returns where the node of the first match
// begins: its length is at +0 and its value length at +2. The key must be in the record, since a
// miss is reported but does not stop the caller.
size_t FindKey(const Bytes& record, const std::u16string& key)
{
    Bytes pattern;
    for (char16_t c : key) {
        pattern.push_back(uint8_t(c));
        pattern.push_back(uint8_t(c >> 8));
    }
    auto it = std::search(record.begin(), record.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, record.end());
    return size_t(it - record.begin()) - 6;  // the node's header precedes its key
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/duvid-version-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // when the path is returned. Writing to a name again replaces the old content, which the loops
    // over damaged files rely on.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string m_dir;
};

std::vector<int> Numbers(const CFileVersionInfo& v)
{
    return {v.GetFileVersionMajor(), v.GetFileVersionMinor(), v.GetFileVersionBuild(), v.GetFileVersionRevision()};
}

// The state shared by a new object, one after Reset and one whose Create failed on a bad file. The
// checks are non-fatal, so one run shows all the fields that differ.
void ExpectReset(const CFileVersionInfo& v)
{
    EXPECT_FALSE(v.m_bValid);
    EXPECT_EQ(v.m_pVersionData, nullptr);
    EXPECT_EQ(v.m_pTranslations, nullptr);
    EXPECT_EQ(v.m_nTranslations, 0u);
    for (uint32_t w : v.m_FileInfo)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(Numbers(v), std::vector<int>({0, 0, 0, 0}));
}

using VersionFile = TempDir;

TEST_F(VersionFile, ReadsTheFixedPartAndTheTranslation)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(Write("good", ElfWithRecord(Record(2, 3, 0, 6))).c_str()));
    EXPECT_EQ(Numbers(info), std::vector<int>({2, 3, 0, 6}));
    EXPECT_EQ(info.m_FileInfo[0], 0xFEEF04BDu);
    // A version fills two words, the earlier number in the high half: 2 << 16 | 3 is 0x00020003
    // and 0 << 16 | 6 is 0x00000006. Words 2 and 3 are the file version, 4 and 5 the product
    // version.
    EXPECT_EQ(info.m_FileInfo[2], 0x00020003u);
    EXPECT_EQ(info.m_FileInfo[3], 0x00000006u);
    EXPECT_EQ(info.m_FileInfo[4], 0x00020003u);
    EXPECT_EQ(info.m_FileInfo[5], 0x00000006u);
    ASSERT_EQ(info.m_nTranslations, 1u);
    ASSERT_NE(info.m_pTranslations, nullptr);
    // A translation is a language and a code page of two bytes each, low byte first: 0x0409 and
    // 0x04E4, which is 1252.
    EXPECT_EQ(std::vector<uint8_t>(info.m_pTranslations, info.m_pTranslations + 4),
              std::vector<uint8_t>({0x09, 0x04, 0xE4, 0x04}));
}

TEST_F(VersionFile, VersionWordsSplitIntoFourUnsignedNumbers)
{
    CFileVersionInfo info;
    // Three of the numbers have the top bit of their 16 bits set. A getter that went through a
    // signed 16-bit type would return -1, -32768 and -2 for them.
    ASSERT_TRUE(info.Create(Write("big", ElfWithRecord(Record(65535, 32768, 1, 65534))).c_str()));
    EXPECT_EQ(Numbers(info), std::vector<int>({65535, 32768, 1, 65534}));
}

// A call that names no file leaves the object as it was, whereas a file that cannot be used resets
// it, as BadFilesGiveNoRecord checks.
TEST_F(VersionFile, NullArgumentsChangeNothing)
{
    CFileVersionInfo info;
    // The cast picks the overload; a bare nullptr would fit both and not compile.
    EXPECT_FALSE(info.Create(static_cast<HMODULE>(nullptr)));
    EXPECT_FALSE(info.Create(static_cast<const char*>(nullptr)));
    ExpectReset(info);

    ASSERT_TRUE(info.Create(Write("good", ElfWithRecord(Record(2, 3, 0, 6))).c_str()));
    // The address is kept because equal numbers alone would not rule out that the block had been
    // dropped and loaded again.
    const unsigned char* block = info.m_pVersionData.get();
    EXPECT_FALSE(info.Create(static_cast<HMODULE>(nullptr)));
    EXPECT_FALSE(info.Create(static_cast<const char*>(nullptr)));
    // A module the platform knows no path for is the same case.
    EXPECT_FALSE(info.Create(reinterpret_cast<HMODULE>(&info)));
    EXPECT_TRUE(info.m_bValid);
    EXPECT_EQ(info.m_pVersionData.get(), block);
    EXPECT_EQ(Numbers(info), std::vector<int>({2, 3, 0, 6}));
}

TEST_F(VersionFile, BadFilesGiveNoRecord)
{
    Bytes good = Record(2, 3, 0, 6);
    // Works on a copy, so the damage of one case does not carry over to the next, and wraps the
    // result in an intact ELF file.
    auto patched = [&](std::function<void(Bytes&)> f) {
        Bytes r = good;
        f(r);
        return ElfWithRecord(r);
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    ElfImage nobits = MakeElf({{".duvid_version", good, 8}});
    ElfImage pastEnd = MakeElf({{".duvid_version", good}});
    // Only 10 bytes are left from this offset to the end of the file, fewer than the record's
    // size.
    Put(pastEnd.bytes, pastEnd.HeaderAt(1) + 24, pastEnd.bytes.size() - 10, 8);
    ElfImage hugeSize = MakeElf({{".duvid_version", good}});
    // The size becomes 2^64 - 5. Added to the section's offset of 64 it wraps to 59, which lies
    // inside the file, so a check of offset + size against the file size would let it pass.
    Put(hugeSize.bytes, hugeSize.HeaderAt(1) + 32, ~uint64_t(0) - 4, 8);
    ElfImage badTable = MakeElf({{".duvid_version", good}});
    // The table now starts at 2^64 - 64. Its three headers take 192 bytes and their end wraps to
    // 128, again a value that looks as if it were inside the file.
    Put(badTable.bytes, 0x28, ~uint64_t(0) - 63, 8);
    ElfImage badNames = MakeElf({{".duvid_version", good}});
    Put(badNames.bytes, badNames.HeaderAt(badNames.strtabIndex) + 32, 1u << 30, 8);
    ElfImage badNameIndex = MakeElf({{".duvid_version", good}});
    // The image has three headers, so the valid indexes are 0 to 2.
    Put(badNameIndex.bytes, 0x3E, 40, 2);
    ElfImage elf32 = MakeElf({{".duvid_version", good}});
    elf32.bytes[4] = 1;

    Bytes noFixed = good;
    // Up to the 32-bit case it is the file around the record that fails; from the empty section
    // on, the ELF is intact and the record fails. One case holds the good record in .rodata, where
    // it must not be found.
    const Case cases[] = {
        {"not an ELF file", Bytes(good.begin(), good.end())},
        {"empty file", Bytes()},
        {"no version section", MakeElf({{".text", Bytes(64, 0x90)}, {".rodata", good}}).bytes},
        {"section without file data", nobits.bytes},
        {"section past the end of the file", pastEnd.bytes},
        {"section size wraps around", hugeSize.bytes},
        {"section headers out of the file", badTable.bytes},
        {"name table out of the file", badNames.bytes},
        {"name table index out of range", badNameIndex.bytes},
        {"32-bit ELF", elf32.bytes},
        {"empty section", ElfWithRecord(Bytes())},
        {"wrong signature", patched([](Bytes& r) { Put(r, kFixedAt, 0xFEEF04BC, 4); })},
        {"no translation table", ElfWithRecord(BuildVersionRecord([] {
             auto c = Content(2, 3, 0, 6);
             c.translations.clear();
             return c;
         }()))},
        {"record cut short", ElfWithRecord(Bytes(good.begin(), good.begin() + 120))},
        {"root longer than the section", patched([](Bytes& r) { Put(r, 0, r.size() + 4, 2); })},
        {"root shorter than its header", patched([](Bytes& r) { Put(r, 0, 4, 2); })},
        {"fixed part shorter than 52 bytes", patched([](Bytes& r) {
             // Keep the signature and two words; the children follow at once.
             r.erase(r.begin() + kFixedAt + 8, r.begin() + kFixedAt + 52);
             // The root's length and value length are made to fit the 44 bytes taken out. That
             // leaves the short fixed part as the one thing wrong, and the children still start on
             // a multiple of 4, at 48.
             Put(r, 0, r.size(), 2);
             Put(r, 2, 8, 2);
         })},
        {"fixed part longer than the root",
         patched([](Bytes& r) { Put(r, 2, 0xFFFF, 2); })},
        {"key without its end", patched([](Bytes& r) {
             // A root of 20 bytes has 14 left after its header, enough for seven characters of the
             // key but not for its NUL.
             Put(r, 0, 20, 2);
             Put(r, 2, 0, 2);
         })},
        {"child longer than its parent",
         patched([](Bytes& r) { Put(r, FindKey(r, u"VarFileInfo"), 0x7FFF, 2); })},
        {"translation value past its node",
         patched([](Bytes& r) { Put(r, FindKey(r, u"Translation") + 2, 0x100, 2); })},
        {"child of length zero", patched([](Bytes& r) { Put(r, FindKey(r, u"VarFileInfo"), 0, 2); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileVersionInfo info;
        EXPECT_FALSE(info.Create(Write("bad", c.file).c_str()));
        ExpectReset(info);

        // The same on an object that held a record: it ends up reset.
        CFileVersionInfo used;
        ASSERT_TRUE(used.Create(Write("good", ElfWithRecord(good)).c_str()));
        EXPECT_FALSE(used.Create(Write("bad", c.file).c_str()));
        ExpectReset(used);
    }
    CFileVersionInfo info;
    EXPECT_FALSE(info.Create((m_dir + "/missing").c_str()));
    ExpectReset(info);
    // Linux lets a directory be opened for reading although its bytes cannot be read, so a
    // successful open does not yet mean there is a file.
    EXPECT_FALSE(info.Create(m_dir.c_str()));  // a directory
    ExpectReset(info);
}

TEST_F(VersionFile, SecondCreateReplacesTheFirstRecord)
{
    // Run under the address sanitizer, a block that is not freed on the
    // second Create shows as a leak.
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(Write("a", ElfWithRecord(Record(2, 3, 0, 6))).c_str()));
    EXPECT_EQ(Numbers(info), std::vector<int>({2, 3, 0, 6}));
    // There is no Reset in between: Create itself has to let go of the first block. The two
    // records share no number at the same place, so a stale value would show.
    ASSERT_TRUE(info.Create(Write("b", ElfWithRecord(Record(1, 9, 8, 7))).c_str()));
    EXPECT_EQ(Numbers(info), std::vector<int>({1, 9, 8, 7}));
    EXPECT_EQ(info.m_nTranslations, 1u);
    // The translation table points into the new block.
    const unsigned char* block = info.m_pVersionData.get();
    // A record begins with its root's length, low byte first, so the bound comes from the block
    // itself. The + 4 below is the size of the one translation.
    uint16_t rootLength = uint16_t(block[0] | block[1] << 8);
    EXPECT_GE(info.m_pTranslations, block);
    EXPECT_LE(info.m_pTranslations + 4, block + rootLength);
    info.Reset();
    ExpectReset(info);
}

TEST(VersionRecord, KeysMatchWithoutRegardToCase)
{
    Bytes r = Record(2, 3, 0, 6);
    const void* value = nullptr;
    uint32_t length = 0;
    // The value's length is in bytes: 4 for one translation, and 52 for the fixed part that the
    // path of a single backslash returns.
    ASSERT_TRUE(QueryVersionValue(r.data(), r.size(), "\\vARfILEiNFO\\translation", &value, &length));
    EXPECT_EQ(length, 4u);
    ASSERT_TRUE(QueryVersionValue(r.data(), r.size(), "\\", &value, &length));
    EXPECT_EQ(length, 52u);
    EXPECT_EQ(value, r.data() + kFixedAt);
    // The string table's key is the translation written in hex: language 0409, then code page
    // 04E4.
    ASSERT_TRUE(QueryVersionValue(r.data(), r.size(), "\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
    EXPECT_EQ(length, 10u);  // "Vexo" and its NUL in UTF-16
    // The stored key is Translation, so a key that merely begins with it must not match.
    EXPECT_FALSE(QueryVersionValue(r.data(), r.size(), "\\VarFileInfo\\Translations", &value, &length));
    EXPECT_FALSE(QueryVersionValue(r.data(), r.size(), "\\StringFileInfo\\040904E4\\Missing", &value, &length));
}

TEST(VersionRecord, TextsAreStoredAsUtf16)
{
    // Characters beyond U+FFFF take a surrogate pair; a byte that is no
    // UTF-8 becomes U+FFFD and the rest of the text stays.
    const struct {
        const char* utf8;
        // Counts in UTF-16 units: the emoji with its exclamation mark takes three, so its stored
        // length is 8 bytes with the NUL. The cut sequence E2 82 gives one U+FFFD for each of its
        // two bytes.
        std::u16string utf16;
    } cases[] = {
        {"Vexo", u"Vexo"},
        {"Caf\xC3\xA9", u"Caf\u00E9"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        VersionRecordContent content;
        content.strings = {{"Comments", c.utf8}};
        Bytes r = BuildVersionRecord(content);
        const void* value = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(QueryVersionValue(r.data(), r.size(), "\\StringFileInfo\\040904E4\\Comments", &value, &length));
        // Fatal on purpose of the loop below, which reads as many units as the expected text has
        // and would run past a shorter value.
        ASSERT_EQ(length, 2 * (c.utf16.size() + 1));
        std::u16string stored(c.utf16.size(), u'\0');
        for (size_t i = 0; i < stored.size(); ++i) {
            // Reading byte by byte works at any alignment of the value and on a host of either
            // byte order.
            const uint8_t* p = static_cast<const uint8_t*>(value) + 2 * i;
            stored[i] = char16_t(p[0] | p[1] << 8);
        }
        EXPECT_EQ(stored, c.utf16);
    }
}

TEST(VersionRecord, DamagedRecordsNeverReadOutOfBounds)
{
    // Each damaged copy sits in a buffer of exactly its size, so that under
    // the address sanitizer any read past it fails the test.
    const Bytes good = Record(2, 3, 0, 6);
    const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\ProductName"};
    // A damaged record may still answer, since the changed byte need not matter to the path asked
    // for. What is required is that a value which is found lies wholly inside the buffer. A failed
    // ASSERT leaves just this lambda, and the loops go on.
    auto query = [&](const Bytes& r) {
        for (const char* path : paths) {
            const void* value = nullptr;
            uint32_t length = 0;
            if (QueryVersionValue(r.data(), r.size(), path, &value, &length)) {
                auto* p = static_cast<const uint8_t*>(value);
                ASSERT_GE(p, r.data());
                ASSERT_LE(p + length, r.data() + r.size());
            }
        }
    };
    // Covers every proper prefix, the empty one included.
    for (size_t n = 0; n < good.size(); ++n)
        query(Bytes(good.begin(), good.begin() + n));
    for (size_t i = 0; i < good.size(); ++i) {
        // In a length field these values give zero, tiny and far too large lengths; in a key they
        // break the match or remove its end.
        for (uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
            Bytes r = good;
            r[i] = v;
            query(r);
        }
    }
}

TEST_F(VersionFile, CutElfFilesAreRejectedSafely)
{
    Bytes file = ElfWithRecord(Record(2, 3, 0, 6));
    // File sizes here are multiples of 8, so steps of 7 put the cuts at changing positions within
    // the 8-byte fields. As n stays below the size, even the longest cut lacks part of the last
    // header, that of the name table.
    for (size_t n = 0; n < file.size(); n += 7) {
        std::string path = Write("cut", Bytes(file.begin(), file.begin() + n));
        auto section = duvid::platform::ReadElfSection(path.c_str(), ".duvid_version", 0xFFFF);
        // Only a cut after the section headers could still find it; they come last.
        EXPECT_FALSE(section.has_value()) << n;
    }
}

// The numbers are those of the project's version, so they have to change together with it.
TEST(ProgramVersion, TheTestProgramCarriesTheBuildsRecord)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(duvid::platform::GetProgramModule()));
    EXPECT_EQ(Numbers(info), std::vector<int>({2, 3, 0, 6}));
    EXPECT_EQ(info.m_FileInfo[4], 0x00020003u);  // product version
    EXPECT_EQ(info.m_FileInfo[5], 0x00000006u);
    ASSERT_EQ(info.m_nTranslations, 1u);
    EXPECT_EQ(std::vector<uint8_t>(info.m_pTranslations, info.m_pTranslations + 4),
              std::vector<uint8_t>({0x09, 0x04, 0xE4, 0x04}));

    char path[260] = {};
    ASSERT_GT(duvid::platform::GetModuleFileNameA(duvid::platform::GetProgramModule(), path, sizeof path), 0u);
    // /proc/self/exe is a link to the running program; canonical follows it, which gives a path to
    // compare that does not come from the code under test.
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    // Too small a buffer gives no path rather than a cut one.
    char small[4] = {};
    EXPECT_EQ(duvid::platform::GetModuleFileNameA(duvid::platform::GetProgramModule(), small, sizeof small), 0u);
}

#ifdef DUVID_SETUP_EXECUTABLE
// Built only when the build defines the path of the setup program.
TEST_F(VersionFile, DuvidSetupCarriesFileVersion2306EvenWhenStripped)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(DUVID_SETUP_EXECUTABLE));
    EXPECT_EQ(Numbers(info), std::vector<int>({2, 3, 0, 6}));
    EXPECT_EQ(info.m_nTranslations, 1u);

    // Packaging strips the program; the record must stay.
    std::string stripped = m_dir + "/DuvidSetup";
    // strip rewrites its file in place, so it is given a copy and the build's own output stays
    // whole.
    std::filesystem::copy_file(DUVID_SETUP_EXECUTABLE, stripped);
    // Zero means that the shell ran and strip succeeded. A missing strip gives a non-zero status
    // and ends the test here, before an unstripped copy could pass for a stripped one.
    ASSERT_EQ(std::system(("strip --strip-all '" + stripped + "'").c_str()), 0);
    CFileVersionInfo again;
    ASSERT_TRUE(again.Create(stripped.c_str()));
    EXPECT_EQ(Numbers(again), std::vector<int>({2, 3, 0, 6}));
}
#endif

} // namespace
