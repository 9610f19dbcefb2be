// ParseCodeText on arbitrary text, and the way back: code bytes shown by
// FormatCodeText parse to the same bytes, up to the first NUL (which ends
// the display form).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dallas/codetext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = duvid::dallas::ParseCodeText(text);
    // Every byte comes from at least one character.
    if (bytes.size() > size)
        __builtin_trap();

    const std::vector<uint8_t> code(data, data + size);
    const std::vector<uint8_t> beforeNul(code.begin(), std::find(code.begin(), code.end(), 0x00));
    const std::string shown = duvid::dallas::FormatCodeText(code);
    if (shown.size() > 4 * size)
        __builtin_trap();
    if (duvid::dallas::ParseCodeText(shown) != beforeNul)
        __builtin_trap();
    return 0;
}
