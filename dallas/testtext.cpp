#include "dallas/testtext.h"

namespace duvid::dallas {

void AppendTestBytes(std::string& text, std::span<const uint8_t> bytes, size_t maxBytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    text.reserve(text.size() + bytes.size() * 3);
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
        text += ' ';
    }
    const size_t maxChars = maxBytes * 3;
    if (text.size() > maxChars) {
        // Whole pairs go, the oldest first; the cut never splits one.
        size_t cut = text.size() - maxChars;
        while (cut < text.size() && text[cut - 1] != ' ')
            ++cut;
        text.erase(0, cut);
    }
}

} // namespace duvid::dallas
