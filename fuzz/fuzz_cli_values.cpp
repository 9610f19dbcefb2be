// The command line's option values: `msr set`'s options turned into
// changes (track lists, on/off switches, sentinels, the error report code's
// text) and applied, and `dallas set`'s on/off switches and codes.
//
// The first two input bytes say which of the fourteen `msr set` options are
// given (bit i of the 16-bit mask, in the order of names below), and whether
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

#include "cli/dallas.h"
#include "cli/cardreader.h"
#include "common/utf8.h"
#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "dallas/settings.h"
#include "settings/forms.h"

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

// The changes applied over two records that differ in every setting: a
// setting given must come out as its value in both, one not given as it was.
struct Applied {
    cardreader::Settings before, after;
};

template <typename T>
void CheckSetting(const std::optional<std::string>& given, const Applied (&runs)[2], T (*get)(const cardreader::Settings&),
                  const std::optional<T>& wanted)
{
    for (const Applied& r : runs) {
        if (!given) {
            if (get(r.after) != get(r.before))
                __builtin_trap();
        } else if (!wanted || get(r.after) != *wanted) {
            __builtin_trap();
        }
    }
}

std::optional<std::vector<bool>> OnOffModel(const std::optional<std::string>& given)
{
    if (!given || (*given != "on" && *given != "off"))
        return std::nullopt;
    return std::vector<bool>{*given == "on"};
}

void CheckDallas(const std::string& value)
{
    bool on = false;
    const Outcome s = settings::ParseOnOff("--enable", value, on);
    if (s.ok() != (value == "on" || value == "off"))
        __builtin_trap();
    if (!s.ok())
        CheckRefusal(s);
    else if (on != (value == "on"))
        __builtin_trap();

    dallas::CodeChoice code;
    const Outcome c = dallas::ParseCode("--prefix", value, code);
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

    CardReaderOptions o;
    const char* const names[] = {"--track-pair", "--tracks", "--start-sentinel", "--end-sentinel", "--start1",
                                 "--start2",     "--start3", "--end1",           "--end2",         "--end3",
                                 "--cr",         "--cr-tracks", "--error-code",  "--error-code-text"};
    size_t next = 0;
    for (size_t f = 0; f < std::size(names); ++f)
        if (mask & (1u << f))
            o.values[names[f]] = next < values.size() ? values[next++] : std::string();
    o.noTracks = (mask & 0x8000) != 0;
    auto given = [&o](const char* name) {
        const auto v = o.values.find(name);
        return v == o.values.end() ? std::optional<std::string>() : v->second;
    };

    CardReaderChanges c;
    const Outcome r = CardReaderChangesFromOptions(o, c);
    if (!r.ok()) {
        CheckRefusal(r);
    } else {
        using S = cardreader::Settings;
        Applied runs[2];
        runs[1].before.trackPair = 1;
        runs[1].before.track1 = runs[1].before.track2 = runs[1].before.track3 = true;
        runs[1].before.useStartSentinel = runs[1].before.useEndSentinel = runs[1].before.useCR = true;
        runs[1].before.cr1 = runs[1].before.cr2 = runs[1].before.cr3 = runs[1].before.useErrorCode = true;
        runs[1].before.startSentinel1 = runs[1].before.startSentinel2 = runs[1].before.startSentinel3 = "\x01";
        runs[1].before.endSentinel1 = runs[1].before.endSentinel2 = runs[1].before.endSentinel3 = "\x01";
        runs[1].before.errorCode = std::string(10, '\xFF');
        for (Applied& run : runs) {
            run.after = run.before;
            ApplyCardReaderChanges(c, run.after);
        }

        const auto pair = given("--track-pair");
        if (pair && *pair != "1/2" && *pair != "2/3")
            __builtin_trap();
        CheckSetting<int>(pair, runs, [](const S& s) { return s.trackPair; },
                          pair ? std::optional<int>(*pair == "2/3" ? 1 : 0) : std::nullopt);
        auto tracks = [](const std::optional<std::string>& list) {
            const auto model = list ? TrackListModel(*list) : std::nullopt;
            if (list && !model)
                __builtin_trap();
            return model;
        };
        CheckSetting<std::vector<bool>>(given("--tracks"), runs,
                                        [](const S& s) { return std::vector<bool>{s.track1, s.track2, s.track3}; },
                                        tracks(given("--tracks")));
        CheckSetting<std::vector<bool>>(given("--cr-tracks"), runs,
                                        [](const S& s) { return std::vector<bool>{s.cr1, s.cr2, s.cr3}; },
                                        tracks(given("--cr-tracks")));
        CheckSetting<std::vector<bool>>(given("--start-sentinel"), runs,
                                        [](const S& s) { return std::vector<bool>{s.useStartSentinel}; },
                                        OnOffModel(given("--start-sentinel")));
        CheckSetting<std::vector<bool>>(given("--end-sentinel"), runs,
                                        [](const S& s) { return std::vector<bool>{s.useEndSentinel}; },
                                        OnOffModel(given("--end-sentinel")));
        CheckSetting<std::vector<bool>>(given("--cr"), runs, [](const S& s) { return std::vector<bool>{s.useCR}; },
                                        OnOffModel(given("--cr")));
        CheckSetting<std::vector<bool>>(given("--error-code"), runs,
                                        [](const S& s) { return std::vector<bool>{s.useErrorCode}; },
                                        OnOffModel(given("--error-code")));
        // A sentinel taken is one printable ASCII character, as given.
        auto sentinel = [](const std::optional<std::string>& v) {
            if (v && (v->size() != 1 || !cardreader::IsSentinelByte(uint8_t((*v)[0]))))
                __builtin_trap();
            return v;
        };
        CheckSetting<std::string>(given("--start1"), runs, [](const S& s) { return s.startSentinel1; },
                                  sentinel(given("--start1")));
        CheckSetting<std::string>(given("--start2"), runs, [](const S& s) { return s.startSentinel2; },
                                  sentinel(given("--start2")));
        CheckSetting<std::string>(given("--start3"), runs, [](const S& s) { return s.startSentinel3; },
                                  sentinel(given("--start3")));
        CheckSetting<std::string>(given("--end1"), runs, [](const S& s) { return s.endSentinel1; },
                                  sentinel(given("--end1")));
        CheckSetting<std::string>(given("--end2"), runs, [](const S& s) { return s.endSentinel2; },
                                  sentinel(given("--end2")));
        CheckSetting<std::string>(given("--end3"), runs, [](const S& s) { return s.endSentinel3; },
                                  sentinel(given("--end3")));
        // The reader's bytes, one per character, that show as the text given.
        const auto code = given("--error-code-text");
        for (const Applied& run : runs) {
            if (!code) {
                if (run.after.errorCode != run.before.errorCode)
                    __builtin_trap();
            } else if (run.after.errorCode.size() > cardreader::kMaxErrorCodeLength ||
                       utf8::FromLatin1(run.after.errorCode) != *code) {
                __builtin_trap();
            }
        }
        if (c.empty() != ((mask & 0x3FFF) == 0))
            __builtin_trap();

        cardreader::Settings s;
        s.track1 = true;
        ApplyCardReaderChanges(c, s);
        const Outcome t = cardreader::CheckTracks(s, o.noTracks, "--no-tracks");
        if (t.ok() != (s.track1 || s.track2 || s.track3 || o.noTracks))
            __builtin_trap();
    }

    for (const std::string& v : values)
        CheckDallas(v);
    return 0;
}
