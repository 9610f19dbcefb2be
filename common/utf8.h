#pragma once
// UTF-8, the window layer's text encoding, walked in one place.
//
// Malformed input never stops a walk: a byte that does not begin a valid
// sequence (a stray continuation byte, an overlong form, a surrogate, a
// sequence cut short) is one character of its own, decoded as U+FFFD.
// So every byte of a text belongs to exactly one character.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duvid::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// One character of a text: where it starts, how many bytes it takes and
// the code point it stands for (kReplacement when malformed).
struct Char {
    size_t offset = 0;
    size_t size = 0;
    char32_t cp = 0;
};

// The character that starts at offset (offset < text.size()).
Char DecodeAt(std::string_view text, size_t offset);

// Every character of text, in order.
std::vector<Char> Decode(std::string_view text);

// The characters of text as separate strings.
std::vector<std::string> Split(std::string_view text);

// How many characters text has.
size_t Length(std::string_view text);

// The first maxChars characters of text (all of it when maxChars <= 0).
std::string Truncate(std::string_view text, int maxChars);

// Appends the UTF-8 form of cp (U+FFFD for a surrogate or a value past
// U+10FFFF).
void Append(std::string& out, char32_t cp);

// Bytes shown one byte one character: 0x00..0x7F as themselves, 0x80..0xFF
// as the characters U+0080..U+00FF.
std::string FromLatin1(std::string_view bytes);

// The inverse of FromLatin1: each character U+0000..U+00FF gives its byte.
// Nothing when the text holds a character above U+00FF (or malformed
// UTF-8), which no single byte can stand for; *badChar, when given, then
// receives the offset of the first such character.
std::optional<std::string> ToLatin1(std::string_view text, size_t* badChar = nullptr);

} // namespace duvid::utf8
