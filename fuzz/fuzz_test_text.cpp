// AppendTestBytes, the test read's hexadecimal text with its cap, fed the
// way the page feeds it: one piece of device bytes a tick (possibly none),
// onto a text that may also hold what was typed into the field. The input
// gives the cap (mostly the page's 1024 bytes, at times any size_t), the
// typed text, and the pieces.
//
// Checks, for every call, with full = the text before + the new pairs:
//  - full within the cap (maxBytes * 3 characters, computed without
//    wrapping) stays whole;
//  - otherwise what is left is a suffix of full, within the cap, that
//    starts just after a space or is empty (no pair is ever split), and it
//    is the longest such suffix;
//  - valid UTF-8 stays valid UTF-8 (the cut never splits a character).
// And over all calls:
//  - from an empty text the result is exactly the pairs of the last
//    min(count, maxBytes) device bytes, two upper-case digits and a space
//    each;
//  - appending the pieces one by one gives what appending them all at once
//    gives, whenever the text before them is empty or ends in a space (a
//    typed text that does not can be dropped whole by a call that brings
//    no bytes, which one call for all the pieces never makes).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/utf8.h"
#include "dallas/testtext.h"

namespace {

using duvid::dallas::AppendTestBytes;

// The cap in characters, or SIZE_MAX when it is beyond any text.
size_t CapChars(size_t maxBytes)
{
    return maxBytes > std::numeric_limits<size_t>::max() / 3 ? std::numeric_limits<size_t>::max() : maxBytes * 3;
}

bool ValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const duvid::utf8::Char c = duvid::utf8::DecodeAt(text, i);
        if (c.cp == duvid::utf8::kReplacement && c.size == 1)
            return false;
        i += c.size;
    }
    return true;
}

std::string Pairs(const std::vector<uint8_t>& bytes, size_t from)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = from; i < bytes.size(); ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
        text += ' ';
    }
    return text;
}

// One call, checked against the rules above. valid: whether text is valid
// UTF-8, or nullptr when that is not followed.
void AppendChecked(std::string& text, const std::vector<uint8_t>& piece, size_t maxBytes, bool* valid)
{
    const std::string full = text + Pairs(piece, 0);
    AppendTestBytes(text, piece, maxBytes);

    const size_t cap = CapChars(maxBytes);
    if (full.size() <= cap) {
        if (text != full)
            __builtin_trap();
    } else {
        if (text.size() > cap || full.compare(full.size() - text.size(), std::string::npos, text) != 0)
            __builtin_trap();
        const size_t cut = full.size() - text.size();
        if (!text.empty() && full[cut - 1] != ' ')
            __builtin_trap();
        for (size_t c = full.size() - cap; c < cut; ++c) {
            if (c > 0 && full[c - 1] == ' ')
                __builtin_trap();  // a longer suffix would have fitted
        }
        // The pairs are ASCII, so full is valid exactly when the text before
        // was, and only the cut can break a character: it does when the
        // text now begins inside one. Checking that first character alone
        // keeps the target fast on long texts.
        if (valid && *valid && !text.empty()) {
            const duvid::utf8::Char first = duvid::utf8::DecodeAt(text, 0);
            if (first.cp == duvid::utf8::kReplacement && first.size == 1)
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    size_t maxBytes = duvid::dallas::kTestTextMaxBytes;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        break;
    case 1:
        maxBytes = in.ConsumeIntegralInRange<size_t>(0, 16);
        break;
    case 2:
        maxBytes = in.ConsumeIntegralInRange<size_t>(0, 4096);
        break;
    default:
        maxBytes = in.ConsumeIntegral<size_t>();
        break;
    }
    const std::string typed = in.ConsumeRandomLengthString(4096);

    std::vector<std::vector<uint8_t>> pieces;
    std::vector<uint8_t> all;
    while (in.remaining_bytes() > 0) {
        const std::string piece = in.ConsumeRandomLengthString(512);
        pieces.emplace_back(piece.begin(), piece.end());
        all.insert(all.end(), piece.begin(), piece.end());
    }

    std::string fromTyped = typed;
    bool typedValid = ValidUtf8(typed);
    std::string fromEmpty;
    for (const std::vector<uint8_t>& piece : pieces) {
        AppendChecked(fromTyped, piece, maxBytes, &typedValid);
        AppendChecked(fromEmpty, piece, maxBytes, nullptr);
    }
    if (typedValid && !ValidUtf8(fromTyped))
        __builtin_trap();

    const size_t kept = all.size() < maxBytes ? all.size() : maxBytes;
    if (fromEmpty != Pairs(all, all.size() - kept))
        __builtin_trap();

    if (!pieces.empty() && (typed.empty() || typed.back() == ' ')) {
        std::string atOnce = typed;
        bool atOnceValid = ValidUtf8(typed);
        AppendChecked(atOnce, all, maxBytes, &atOnceValid);
        if (atOnce != fromTyped)
            __builtin_trap();
    }
    return 0;
}
