#include "dallas/codetext.h"

#include <algorithm>

#include "common/hex.h"

namespace duvid::dallas {
namespace {

// The C locale's white space; the field text is trimmed of these at both
// ends only.
bool IsWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of a hexadecimal digit, or -1. Deliberately not isxdigit: bytes
// 0x80..0xFF must never count as digits, whatever the locale.
int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::vector<uint8_t> ParseCodeText(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && IsWhiteSpace(static_cast<unsigned char>(text[end - 1])))
        --end;

    std::vector<uint8_t> out;
    bool escape = false;  // a backslash was read
    bool hex = false;     // a backslash and then x or X were read
    int digits = 0;       // hexadecimal digits read of the current escape
    unsigned value = 0;

    for (size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int digit = HexDigitValue(c);
        if (c == '\\') {
            // A pending single digit stays pending: "\x4\x12" continues the
            // first escape with the digit 1.
            escape = true;
        } else if ((c == 'x' || c == 'X') && escape) {
            hex = true;
        } else if (hex && digits < 2 && digit >= 0) {
            if (digits == 0) {
                value = static_cast<unsigned>(digit);
                digits = 1;
            } else {
                value = value * 16 + static_cast<unsigned>(digit);
                out.push_back(static_cast<uint8_t>(value));
                escape = hex = false;
                digits = 0;
            }
        } else {
            if (digits == 1)
                out.push_back(static_cast<uint8_t>(value));  // a one-digit escape
            out.push_back(c);
            escape = hex = false;
            digits = 0;
        }
    }
    // An escape left unfinished at the end gives no byte.
    return out;
}

std::string FormatCodeText(const std::vector<uint8_t>& code)
{
    // The page's field is a NUL-ended string: it ends at a 0x00.
    const auto end = std::find(code.begin(), code.end(), uint8_t{0x00});
    return FormatCodeBytes(std::vector<uint8_t>(code.begin(), end));
}

std::string FormatCodeBytes(const std::vector<uint8_t>& code)
{
    const size_t shown = code.size();
    std::string text;
    for (size_t i = 0; i < shown; ++i) {
        const uint8_t b = code[i];
        // A backslash would start an escape when the text is parsed again,
        // and a space at either end would be trimmed: both are shown as
        // escapes so that SET writes back the very code that was read.
        const bool outerSpace = b == 0x20 && (i == 0 || i + 1 == shown);
        if (b < 0x20 || b == 0x5C || outerSpace) {
            text += "\\x";
            AppendHexByte(text, b);
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

} // namespace duvid::dallas
