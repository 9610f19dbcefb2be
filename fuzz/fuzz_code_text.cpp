// ParseCodeText on arbitrary text, and the way back: code bytes shown by
// FormatCodeText parse to the same bytes, unless they hold what the display
// form cannot carry (a NUL ends it, a backslash starts an escape, white
// space at either end is trimmed).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dallas/codetext.h"

namespace {

bool IsTrimmed(uint8_t b)
{
    return b == ' ' || (b >= '\t' && b <= '\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = duvid::dallas::ParseCodeText(text);
    // Every byte comes from at least one character.
    if (bytes.size() > size)
        __builtin_trap();

    const std::vector<uint8_t> code(data, data + size);
    bool representable = true;
    for (uint8_t b : code)
        representable = representable && b != 0x00 && b != '\\';
    if (!code.empty() && (IsTrimmed(code.front()) || IsTrimmed(code.back())))
        representable = false;
    const std::string shown = duvid::dallas::FormatCodeText(code);
    if (shown.size() > 4 * size)
        __builtin_trap();
    if (representable && duvid::dallas::ParseCodeText(shown) != code)
        __builtin_trap();
    return 0;
}
