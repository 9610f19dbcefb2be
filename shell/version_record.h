#pragma once
// The program's version record in the binary layout of a Windows version
// resource (VS_VERSIONINFO), so one reader serves both platforms: on Linux
// the build embeds such a record in the executable's .duvid_version section.
//
// Every node of the tree is: length (16 bits, the node with its children),
// value length (16 bits: bytes for binary values, UTF-16 units for text),
// type (0 binary, 1 text), a NUL-terminated UTF-16 key, padding to 32 bits,
// the value, padding to 32 bits, the children. All numbers little-endian;
// offsets are aligned relative to the start of the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace duvid::version {

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoWords = 13;  // VS_FIXEDFILEINFO: 52 bytes
constexpr uint16_t kLangEnglishUS = 0x0409;
constexpr uint16_t kCodePageWestern = 1252;

struct VersionRecordContent {
    uint16_t fileVersion[4] = {0, 0, 0, 0};     // major, minor, build, revision
    uint16_t productVersion[4] = {0, 0, 0, 0};
    // String entries of the one string table, UTF-8 in, UTF-16 in the record.
    std::vector<std::pair<std::string, std::string>> strings;
    // Translation entries: language id and code page. None: the record has
    // no VarFileInfo block at all.
    std::vector<std::pair<uint16_t, uint16_t>> translations;
};

// The record's bytes. The string table is keyed by the first translation
// (0409 04E4 when there is none).
std::vector<uint8_t> BuildVersionRecord(const VersionRecordContent& content);

// Looks a value up by path: "\" is the root's value (the fixed file
// information); "\VarFileInfo\Translation" a nested one. Keys compare without
// regard to ASCII case. On success *value points into block and *length is
// the value's size in bytes. Every header, key and value is checked against
// the bounds of its parent and of size; a malformed tree gives false.
bool QueryVersionValue(const uint8_t* block, size_t size, const char* path, const void** value,
                       uint32_t* length);

} // namespace duvid::version
