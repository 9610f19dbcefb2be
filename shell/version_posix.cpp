// The version interface on Linux: the program's record is the content of the
// .duvid_version section of its own ELF file (/proc/self/exe).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "shell/elf_section.h"
#include "shell/version_api.h"
#include "shell/version_record.h"

namespace duvid::platform {

struct ModuleTag {};

namespace {

// Only its address matters: a handle is accepted when it equals &kProgram.
const ModuleTag kProgram{};

constexpr const char* kVersionSection = ".duvid_version";
// A version record's length is a 16-bit field.
constexpr uint64_t kMaxRecord = 0xFFFF;
// Far more than any real file needs; bounds what a crafted file can make us read.
constexpr uint64_t kMaxSectionNames = 1 << 20;
// Caps the header table at 65536 entries of 64 bytes, so at most 4 MiB is allocated for it.
constexpr uint64_t kMaxSections = 1 << 16;

// Owns the descriptor and closes it once, hence no copying. A failed open is not reported here: it
// shows as Size() returning 0, which ReadElfSection refuses as too short.
class File {
public:
    explicit File(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The file's size, or 0 when it is not an open regular file.
    uint64_t Size() const
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        return uint64_t(st.st_size);
    }

    // Reads exactly length bytes at offset (the caller has checked the range).
    bool ReadAt(uint64_t offset, void* buffer, size_t length) const
    {
        auto* p = static_cast<uint8_t*>(buffer);
        while (length) {
            // pread may deliver less than asked, so the loop goes on from where it stopped. A
            // result of 0 means the file ended early, for example because it shrank after Size(),
            // and counts as failure like an error.
            ssize_t n = ::pread(m_fd, p, length, off_t(offset));
            if (n <= 0)
                return false;
            p += n;
            offset += uint64_t(n);
            length -= size_t(n);
        }
        return true;
    }

private:
    int m_fd;
};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

bool InFile(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    // Written with a subtraction because offset + length could wrap around in 64 bits. With
    // fileSize 100, offset 90 and length 20, the test is 20 <= 10, which fails.
    return offset <= fileSize && length <= fileSize - offset;
}

struct SectionHeader {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
};

constexpr size_t kElfHeader = 64;
constexpr size_t kSectionHeader = 64;
constexpr uint32_t kSectionNoBits = 8;   // SHT_NOBITS: no data in the file
constexpr uint16_t kExtendedIndex = 0xFFFF;

SectionHeader ParseSectionHeader(const uint8_t* p)
{
    // The gaps are deliberate: bytes 8 to 23 hold the flags and the address, which nothing here
    // needs.
    return {Le32(p), Le32(p + 4), Le64(p + 24), Le64(p + 32), Le32(p + 40)};
}

} // namespace

// Works in three reads, each checked before it is made: the file header locates the section header
// table, one entry of that table locates the section names, and the entry whose name matches
// locates the data.
std::optional<std::vector<uint8_t>> ReadElfSection(const char* path, const char* name, uint64_t maxSize)
{
    if (!path || !name)
        return std::nullopt;
    File file(path);
    uint64_t fileSize = file.Size();
    uint8_t eh[kElfHeader];
    if (fileSize < kElfHeader || !file.ReadAt(0, eh, sizeof eh))
        return std::nullopt;
    if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 /* 64-bit */ || eh[5] != 1 /* little-endian */)
        return std::nullopt;
    uint64_t shoff = Le64(eh + 0x28);
    uint16_t shentsize = Le16(eh + 0x3A);
    uint64_t shnum = Le16(eh + 0x3C);
    uint32_t shstrndx = Le16(eh + 0x3E);
    // The entry size must be exactly 64, as the table is stepped through in units of
    // kSectionHeader. Room for one entry is enough at this point, since the count may still have
    // to come from section 0.
    if (shoff == 0 || shentsize != kSectionHeader || !InFile(shoff, kSectionHeader, fileSize))
        return std::nullopt;

