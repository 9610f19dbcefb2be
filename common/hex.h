#pragma once
// Hexadecimal text of bytes and ids, in upper case, as every report, trace
// and code text of ours writes them.
#include <cstdint>
#include <span>
#include <string>

namespace duvid {

// The byte's two digits appended to out ("0D").
void AppendHexByte(std::string& out, uint8_t b);
// Each byte's two digits, one space between them ("01 AB 3F").
std::string HexBytes(std::span<const uint8_t> bytes);
// Four digits ("1C8A").
std::string Hex4(uint16_t v);

} // namespace duvid
