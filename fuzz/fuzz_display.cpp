// The display form of text from outside: whatever the bytes, what it gives
// is valid UTF-8 without a single control character (C0, DEL, C1), and
// shown again it stays as it is; a text it leaves as it is has none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/display.h"
#include "common/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string shown = duvid::ForDisplay(text);
    for (const duvid::utf8::Char& c : duvid::utf8::Decode(shown)) {
        if (c.cp == duvid::utf8::kReplacement && c.size == 1)
            __builtin_trap();
        if (c.cp < 0x20 || c.cp == 0x7F || (c.cp >= 0x80 && c.cp <= 0x9F))
            __builtin_trap();
    }
    if (duvid::ForDisplay(shown) != shown)
        __builtin_trap();
    if (duvid::IsDisplayable(text) != (shown == text))
        __builtin_trap();
    return 0;
}
