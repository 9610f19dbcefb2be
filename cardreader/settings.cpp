#include "cardreader/settings.h"

#include <array>

#include "cardreader/track_rules.h"
#include "common/display.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "settings/forms.h"

namespace duvid::cardreader {

using settings::Bad;
using settings::BoolJson;
using settings::Field;
using settings::Json;
using settings::JsonForm;
using settings::MakeOption;
using settings::MakeSetting;
using settings::OnOff;
using settings::ParseOnOff;
using settings::Setting;

namespace {

namespace cr = duvid::cardreader;
using Tracks = std::array<bool, 3>;        // tracks 1, 2 and 3
using Chars = std::array<std::string, 3>;  // one sentinel a track

// "1,2,3", "2", "none": which of the three tracks.
Outcome ParseTrackList(const std::string& option, const std::string& value, Tracks& out)
{
    bool on[3] = {false, false, false};
    if (value != "none") {
        if (value.empty())
            return Bad(option, "give a list of tracks such as 1,2 or none");
        size_t i = 0;
        while (i < value.size()) {
            const char c = value[i];
            if (c >= '1' && c <= '3' && on[c - '1'])
                return Bad(option, "\"" + value + "\" names track " + std::string(1, c) +
                                       " twice; give each of 1, 2 and 3 once at most (such as 1,2), or none");
            if (c < '1' || c > '3')
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            on[c - '1'] = true;
            ++i;
            if (i < value.size() && value[i++] != ',')
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            if (i == value.size() && value.back() == ',')
                return Bad(option, "\"" + value + "\" ends with a comma");
        }
    }
    out = {on[0], on[1], on[2]};
    return {};
}

std::string TrackList(const Tracks& on)
{
    // Appended a character at a time: GCC 12 at -O3 reports a false
    // overlap for a literal joined to a temporary string.
    std::string out;
    for (int t = 0; t < 3; ++t) {
        if (!on[t])
            continue;
        if (!out.empty())
            out += ',';
        out += static_cast<char>('1' + t);
    }
    return out.empty() ? "none" : out;
}

Outcome ParseSentinel(const std::string& where, const std::string& value, std::string& out)
{
    if (value.size() != 1 || !IsSentinelByte(static_cast<uint8_t>(value[0])))
        return Bad(where, "a sentinel is one printable ASCII character (0x20 to 0x7E), not \"" + value + "\"");
    out = value;
    return {};
}

// The reader's bytes, one a character.
Outcome ParseErrorCode(const std::string& where, const std::string& value, std::string& out)
{
    size_t bad = 0;
    const auto bytes = utf8::ToLatin1(value, &bad);
    if (!bytes)
        return Bad(where, "the character at byte " + std::to_string(bad) + " is no single byte (U+0000 to U+00FF)");
    if (bytes->size() > kMaxErrorCodeLength)
        return Bad(where, "the error report code is " + std::to_string(bytes->size()) +
                              " characters long; the reader takes at most 9");
    out = *bytes;
    return {};
}

Outcome ParseTrackPair(const std::string& option, const std::string& value, int& pair)
{
    const std::optional<int> p = TrackPairFromName(value);
    if (!p)
        return Bad(option, "\"" + value + "\" is neither 1/2 nor 2/3");
    pair = *p;
    return {};
}

const JsonForm<int> kTrackPairJson{
    [](const int& pair) { return Json(TrackPairName(pair)); },
    [](const Json& j, const std::string& where, int& pair) -> Outcome {
        const std::optional<int> p = j.is_string() ? TrackPairFromName(j.get<std::string>()) : std::nullopt;
        if (!p)
            return Bad(where, "must be \"1/2\" or \"2/3\"");
        pair = *p;
        return {};
    }};

const JsonForm<Tracks> kTracksJson{
    [](const Tracks& on) { return Json::array({on[0], on[1], on[2]}); },
    [](const Json& j, const std::string& where, Tracks& out) -> Outcome {
        if (!j.is_array() || j.size() != 3)
            return Bad(where, "must be three of true or false, for tracks 1, 2 and 3");
        for (size_t t = 0; t < 3; ++t)
            if (Outcome o = BoolJson().read(j[t], where + "[" + std::to_string(t) + "]", out[t]); !o.ok())
                return o;
        return {};
    }};

const JsonForm<Chars> kCharsJson{
    [](const Chars& c) { return Json::array({c[0], c[1], c[2]}); },
    [](const Json& j, const std::string& where, Chars& out) -> Outcome {
        if (!j.is_array() || j.size() != 3)
            return Bad(where, "must be three one-character texts, for tracks 1, 2 and 3");
        for (size_t t = 0; t < 3; ++t) {
            const std::string at = where + "[" + std::to_string(t) + "]";
            if (!j[t].is_string())
                return Bad(at, "must be a text");
            if (Outcome o = ParseSentinel(at, j[t].get<std::string>(), out[t]); !o.ok())
                return o;
        }
        return {};
    }};

const JsonForm<std::string> kErrorCodeJson{
    [](const std::string& bytes) { return Json(utf8::FromLatin1(bytes)); },
    [](const Json& j, const std::string& where, std::string& out) -> Outcome {
        if (!j.is_string())
            return Bad(where, "must be a text");
        return ParseErrorCode(where, j.get<std::string>(), out);
    }};

using CardField = std::string Settings::*;

Field<Settings, bool> CardSwitch(const char* key, bool Settings::*member)
{
    return {key, [member](const Settings& s) { return s.*member; },
            [member](Settings& s, const bool& on) { s.*member = on; }};
}

Field<Settings, Tracks> TracksField(const char* key, std::array<bool Settings::*, 3> members)
{
    return {key,
            [members](const Settings& s) { return Tracks{s.*members[0], s.*members[1], s.*members[2]}; },
            [members](Settings& s, const Tracks& on) {
                for (size_t t = 0; t < 3; ++t)
                    s.*members[t] = on[t];
            }};
}

Field<Settings, Chars> CharsField(const char* key, std::array<CardField, 3> members)
{
    return {key,
            [members](const Settings& s) { return Chars{s.*members[0], s.*members[1], s.*members[2]}; },
            [members](Settings& s, const Chars& c) {
                for (size_t t = 0; t < 3; ++t)
                    s.*members[t] = c[t];
            }};
}

// One track's sentinel: part of the setting of all three.
Field<Settings, std::string> CharField(const char* key, CardField member)
{
    return {key, [member](const Settings& s) { return s.*member; },
            [member](Settings& s, const std::string& c) { s.*member = c; }};
}

std::string Concat(const Chars& c)
{
    return c[0] + c[1] + c[2];
}

std::string Quoted(const Chars& c)
{
    return "\"" + c[0] + "\" \"" + c[1] + "\" \"" + c[2] + "\"";
}

// What a completion offers for a list of tracks.
const std::vector<std::string> kTrackListWords{"1,2,3", "1,2", "2,3", "1", "2", "3", "none"};

settings::Table<Settings> MakeCardReaderTable()
{
    using S = Settings;
    const std::array<CardField, 3> starts{&S::startSentinel1, &S::startSentinel2, &S::startSentinel3};
    const std::array<CardField, 3> ends{&S::endSentinel1, &S::endSentinel2, &S::endSentinel3};

    const Field<S, int> trackPair{"trackPair", [](const S& s) { return s.trackPair; },
                                  [](S& s, const int& pair) { s.trackPair = pair; }};
    const auto tracks = TracksField("tracks", {&S::track1, &S::track2, &S::track3});
    const auto startOn = CardSwitch("startSentinel.on", &S::useStartSentinel);
    const auto startChars = CharsField("startSentinel.chars", starts);
    const auto endOn = CardSwitch("endSentinel.on", &S::useEndSentinel);
    const auto endChars = CharsField("endSentinel.chars", ends);
    const auto crOn = CardSwitch("carriageReturn.on", &S::useCR);
    const auto crTracks = TracksField("carriageReturn.tracks", {&S::cr1, &S::cr2, &S::cr3});
    const auto errorOn = CardSwitch("errorCode.on", &S::useErrorCode);
    const Field<S, std::string> errorCode{"errorCode.code", [](const S& s) { return s.errorCode; },
                                          [](S& s, const std::string& bytes) { s.errorCode = bytes; }};

    // One track's sentinel goes out in a command of its own.
    auto perTrack = [](Setting<S> setting, uint8_t firstCode, const std::array<CardField, 3>& members) {
        for (int n = 0; n < 3; ++n)
            setting = std::move(setting).CarriedBy(firstCode + n, CharField(setting.key.c_str(), members[n]));
        return setting;
    };

    settings::Table<S> t;
    t.settings = {
        MakeSetting(trackPair, {"trackPair"}, kTrackPairJson, TrackPairName).CarriedBy(kCmdTrackPair),
        MakeSetting(tracks, {"tracks"}, kTracksJson, TrackList).CarriedBy(kCmdTracks),
        MakeSetting(startOn, {"startSentinel", "on"}, BoolJson(), OnOff).CarriedBy(kCmdStartSentinelOnOff),
        perTrack(MakeSetting(startChars, {"startSentinel", "chars"}, kCharsJson, Concat), kCmdStartSentinel1, starts),
        MakeSetting(endOn, {"endSentinel", "on"}, BoolJson(), OnOff).CarriedBy(kCmdEndSentinelOnOff),
        perTrack(MakeSetting(endChars, {"endSentinel", "chars"}, kCharsJson, Concat), kCmdEndSentinel1, ends),
        MakeSetting(crOn, {"carriageReturn", "on"}, BoolJson(), OnOff).CarriedBy(kCmdCarriageReturn),
        MakeSetting(crTracks, {"carriageReturn", "tracks"}, kTracksJson, TrackList).CarriedBy(kCmdCarriageReturn),
        MakeSetting(errorOn, {"errorCode", "on"}, BoolJson(), OnOff).CarriedBy(kCmdErrorCodeOnOff),
        MakeSetting(errorCode, {"errorCode", "code"}, kErrorCodeJson, utf8::FromLatin1).CarriedBy(kCmdErrorCode),
    };
    t.groups = {
        {"startSentinel", "must be {\"on\": BOOL, \"chars\": [C1, C2, C3]}"},
        {"endSentinel", "must be {\"on\": BOOL, \"chars\": [C1, C2, C3]}"},
        {"carriageReturn", "must be {\"on\": BOOL, \"tracks\": [B1, B2, B3]}"},
        {"errorCode", "must be {\"on\": BOOL, \"code\": TEXT}"},
    };

    t.options = {
        MakeOption(trackPair,
                   {"--track-pair", "1/2|2/3", "the tracks the head reads; both are passed on unless --tracks is given"},
                   ParseTrackPair),
        MakeOption(tracks,
                   {"--tracks", "LIST|none", "the tracks passed on, such as 1,2,3; none needs --allow-no-tracks", false,
                    kTrackListWords},
                   ParseTrackList),
        MakeOption(startOn, {"--start-sentinel", "on|off", "start sentinels"}, ParseOnOff),
        MakeOption(endOn, {"--end-sentinel", "on|off", "end sentinels"}, ParseOnOff),
    };
    for (int n = 1; n <= 3; ++n) {
        const std::string track = std::to_string(n);
        t.options.push_back(MakeOption(CharField("startSentinel.chars", starts[n - 1]),
                                       {"--start" + track, "CHAR", "start sentinel of track " + track},
                                       ParseSentinel));
        t.options.push_back(MakeOption(CharField("endSentinel.chars", ends[n - 1]),
                                       {"--end" + track, "CHAR", "end sentinel of track " + track}, ParseSentinel));
    }
    t.options.push_back(MakeOption(crOn, {"--cr", "on|off", "a carriage return at the end of a track"}, ParseOnOff));
    t.options.push_back(MakeOption(
        crTracks,
        {"--cr-tracks", "LIST|none", "the tracks followed by a carriage return, such as 1,2", false, kTrackListWords},
        ParseTrackList));
    t.options.push_back(MakeOption(errorOn, {"--error-code", "on|off", "the error report code"}, ParseOnOff));
    t.options.push_back(MakeOption(
        errorCode,
        {"--error-code-text", "TEXT",
         "the error report code's text, at most 9 characters (# the track, \\n a carriage return)"},
        [](const std::string& option, const std::string& value, std::string& out) -> Outcome {
            // The reader is never sent an empty code: it keeps the one it
            // has, and a run that asked for "" would report a change that
            // did not happen.
            if (value.empty())
                return Bad(option, "an empty error report code is never written (the reader keeps its own); "
                                   "use --error-code off to send none");
            return ParseErrorCode(option, value, out);
        }));

    t.show = {
        {"  track pair       ", [](const S& s) { return TrackPairName(s.trackPair); }},
        {"  tracks           ", [tracks](const S& s) { return TrackList(tracks.get(s)); }},
        {"  start sentinel   ",
         [startChars](const S& s) { return OnOff(s.useStartSentinel) + " " + Quoted(startChars.get(s)); }},
        {"  end sentinel     ",
         [endChars](const S& s) { return OnOff(s.useEndSentinel) + " " + Quoted(endChars.get(s)); }},
        {"  carriage return  ",
         [crTracks](const S& s) { return OnOff(s.useCR) + " after " + TrackList(crTracks.get(s)); }},
        {"  error code       ",
         [](const S& s) { return OnOff(s.useErrorCode) + " \"" + ForDisplay(utf8::FromLatin1(s.errorCode)) + "\""; }},
    };
    return t;
}

} // namespace

const settings::Table<Settings>& SettingsTable()
{
    static const settings::Table<Settings> table = MakeCardReaderTable();
    return table;
}

std::vector<std::string> SettingsOf(const Command& command)
{
    return settings::SettingsOf(SettingsTable(), command.code);
}

// Over USB a reader on pair 2/3 reports track 1 as off, whatever it holds:
// asking for it on can be neither confirmed nor refuted there.
Settings AsShownOver(Link link, const Settings& s)
{
    Settings r = s;
    if (link == Link::Usb && !PairReadsTrack(r.trackPair, 1))
        r.track1 = false;
    return r;
}

Settings AsReadOver(Link link, const Settings& s)
{
    Settings r = AsShownOver(link, s);
    bool* crs[] = {&r.cr1, &r.cr2, &r.cr3};
    bool any = false;
    for (int t = 1; t <= 3; ++t) {
        *crs[t - 1] = r.useCR && *crs[t - 1] && CarriageReturnApplies(r.trackPair, t);
        any = any || *crs[t - 1];
    }
    r.useCR = any;
    return r;
}

std::vector<Command> CommandsToWrite(const Settings& held, const Settings& wanted)
{
    const std::vector<WriteStep> heldSteps = WriteSteps(held);
    const bool pairChanged = held.trackPair != wanted.trackPair;
    std::vector<Command> out;
    for (const WriteStep& step : WriteSteps(wanted)) {
        const uint8_t code = step.command.code;
        const bool onPair = code == kCmdTracks || code == kCmdCarriageReturn;
        bool alreadyHeld = false;
        for (const WriteStep& h : heldSteps)
            alreadyHeld = alreadyHeld || h.command == step.command;
        if (!alreadyHeld || (pairChanged && onPair))
            out.push_back(step.command);
    }
    return out;
}

Settings HeldAfter(Link link, const Settings& before, const Settings& wanted, const std::vector<Command>& acknowledged)
{
    // The write passes over some settings (a sentinel of a track that is
    // not passed on), and the reading does not show all the reader keeps.
    const Settings expected = AsReadOver(link, SettingsAfterWrite(before, wanted));
    std::vector<int> ids;
    for (const Command& c : acknowledged)
        ids.push_back(c.code);
    return settings::HeldAfter(SettingsTable(), before, expected, ids);
}

settings::WriteRules<Settings, Command> WriteRulesOver(Link link)
{
    return {SettingsOf, CommandsToWrite,
            [link](const Settings& before, const Settings& wanted, const std::vector<Command>& acknowledged) {
                return HeldAfter(link, before, wanted, acknowledged);
            },
            [](const Command& c) {
                // The setup bracket is told by both its letters.
                const bool bracket = c == BracketStart() || c == BracketEnd();
                const uint8_t bytes[] = {c.code, c.argument};
                return HexBytes(std::span<const uint8_t>(bytes, bracket ? 2 : 1));
            }};
}

Outcome CheckTracks(const Settings& s, bool noTracksMeant, const std::string& flag)
{
    if (s.track1 || s.track2 || s.track3 || noTracksMeant)
        return {};
    return Outcome::Fail(ExitStatus::BadInput,
                         "no track would be passed on, which switches the reader's card reading off; give " + flag +
                             " to write that");
}

} // namespace duvid::cardreader
