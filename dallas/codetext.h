#pragma once
// The text form of the reader's user-defined codes (prefix, suffix, removal
// code). A byte is typed either as itself or as \x followed by two
// hexadecimal digits; the display form writes as \xHH the bytes that would
// not read back as themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duvid::dallas {

// Turns a code field's text into code bytes. Never fails: every text gives
// some bytes (an empty or all-white-space text gives none). The length
// check against the reader's 10-byte limit is the caller's.
std::vector<uint8_t> ParseCodeText(std::string_view text);

// Turns code bytes read from the reader into the field's text: 0x01..0x1F,
// the backslash 0x5C and a space at either end as \xHH (upper case), every
// other byte as itself; a 0x00 ends the text. Parsing the text gives back
// the bytes before the first 0x00.
std::string FormatCodeText(const std::vector<uint8_t>& code);
// The same for every byte, a 0x00 as \x00 too: parsing the text gives back
// all of the bytes.
std::string FormatCodeBytes(const std::vector<uint8_t>& code);

} // namespace duvid::dallas