    // Section 0 holds the true count and name-table index when they do not
    // fit into the file header's 16-bit fields.
    uint8_t raw[kSectionHeader];
    if (!file.ReadAt(shoff, raw, sizeof raw))
        return std::nullopt;
    SectionHeader first = ParseSectionHeader(raw);
    if (shnum == 0)
        shnum = first.size;
    if (shstrndx == kExtendedIndex)
        shstrndx = first.link;
    // The limit on shnum comes before the multiplication, which therefore cannot overflow, and
    // shstrndx < shnum keeps the later header(shstrndx) inside the table.
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum ||
        !InFile(shoff, shnum * kSectionHeader, fileSize))
        return std::nullopt;

    std::vector<uint8_t> table(size_t(shnum * kSectionHeader));
    if (!file.ReadAt(shoff, table.data(), table.size()))
        return std::nullopt;
    auto header = [&](uint64_t i) { return ParseSectionHeader(table.data() + i * kSectionHeader); };

    SectionHeader strtab = header(shstrndx);
    if (strtab.type == kSectionNoBits || strtab.size == 0 || strtab.size > kMaxSectionNames ||
        !InFile(strtab.offset, strtab.size, fileSize))
        return std::nullopt;
    std::vector<uint8_t> names(size_t(strtab.size));
    if (!file.ReadAt(strtab.offset, names.data(), names.size()))
        return std::nullopt;

    std::string_view wanted(name);
    // Section 0 is the reserved entry and never a named section.
    for (uint64_t i = 1; i < shnum; ++i) {
        SectionHeader sh = header(i);
        // A bad name offset rules out this section only; the others may still be sound.
        if (sh.name >= names.size())
            continue;
        const char* start = reinterpret_cast<const char*>(names.data()) + sh.name;
        size_t room = names.size() - sh.name;
        size_t length = strnlen(start, room);
        if (length == room || std::string_view(start, length) != wanted)
            continue;  // unterminated or another name
        // The first section with the wanted name decides: if it is unusable the search ends
        // instead of trying a later namesake.
        if (sh.type == kSectionNoBits || sh.size > maxSize || !InFile(sh.offset, sh.size, fileSize))
            return std::nullopt;
        // An empty section gives an empty vector, not nullopt, so callers test the size as well.
        std::vector<uint8_t> data(size_t(sh.size));
        if (!file.ReadAt(sh.offset, data.data(), data.size()))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

HMODULE GetProgramModule()
{
    return &kProgram;
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size)
{
    if (module != &kProgram || !buffer || size == 0)
        return 0;
    ssize_t n = ::readlink("/proc/self/exe", buffer, size);
    // readlink adds no NUL and cuts a long path silently, so a completely filled buffer may hold a
    // cut path. With size 10, a path of 9 characters is the longest accepted, which also leaves
    // room for the NUL.
    if (n <= 0 || uint32_t(n) >= size)
        return 0;
    buffer[n] = '\0';
    return uint32_t(n);
}

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle)
{
    if (handle)
        *handle = 0;
    auto record = ReadElfSection(path, kVersionSection, kMaxRecord);
    return record ? uint32_t(record->size()) : 0;
}

int GetFileVersionInfoA(const char* path, uint32_t /*handle*/, uint32_t length, void* data)
{
    if (!data)
        return 0;
    auto record = ReadElfSection(path, kVersionSection, kMaxRecord);
    if (!record || record->size() < 6)
        return 0;
    uint32_t rootLength = uint32_t(record->at(0) | record->at(1) << 8);
    // The root's length must cover at least its own 6-byte header. Only that many bytes are
    // copied, so anything after the record in the section is left out.
    if (rootLength < 6 || rootLength > record->size() || rootLength > length)
        return 0;
    std::memcpy(data, record->data(), rootLength);
    return 1;
}

int VerQueryValueA(const void* block, const char* path, const void** buffer, uint32_t* length)
{
    if (!block)
        return 0;
    auto* bytes = static_cast<const uint8_t*>(block);
    // The block comes without a size, so its first two bytes serve as the bound. This relies on
    // GetFileVersionInfoA having filled the block.
    size_t rootLength = size_t(bytes[0] | bytes[1] << 8);
    return version::QueryVersionValue(bytes, rootLength, path, buffer, length) ? 1 : 0;
}

} // namespace duvid::platform
