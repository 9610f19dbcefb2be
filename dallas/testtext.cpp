#include "dallas/testtext.h"

#include <limits>

#include "common/hex.h"

namespace duvid::dallas {

void AppendTestBytes(std::string& text, std::span<const uint8_t> bytes, size_t maxBytes)
{
    text.reserve(text.size() + bytes.size() * 3);
    for (uint8_t b : bytes) {
        AppendHexByte(text, b);
        text += ' ';
    }
    // A cap too large to count in characters is no cap: maxBytes * 3 must
    // not wrap round to a small number and cut a short text.
    constexpr size_t kNoCap = std::numeric_limits<size_t>::max();
    const size_t maxChars = maxBytes > kNoCap / 3 ? kNoCap : maxBytes * 3;
    if (text.size() > maxChars) {
        // Whole pairs go, the oldest first; the cut never splits one.
        size_t cut = text.size() - maxChars;
        while (cut < text.size() && text[cut - 1] != ' ')
            ++cut;
        text.erase(0, cut);
    }
}

} // namespace duvid::dallas
