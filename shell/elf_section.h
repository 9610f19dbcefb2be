#pragma once
// Finds a named section in an ELF64 little-endian file by its section
// headers. Every offset and size read from the file is checked against the
// file's size before it is used, so a damaged or crafted file gives "not
// found", never a read out of bounds or a huge allocation.
#include <cstdint>
#include <optional>
#include <vector>

namespace duvid::platform {

// The section's bytes, or nothing when the file is not a readable ELF64
// little-endian file, has no such section, the section holds no file data,
// or it is larger than maxSize.
std::optional<std::vector<uint8_t>> ReadElfSection(const char* path, const char* name, uint64_t maxSize);

} // namespace duvid::platform
