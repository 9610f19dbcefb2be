#include "common/display.h"

#include "common/hex.h"
#include "common/utf8.h"

namespace duvid {

namespace {

bool IsControl(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

} // namespace

std::string ForDisplay(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const utf8::Char c = utf8::DecodeAt(text, at);
        // A malformed sequence is one byte of its own (utf8::DecodeAt); a
        // valid U+FFFD takes three.
        const bool malformed = c.cp == utf8::kReplacement && c.size == 1;
        if (malformed || IsControl(c.cp)) {
            // A control is written as its code point, a bad byte as itself.
            out += "\\x";
            AppendHexByte(out, malformed ? static_cast<uint8_t>(text[at]) : static_cast<uint8_t>(c.cp));
        } else {
            out.append(text.substr(at, c.size));
        }
        at += c.size;
    }
    return out;
}

bool IsDisplayable(std::string_view text)
{
    return ForDisplay(text) == text;
}

} // namespace duvid
