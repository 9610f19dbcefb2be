// A user-defined code read from the reader, shown in its field and taken
// back by SET: ReadCodeReply, FormatCodeText, utf8::FromLatin1 (the field's
// text), utf8::ToLatin1, ParseCodeText and the code argument of the set
// command.
//
// The first input byte picks the reply type ('P', 'Q' or 'R') and the way
// in: bit 7 clear, the rest of the input is the code, sent as a well-formed
// code reply (ACK, DLE STX, type, length, code, checksum, DLE ETX); bit 7
// set, the rest is what the line delivered, read reply after reply as the
// page's code queries do on one opening.
//
// Checks: a well-formed reply gives its code back and leaves only its
// DLE ETX in the queue. The field text is valid UTF-8 and goes back to the
// display form unchanged. Parsing that text gives back the code up to its
// first 0x00 (the display form ends there), whatever its bytes. A parsed
// code of more than 10 bytes is refused; a shorter one becomes the set
// command's argument and bytes as they are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "controller/frames.h"
#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "fuzz/fuzz_queue.h"

namespace {

using namespace duvid::controller;
using namespace duvid::dallas;

void CheckField(const std::vector<uint8_t>& code)
{
    const std::vector<uint8_t> shownPart(code.begin(), std::find(code.begin(), code.end(), 0x00));
    const std::string shown = FormatCodeText(code);
    size_t expectedChars = 0;
    for (size_t i = 0; i < shownPart.size(); ++i) {
        const uint8_t b = shownPart[i];
        const bool outerSpace = b == ' ' && (i == 0 || i + 1 == shownPart.size());
        expectedChars += b < 0x20 || b == '\\' || outerSpace ? 4 : 1;
    }
    if (shown.size() != expectedChars)
        __builtin_trap();

    const std::string field = duvid::utf8::FromLatin1(shown);
    for (size_t i = 0; i < field.size();) {
        const duvid::utf8::Char c = duvid::utf8::DecodeAt(field, i);
        if (c.cp > 0xFF)
            __builtin_trap();  // also what a malformed byte decodes as
        i += c.size;
    }
    const auto taken = duvid::utf8::ToLatin1(field);
    if (!taken || *taken != shown)
        __builtin_trap();

    const std::vector<uint8_t> parsed = ParseCodeText(*taken);
    if (parsed != shownPart)
        __builtin_trap();

    const auto arg = MakeCodeArgument(true, *taken);
    if (parsed.size() > kMaxCodeBytes) {
        if (arg)
            __builtin_trap();
        return;
    }
    if (!arg || arg->code != parsed)
        __builtin_trap();
    if (arg->argument != (parsed.empty() ? kArgEmptyCode : parsed.size()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint8_t kLetters[] = {kTypePrefix, kTypeSuffix, kTypeRemovalCode};
    const uint8_t type = kLetters[(data[0] & 0x7F) % 3];
    const std::span<const uint8_t> rest(data + 1, size - 1);
    MyQueue& q = duvid::fuzz::EmptyQueue();

    if ((data[0] & 0x80) == 0) {
        // A length byte carries at most 255 code bytes.
        const std::span<const uint8_t> code = rest.first(std::min<size_t>(rest.size(), 255));
        for (uint8_t b : {ACK, DLE, STX, type, static_cast<uint8_t>(code.size())})
            q.PutByte(b);
        for (uint8_t b : code)
            q.PutByte(b);
        for (uint8_t b : {Sum8(code), DLE, ETX})
            q.PutByte(b);
        const auto read = ReadCodeReply(q, type);
        if (!read || !std::equal(read->begin(), read->end(), code.begin(), code.end()) || q.GetCount() != 2)
            __builtin_trap();
        CheckField(*read);
        return 0;
    }

    duvid::fuzz::PutLineBytes(q, rest);
    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        const auto read = ReadCodeReply(q, type);
        if (q.GetCount() >= before)
            __builtin_trap();
        if (read)
            CheckField(*read);
    }
    return 0;
}
