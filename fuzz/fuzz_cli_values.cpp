// The command line's option values: `msr set`'s options turned into
// changes (track lists, on/off switches, sentinels, the error report code's
// text) and applied, and `dallas set`'s on/off switches and codes.
//
// The first two input bytes say which of the fourteen `msr set` options are
// given (bit i of the 16-bit mask, in the order of MsrOptions), and whether
// --no-tracks is (bit 15); the rest is the values, one per line, given to
// the options in that order and, all of them, to the Dallas parsers.
//
// Checks: every value is taken or refused as bad input with a reason. A
// value taken is one the device can carry: a track pair 1/2 or 2/3, a list
// of distinct tracks 1 to 3 joined by single commas (or none) that sets
// exactly those tracks, one printable ASCII sentinel, an on or off, an
// error report code of at most nine characters each standing for one byte
// and giving its text back, a Dallas code of at most ten bytes. A change
// set that passes no track on needs --no-tracks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/dallas_cli.h"
#include "cli/msr_cli.h"
#include "common/utf8.h"
#include "dallas/codetext.h"
#include "dallas/frames.h"

namespace {

using namespace duvid;
using namespace duvid::cli;

void CheckRefusal(const Outcome& o)
{
    if (o.status != ExitStatus::BadInput || o.error.empty())
        __builtin_trap();
}

// The list syntax, apart from the parser: "none", or digits 1..3, each once,
// separated by single commas.
std::optional<std::vector<bool>> TrackListModel(const std::string& value)
{
    std::vector<bool> on(3, false);
    if (value == "none")
        return on;
    if (value.empty() || value.size() % 2 == 0)
        return std::nullopt;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (i % 2 == 1) {
            if (c != ',')
                return std::nullopt;
        } else if (c < '1' || c > '3' || on[c - '1']) {
            return std::nullopt;
        } else {
            on[c - '1'] = true;
        }
    }
    return on;
}

void CheckTracks(const std::optional<std::string>& given, const std::optional<bool> (&parsed)[3])
{
    if (!given)
        return;
    const auto model = TrackListModel(*given);
    if (!model)
        __builtin_trap();
    for (int t = 0; t < 3; ++t)
        if (!parsed[t] || *parsed[t] != (*model)[t])
            __builtin_trap();
}

void CheckOnOff(const std::optional<std::string>& given, const std::optional<bool>& parsed)
{
    if (!given)
        return;
    if (!parsed || (*given != "on" && *given != "off") || *parsed != (*given == "on"))
        __builtin_trap();
}

void CheckSentinel(const std::optional<std::string>& given, const std::optional<std::string>& parsed)
{
    if (!given)
        return;
    if (!parsed || *parsed != *given || parsed->size() != 1 || !cardreader::IsSentinelByte(uint8_t((*parsed)[0])))
        __builtin_trap();
}

void CheckDallas(const std::string& value)
{
    bool on = false;
    const Outcome s = ParseOnOff("--enable", value, on);
    if (s.ok() != (value == "on" || value == "off"))
        __builtin_trap();
    if (!s.ok())
        CheckRefusal(s);
    else if (on != (value == "on"))
        __builtin_trap();

    CodeChoice code;
    const Outcome c = ParseCode("--prefix", value, code);
    if (!c.ok()) {
        CheckRefusal(c);
        return;
    }
    if (value == "default") {
        if (code.user)
            __builtin_trap();
        return;
    }
    const auto latin1 = utf8::ToLatin1(value);
    if (!code.user || code.text != value || !latin1 || dallas::ParseCodeText(*latin1).size() > dallas::kMaxCodeBytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned mask = data[0] | unsigned(data[1]) << 8;
    std::vector<std::string> values(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == '\n')
            values.emplace_back();
        else
            values.back().push_back(static_cast<char>(data[i]));
    }

    MsrOptions o;
    std::optional<std::string>* fields[] = {&o.trackPair, &o.tracks,    &o.startSentinel, &o.endSentinel, &o.start[0],
                                            &o.start[1],  &o.start[2],  &o.end[0],        &o.end[1],      &o.end[2],
                                            &o.cr,        &o.crTracks,  &o.errorCode,     &o.errorCodeText};
    size_t next = 0;
    for (size_t f = 0; f < std::size(fields); ++f)
        if (mask & (1u << f))
            *fields[f] = next < values.size() ? values[next++] : std::string();
    o.noTracks = (mask & 0x8000) != 0;

    MsrChanges c;
    const Outcome r = MsrChangesFromOptions(o, c);
    if (!r.ok()) {
        CheckRefusal(r);
    } else {
        if (o.trackPair && (*o.trackPair != "1/2" && *o.trackPair != "2/3"))
            __builtin_trap();
        if (o.trackPair && (!c.trackPair || *c.trackPair != (*o.trackPair == "2/3" ? 1 : 0)))
            __builtin_trap();
        CheckTracks(o.tracks, c.tracks);
        CheckTracks(o.crTracks, c.crTracks);
        CheckOnOff(o.startSentinel, c.startSentinel);
        CheckOnOff(o.endSentinel, c.endSentinel);
        CheckOnOff(o.cr, c.cr);
        CheckOnOff(o.errorCode, c.errorCode);
        for (int t = 0; t < 3; ++t) {
            CheckSentinel(o.start[t], c.start[t]);
            CheckSentinel(o.end[t], c.end[t]);
        }
        if (o.errorCodeText) {
            // The reader's bytes, one per character, that show as the text given.
            if (!c.errorCodeText || c.errorCodeText->size() > cardreader::kMaxErrorCodeLength ||
                utf8::FromLatin1(*c.errorCodeText) != *o.errorCodeText)
                __builtin_trap();
        }
        if (c.Empty() != ((mask & 0x3FFF) == 0))
            __builtin_trap();

        cardreader::CardReaderSettings s;
        s.track1 = true;
        ApplyMsrChanges(c, s);
        const Outcome t = cli::CheckTracks(s, o.noTracks, "--no-tracks");
        if (t.ok() != (s.track1 || s.track2 || s.track3 || o.noTracks))
            __builtin_trap();
    }

    for (const std::string& v : values)
        CheckDallas(v);
    return 0;
}
