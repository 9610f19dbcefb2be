/*
 * Walks UTF-8 text one character at a time and converts code points and Latin-1 bytes to and from
 * it. DecodeAt alone decides what is valid; the other readers just advance by the size it returns.
 * That size is at least 1, so their loops end, and they all agree on where each character starts.
 * Append is the writing side, and FromLatin1 builds on it.
 */
#include "common/utf8.h"

namespace duvid::utf8 {

Char DecodeAt(std::string_view text, size_t offset)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    // Size 1 makes a bad sequence cost only its lead byte, and the walk resumes at the next one:
    // E2 82 41 gives two replacements, then 'A'.
    Char bad{offset, 1, kReplacement};
    if (lead < 0x80)
        return {offset, 1, lead};
    size_t n;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) { n = 2; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { n = 3; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { n = 4; cp = lead & 0x07; min = 0x10000; }
    else return bad;
    if (offset + n > text.size())
        return bad;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char c = byte(offset + k);
        if ((c & 0xC0) != 0x80)
            return bad;
        cp = (cp << 6) | (c & 0x3F);
    }
    // min is the smallest value that needs n bytes. C0 80 decodes to 0, below 0x80, so it is
    // refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return bad;
    return {offset, n, cp};
}

std::vector<Char> Decode(std::string_view text)
{
    std::vector<Char> chars;
    for (size_t i = 0; i < text.size();) {
        chars.push_back(DecodeAt(text, i));
        i += chars.back().size;
    }
    return chars;
}

std::vector<std::string> Split(std::string_view text)
{
    std::vector<std::string> parts;
    for (const Char& c : Decode(text))
        parts.emplace_back(text.substr(c.offset, c.size));
    return parts;
}

size_t Length(std::string_view text)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n)
        i += DecodeAt(text, i).size;
    return n;
}

std::string Truncate(std::string_view text, int maxChars)
{
    if (maxChars <= 0)
        return std::string(text);
    size_t i = 0;
    // Counts characters but cuts at a byte offset between two of them, so a multi-byte character
    // is kept or dropped whole.
    for (int seen = 0; i < text.size() && seen < maxChars; ++seen)
        i += DecodeAt(text, i).size;
    return std::string(text.substr(0, i));
}

void Append(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string FromLatin1(std::string_view bytes)
{
    std::string out;
    // A lower bound only: bytes from 0x80 up take two bytes each.
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        Append(out, b);
    return out;
}

std::optional<std::string> ToLatin1(std::string_view text, size_t* badChar)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Char c = DecodeAt(text, i);
        // A malformed byte decodes as U+FFFD, so it is refused here too.
        if (c.cp > 0xFF) {
            // A byte offset into text, not a character index.
            if (badChar)
                *badChar = c.offset;
            return std::nullopt;
        }
        out += static_cast<char>(c.cp);
        i += c.size;
    }
    return out;
}

} // namespace duvid::utf8
