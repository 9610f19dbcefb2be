// The card reader's two text replies on the serial link, as the reading
// sequence takes them: the version ('V') and the error report code ('E'),
// each read from what the line delivered with its query's pre-ACK limit,
// cut at its first 0x00 as the query keeps it, and then turned into what
// the page shows and what SET sends back.
//
// The first input byte picks the reply (bit 0: the error report code) and
// the way in: bit 1 clear, the rest is the payload of one well-formed reply
// (when the framing can carry it); set, the rest is the line's bytes, read
// reply after reply until the queue is empty.
//
// Checks, version: the text is a space and the payload; the firmware is
// accepted exactly from version number 110; the label shows one character
// per byte and goes back to the same bytes. Error report code: it is the
// payload, of any length, with no 0x00; shown and taken back by SET it is
// the same bytes; SET sends its first nine in one command that fits the
// USB report, and the reader then holds what was sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cardreader/sequences.h"
#include "common/utf8.h"
#include "controller/frames.h"
#include "fuzz/fuzz_queue.h"

namespace {

using namespace duvid::cardreader;
namespace controller = duvid::controller;

std::vector<uint8_t> UpToNul(const std::vector<uint8_t>& payload)
{
    return {payload.begin(), std::find(payload.begin(), payload.end(), uint8_t{0})};
}

void CheckVersion(const std::vector<uint8_t>& payload)
{
    const std::string text = SerialVersionText(payload);
    if (text != " " + std::string(payload.begin(), payload.end()))
        __builtin_trap();
    const int number = controller::VersionNumber(text);
    if (VersionAccepted(number) != (number >= 110))
        __builtin_trap();
    const std::string label = duvid::utf8::FromLatin1(text);
    if (duvid::utf8::Length(label) != text.size())
        __builtin_trap();
    const auto back = duvid::utf8::ToLatin1(label);
    if (!back || *back != text)
        __builtin_trap();
}

void CheckErrorCode(const std::vector<uint8_t>& payload)
{
    const std::string code = ErrorCodeFromPayload(payload);
    if (code != std::string(payload.begin(), payload.end()) || code.find('\0') != std::string::npos)
        __builtin_trap();

    // What the page holds after reading, and what SET takes from it.
    Settings shown;
    shown.errorCode = duvid::utf8::FromLatin1(code);
    const auto reader = ReaderSettings(shown);
    if (!reader || reader->errorCode != code)
        __builtin_trap();

    const size_t sent = std::min(code.size(), kMaxErrorCodeLength);
    const Command c = ErrorCodeCommand(reader->errorCode);
    if (c.code != kCmdErrorCode || c.argument != sent || std::string(c.data.begin(), c.data.end()) != code.substr(0, sent))
        __builtin_trap();
    const std::vector<uint8_t> frame = SerialFrame(c);
    const auto report = UsbReport(c);
    if (frame.size() + 1 > report.size() || report[0] != duvid::cardreader::kFeatureReportId ||
        !std::equal(frame.begin(), frame.end(), report.begin() + 1))
        __builtin_trap();

    Settings held;
    held.errorCode = "held";
    const Settings after = SettingsAfterWrite(held, *reader);
    if (after.errorCode != (code.empty() ? held.errorCode : code.substr(0, sent)))
        __builtin_trap();
}

void Check(bool errorCode, const std::vector<uint8_t>& payload)
{
    // The query keeps the payload up to its first 0x00.
    const std::vector<uint8_t> kept = UpToNul(payload);
    if (errorCode)
        CheckErrorCode(kept);
    else
        CheckVersion(kept);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool errorCode = (data[0] & 0x01) != 0;
    const uint8_t type = errorCode ? kTypeErrorCode : controller::kTypeVersion;
    const int limit = errorCode ? kPreAckLimitErrorCode : kPreAckLimitVersion;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    MyQueue& q = duvid::fuzz::EmptyQueue();

    if ((data[0] & 0x02) == 0) {
        bool framable = rest.size() + 2 <= sizeof(controller::ReplyStore) && controller::Sum8(rest) != controller::DLE;
        for (size_t i = 0; framable && i < rest.size(); ++i)
            framable = rest[i] != controller::DLE;
        if (!framable)
            return 0;
        duvid::fuzz::PutReply(q, type, rest);
        const auto read = controller::ReadCheckedReply(q, limit, type);
        if (!read || !std::equal(read->begin(), read->end(), rest.begin(), rest.end()) || !q.IsEmpty())
            __builtin_trap();
        Check(errorCode, *read);
        return 0;
    }

    duvid::fuzz::PutLineBytes(q, rest);
    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        const auto read = controller::ReadCheckedReply(q, limit, type);
        if (q.GetCount() >= before)
            __builtin_trap();
        if (read)
            Check(errorCode, *read);
    }
    return 0;
}
