/*
 * Builds one table per device, tying each setting to a field (a getter and a setter on the
 * settings record), a JSON form, a text form and, where plain comparison will not do, its own test
 * for sameness. Options reach the record through the same fields, or through narrower ones for a
 * single track. The parsers and JSON readers here only check and convert a value, reporting
 * through Outcome; changing a record is left to the field's setter. Each table is built on the
 * first call of its accessor and constant from then on, so its lambdas hold fields and member
 * pointers by value.
 */
#include "cli/settings_tables.h"

#include <array>

#include "cardreader/track_rules.h"
#include "cli/dallas.h"
#include "common/utf8.h"
#include "dallas/codetext.h"

namespace duvid::cli {

using settings::Bad;
using settings::Field;
using settings::JsonForm;
using settings::MakeOption;
using settings::MakeSetting;

namespace {

std::string OnOff(bool on)
{
    return on ? "on" : "off";
}

// Only a real JSON boolean is read: 1, 0 or "on" is refused, not converted, and the target keeps
// its value. kTracksJson calls this reader for its elements too.
const JsonForm<bool> kBoolJson{
    [](const bool& on) { return Json(on); },
    [](const Json& j, const std::string& where, bool& on) -> Outcome {
        if (!j.is_boolean())
            return Bad(where, "must be true or false");
        on = j.get<bool>();
        return {};
    }};

} // namespace

// --- The Dallas reader --------------------------------------------------

namespace {


// The quotes keep two cases apart: a user code spelt default shows as user "default", the default
// code as the bare word. Text still kept under the default mode is not shown.
std::string CodeText(const CodeChoice& c)
{
    return c.user ? "user \"" + c.text + "\"" : "default";
}

// "code" is written in user mode only, so text that the record keeps under the default mode does
// not reach the JSON. Reading such an object gives an empty text, which CodeField's setter then
// ignores.
const JsonForm<CodeChoice> kCodeJson{
    [](const CodeChoice& c) {
        Json j;
        if (c.user) {
            j["mode"] = "user";
            j["code"] = c.text;
        } else {
            j["mode"] = "default";
        }
        return j;
    },
    [](const Json& j, const std::string& where, CodeChoice& out) -> Outcome {
        // The tests must stay in this order: operator[] on a const JSON object requires the key to
        // exist, so contains comes before j["mode"].
        if (!j.is_object() || !j.contains("mode") || !j["mode"].is_string())
            return Outcome::Fail(ExitStatus::BadInput,
                                 where + ": must be {\"mode\": \"default\"} or {\"mode\": \"user\", \"code\": TEXT}");
        // A misspelt key is named in the error instead of being passed over. A "code" beside the
        // mode "default" gets through this check, but its value is not read.
        for (const auto& [key, value] : j.items())
            if (key != "mode" && key != "code")
                return Outcome::Fail(ExitStatus::BadInput, where + ": unknown key \"" + key + "\"");
        const std::string mode = j["mode"].get<std::string>();
        if (mode == "default") {
            out = CodeChoice{false, {}};
            return {};
        }
        if (mode != "user")
            return Outcome::Fail(ExitStatus::BadInput, where + ".mode: \"" + mode + "\" is neither default nor user");
        if (!j.contains("code") || !j["code"].is_string())
            return Outcome::Fail(ExitStatus::BadInput, where + ".code: a user-defined code needs its text");
        // This receives ParseCode's result and is then dropped: the call is made for its check
        // alone. \x64 is the letter d, so the respelt text stands for the same seven letters
        // without being the option's word for the default.
        CodeChoice c;
        // "default" as a text is a code of seven letters here: the mode says
        // which it is.
        const std::string text = j["code"].get<std::string>();
        if (Outcome o = ParseCode(where + ".code", text == "default" ? std::string("\\x64efault") : text, c); !o.ok())
            return o;
        // The text is kept as the JSON spells it: "\x41" is not shortened to "A". Spellings are
        // levelled only when SameCode compares.
        out = CodeChoice{true, text};
        return {};
    }};

// A code's mode and text in the record. The default keeps the text, as the
// page's field does.
Field<dallas::Settings, CodeChoice> CodeField(const char* key, int dallas::Settings::*mode, std::string dallas::Settings::*text)
{
    // Mode 1 means a user code; any other number reads as the default.
    return {key, [mode, text](const dallas::Settings& v) { return CodeChoice{v.*mode == 1, v.*text}; },
            [mode, text](dallas::Settings& v, const CodeChoice& c) {
                // With mode 1 and text "AB" in the record, setting the default gives mode 0 and
                // leaves "AB"; a user code replaces both.
                v.*mode = c.user ? 1 : 0;
                if (c.user)
                    v.*text = c.text;
            }};
}

Field<dallas::Settings, bool> SwitchField(const char* key, bool dallas::Settings::*member)
{
    return {key, [member](const dallas::Settings& v) { return v.*member; },
            [member](dallas::Settings& v, const bool& on) { v.*member = on; }};
}

// Two codes are the same when the reader is sent the same bytes for them,
// however each is spelt ("A" and "\x41"); a default code is the default
// whatever text the field keeps.
std::function<bool(const dallas::Settings&, const dallas::Settings&)> SameCode(const Field<dallas::Settings, CodeChoice>& f)
{
    // The field is captured by copy because the returned function outlives the reference passed
    // in.
    return [f](const dallas::Settings& a, const dallas::Settings& b) {
        const CodeChoice x = f.get(a);
        const CodeChoice y = f.get(b);
        if (x.user != y.user)
            return false;
        // Both are default at this point, so "AB" and "CD" kept as leftover texts make no
        // difference.
        if (!x.user)
            return true;
        // Code texts are parsed as single bytes, so the UTF-8 text is first brought to Latin-1. A
        // text with a character beyond U+00FF has no such form, and then the two spellings are
        // compared as they stand.
        const auto bx = utf8::ToLatin1(x.text);
        const auto by = utf8::ToLatin1(y.text);
        if (!bx || !by)
            return x.text == y.text;
        return dallas::ParseCodeText(*bx) == dallas::ParseCodeText(*by);
    };
}

settings::Table<dallas::Settings> MakeDallasTable()
{
    // Each field goes into both its setting and its option below, so a value from JSON and one
    // from the command line are stored by the same setter.
    const auto enable = SwitchField("enable", &dallas::Settings::enableDallas);
    const auto prefix = CodeField("prefix", &dallas::Settings::prefixMode, &dallas::Settings::prefixText);
    const auto suffix = CodeField("suffix", &dallas::Settings::suffixMode, &dallas::Settings::suffixText);
    const auto removal = SwitchField("removal", &dallas::Settings::removalEnable);
    const auto removalCode = CodeField("removalCode", &dallas::Settings::removalMode, &dallas::Settings::removalText);
    const auto checksum = SwitchField("checksum", &dallas::Settings::addChecksum);
    // ASCII mode on firmware without it is refused: the page never offers
    // it there. Off stays off.
    const Field<dallas::Settings, bool> ascii{
        "ascii", [](const dallas::Settings& v) { return v.asciiMode; },
        [](dallas::Settings& v, const bool& on) { v.asciiMode = on && v.asciiSupported; },
        [](const dallas::Settings& held, const bool& on) {
            // The result is the reason for refusing, empty when the value may be set. With
            // asciiSupported false, on gives the message and off gives nothing. The setter above
            // holds to the same rule by itself: on is stored as false there.
            return on && !held.asciiSupported
                       ? std::string("the reader's firmware has no ASCII mode (it needs STD 2.02 or later)")
                       : std::string();
        }};

    settings::Table<dallas::Settings> t;
    t.settings = {
        MakeSetting(enable, {"enable"}, kBoolJson, OnOff),
        MakeSetting(prefix, {"prefix"}, kCodeJson, CodeText, SameCode(prefix)),
        MakeSetting(suffix, {"suffix"}, kCodeJson, CodeText, SameCode(suffix)),
        MakeSetting(removal, {"removal"}, kBoolJson, OnOff),
        MakeSetting(removalCode, {"removalCode"}, kCodeJson, CodeText, SameCode(removalCode)),
        MakeSetting(checksum, {"checksum"}, kBoolJson, OnOff),
        // Firmware without ASCII mode holds it off; it is no change there.
        MakeSetting(ascii, {"ascii"}, kBoolJson, OnOff,
                    [](const dallas::Settings& now, const dallas::Settings& then) {
                        // Only the first record's asciiSupported is asked, so the order of the
                        // arguments matters here, unlike in SameCode. Without support, a wanted
                        // asciiMode of true against a held false still counts as the same.
                        return !now.asciiSupported || now.asciiMode == then.asciiMode;
                    }),
    };
    // The option names are spelt again in checkOrder below; renaming one means changing both
    // places.
    t.options = {
        MakeOption(enable, {"--enable", "on|off", "Dallas reading"}, ParseOnOff),
        MakeOption(prefix, {"--prefix", "CODE|default", "the prefix: a code (\\x.. escapes) or default"}, ParseCode),
        MakeOption(suffix, {"--suffix", "CODE|default", "the suffix"}, ParseCode),
        MakeOption(removal, {"--removal", "on|off", "the removal code"}, ParseOnOff),
        MakeOption(removalCode, {"--removal-code", "CODE|default", "the removal code's code"}, ParseCode),
        MakeOption(checksum, {"--checksum", "on|off", "a checksum at the end of the data"}, ParseOnOff),
        MakeOption(ascii, {"--ascii", "on|off", "ASCII mode (firmware STD 2.02 or later)"}, ParseOnOff),
    };
    // The switches have always been checked before the codes.
    t.checkOrder = {"--enable", "--removal", "--checksum", "--ascii", "--prefix", "--suffix", "--removal-code"};
    // Makes the show function for a code field. The field is copied into the lambda because the
    // table outlives this function's locals.
    auto code = [](const Field<dallas::Settings, CodeChoice>& f) {
        return [f](const dallas::Settings& v) { return CodeText(f.get(v)); };
    };
    // The labels are padded to 16 characters so that the values line up; a new label needs the
    // same width.
    t.show = {
        {"  dallas        ", [](const dallas::Settings& v) { return OnOff(v.enableDallas); }},
        {"  prefix        ", code(prefix)},
        {"  suffix        ", code(suffix)},
        {"  removal       ", [](const dallas::Settings& v) { return OnOff(v.removalEnable); }},
        {"  removal code  ", code(removalCode)},
        {"  checksum      ", [](const dallas::Settings& v) { return OnOff(v.addChecksum); }},
        {"  ascii mode    ",
         [](const dallas::Settings& v) {
             return v.asciiSupported ? OnOff(v.asciiMode) : std::string("not in this firmware");
         }},
    };
    return t;
}

} // namespace

const settings::Table<dallas::Settings>& DallasTable()
{
    // A function-local static is built once, even if threads make the first call together, and the
    // reference stays valid until the program ends.
    static const settings::Table<dallas::Settings> table = MakeDallasTable();
    return table;
}

// --- The card reader ----------------------------------------------------

namespace {

namespace cr = duvid::cardreader;
using Tracks = std::array<bool, 3>;        // tracks 1, 2 and 3
using Chars = std::array<std::string, 3>;  // one sentinel a track

// "1,2,3", "2", "none": which of the three tracks.
Outcome ParseTrackList(const std::string& option, const std::string& value, Tracks& out)
{
    // Tracks are collected here and copied to the result only at the end, so a refused list leaves
    // the caller's value alone. Order does not matter: "3,1" and "1,3" give the same tracks.
    bool on[3] = {false, false, false};
    if (value != "none") {
        if (value.empty())
            return Bad(option, "give a list of tracks such as 1,2 or none");
        size_t i = 0;
        while (i < value.size()) {
            const char c = value[i];
            // The range test has to come first, since the character becomes an index into three
            // elements. The last test refuses a track given twice, such as "1,1".
            if (c < '1' || c > '3' || on[c - '1'])
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            on[c - '1'] = true;
            ++i;
            // The i++ steps over the comma as it tests it. For "1,2": track 1 is set, i goes to 1,
            // the comma moves it to 2, track 2 is set and i is 3, the end. In "12" the 2 stands
            // where a comma must be, and the list is refused.
            if (i < value.size() && value[i++] != ',')
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            // After "1," the index is already at the end and the loop would stop with the list
            // accepted, so the trailing comma is caught here.
            if (i == value.size() && value.back() == ',')
                return Bad(option, "\"" + value + "\" ends with a comma");
        }
    }
    out = {on[0], on[1], on[2]};
    return {};
}

// The reverse of ParseTrackList: tracks 1 and 3 give "1,3", and no track gives "none", so the text
// can be typed back as an option value.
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
    // size counts bytes, so an accented letter, two bytes in UTF-8, is refused like an empty text.
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    if (value.size() != 1 || !cr::IsSentinelByte(static_cast<uint8_t>(value[0])))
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
    // The length is taken after the conversion: nine letters é are 18 bytes of UTF-8 but nine
    // here, and pass the limit of 9 that the message gives. No escape is expanded, so a typed
    // backslash and n count as two.
    if (bytes->size() > cr::kMaxErrorCodeLength)
        return Bad(where, "the error report code is " + std::to_string(bytes->size()) +
                              " characters long; the reader takes at most 9");
    // What is stored is Latin-1, not UTF-8; whoever shows it or puts it into JSON must go through
    // utf8::FromLatin1, as this table does.
    out = *bytes;
    return {};
}

Outcome ParseTrackPair(const std::string& option, const std::string& value, int& pair)
{
    const std::optional<int> p = cr::TrackPairFromName(value);
    if (!p)
        return Bad(option, "\"" + value + "\" is neither 1/2 nor 2/3");
    pair = *p;
    return {};
}

const JsonForm<int> kTrackPairJson{
    [](const int& pair) { return Json(cr::TrackPairName(pair)); },
    [](const Json& j, const std::string& where, int& pair) -> Outcome {
        // The type is tested first because get<std::string> throws on anything but a string. A
        // wrong type and an unknown name both end as an empty optional and share one message.
        const std::optional<int> p = j.is_string() ? cr::TrackPairFromName(j.get<std::string>()) : std::nullopt;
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
        // The index goes into the error's place: a bad second element of "tracks" is reported at
        // tracks[1], which is track 2. Elements are stored as they are read, so the target counts
        // only when the outcome is ok.
        for (size_t t = 0; t < 3; ++t)
            if (Outcome o = kBoolJson.read(j[t], where + "[" + std::to_string(t) + "]", out[t]); !o.ok())
                return o;
        return {};
    }};

const JsonForm<Chars> kCharsJson{
    [](const Chars& c) { return Json::array({c[0], c[1], c[2]}); },
    [](const Json& j, const std::string& where, Chars& out) -> Outcome {
        if (!j.is_array() || j.size() != 3)
            return Bad(where, "must be three one-character texts, for tracks 1, 2 and 3");
        for (size_t t = 0; t < 3; ++t) {
            // Both errors below name the element, counted from 0: the third track's sentinel is at
            // [2].
            const std::string at = where + "[" + std::to_string(t) + "]";
            if (!j[t].is_string())
                return Bad(at, "must be a text");
            if (Outcome o = ParseSentinel(at, j[t].get<std::string>(), out[t]); !o.ok())
                return o;
        }
        return {};
    }};

// The record holds one byte a character, while JSON text has to be UTF-8: the byte 0xE9 is written
// as the two-byte é and comes back as one byte. Without the conversion, the JSON library would
// throw on such a byte when dumping.
const JsonForm<std::string> kErrorCodeJson{
    [](const std::string& bytes) { return Json(utf8::FromLatin1(bytes)); },
    [](const Json& j, const std::string& where, std::string& out) -> Outcome {
        if (!j.is_string())
            return Bad(where, "must be a text");
        return ParseErrorCode(where, j.get<std::string>(), out);
    }};

using CardField = std::string cr::Settings::*;

Field<cr::Settings, bool> CardSwitch(const char* key, bool cr::Settings::*member)
{
    return {key, [member](const cr::Settings& s) { return s.*member; },
            [member](cr::Settings& s, const bool& on) { s.*member = on; }};
}

// Joins three separate switches of the record into one value. The order of the member pointers is
// the track order: element 0 is track 1.
Field<cr::Settings, Tracks> TracksField(const char* key, std::array<bool cr::Settings::*, 3> members)
{
    return {key,
            [members](const cr::Settings& s) { return Tracks{s.*members[0], s.*members[1], s.*members[2]}; },
            [members](cr::Settings& s, const Tracks& on) {
                for (size_t t = 0; t < 3; ++t)
                    s.*members[t] = on[t];
            }};
}

// The sentinels' counterpart of TracksField, in the same track order. Setting it replaces all
// three characters at once; CharField changes a single one.
Field<cr::Settings, Chars> CharsField(const char* key, std::array<CardField, 3> members)
{
    return {key,
            [members](const cr::Settings& s) { return Chars{s.*members[0], s.*members[1], s.*members[2]}; },
            [members](cr::Settings& s, const Chars& c) {
                for (size_t t = 0; t < 3; ++t)
                    s.*members[t] = c[t];
            }};
}

// One track's sentinel: part of the setting of all three.
Field<cr::Settings, std::string> CharField(const char* key, CardField member)
{
    // Setting only track 2 leaves the characters of tracks 1 and 3 as the record has them, and the
    // whole setting, read through CharsField, shows the mix.
    return {key, [member](const cr::Settings& s) { return s.*member; },
            [member](cr::Settings& s, const std::string& c) { s.*member = c; }};
}

// No separator is needed while each sentinel is one character, as ParseSentinel demands: "%", ";"
// and "+" give "%;+".
std::string Concat(const Chars& c)
{
    return c[0] + c[1] + c[2];
}

// A space is a permitted sentinel, and the quotes make it visible.
std::string Quoted(const Chars& c)
{
    return "\"" + c[0] + "\" \"" + c[1] + "\" \"" + c[2] + "\"";
}

settings::Table<cr::Settings> MakeCardReaderTable()
{
    using S = cr::Settings;
    // These arrays feed both the three-track fields and the one-track options in the loop below,
    // so the two cannot come to mean different members.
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

    settings::Table<S> t;
    // The braced names are the path in the JSON: {"startSentinel", "on"} is the key "on" inside
    // the object "startSentinel". The dotted keys of the fields above spell the same path.
    t.settings = {
        MakeSetting(trackPair, {"trackPair"}, kTrackPairJson, cr::TrackPairName),
        MakeSetting(tracks, {"tracks"}, kTracksJson, TrackList),
        MakeSetting(startOn, {"startSentinel", "on"}, kBoolJson, OnOff),
        MakeSetting(startChars, {"startSentinel", "chars"}, kCharsJson, Concat),
        MakeSetting(endOn, {"endSentinel", "on"}, kBoolJson, OnOff),
        MakeSetting(endChars, {"endSentinel", "chars"}, kCharsJson, Concat),
        MakeSetting(crOn, {"carriageReturn", "on"}, kBoolJson, OnOff),
        MakeSetting(crTracks, {"carriageReturn", "tracks"}, kTracksJson, TrackList),
        MakeSetting(errorOn, {"errorCode", "on"}, kBoolJson, OnOff),
        MakeSetting(errorCode, {"errorCode", "code"}, kErrorCodeJson, utf8::FromLatin1),
    };
    // One entry for each outer object of the two-part paths above, with the shape it must have. A
    // new key inside a group belongs in its text here too.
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
                   {"--tracks", "LIST|none", "the tracks passed on, such as 1,2,3; none needs --allow-no-tracks"},
                   ParseTrackList),
        MakeOption(startOn, {"--start-sentinel", "on|off", "start sentinels"}, ParseOnOff),
        MakeOption(endOn, {"--end-sentinel", "on|off", "end sentinels"}, ParseOnOff),
    };
    // Tracks count from 1 and the arrays from 0: n = 2 adds --start2 and --end2 on starts[1] and
    // ends[1]. The three start options share one field key, since each changes a part of the same
    // setting; the end options do likewise.
    for (int n = 1; n <= 3; ++n) {
        const std::string track = std::to_string(n);
        t.options.push_back(MakeOption(CharField("startSentinel.chars", starts[n - 1]),
                                       {"--start" + track, "CHAR", "start sentinel of track " + track},
                                       ParseSentinel));
        t.options.push_back(MakeOption(CharField("endSentinel.chars", ends[n - 1]),
                                       {"--end" + track, "CHAR", "end sentinel of track " + track}, ParseSentinel));
    }
    // The remaining options are appended after the loop because the list's order is the order in
    // which AddSettingOptions hands them to CLI11: here the carriage return follows the sentinels.
    t.options.push_back(MakeOption(crOn, {"--cr", "on|off", "a carriage return at the end of a track"}, ParseOnOff));
    t.options.push_back(MakeOption(
        crTracks, {"--cr-tracks", "LIST|none", "the tracks followed by a carriage return, such as 1,2"},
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
            // The empty text is refused above, for the option alone. ParseErrorCode also serves
            // the JSON form, where an empty code can be read.
            return ParseErrorCode(option, value, out);
        }));

    // Labels are padded to 19 characters here. A switch and its value share a line, so the
    // characters or tracks are shown even while the switch is off: "off after 1,2".
    t.show = {
        {"  track pair       ", [](const S& s) { return cr::TrackPairName(s.trackPair); }},
        {"  tracks           ", [tracks](const S& s) { return TrackList(tracks.get(s)); }},
        {"  start sentinel   ",
         [startChars](const S& s) { return OnOff(s.useStartSentinel) + " " + Quoted(startChars.get(s)); }},
        {"  end sentinel     ",
         [endChars](const S& s) { return OnOff(s.useEndSentinel) + " " + Quoted(endChars.get(s)); }},
        {"  carriage return  ",
         [crTracks](const S& s) { return OnOff(s.useCR) + " after " + TrackList(crTracks.get(s)); }},
        {"  error code       ",
         [](const S& s) { return OnOff(s.useErrorCode) + " \"" + utf8::FromLatin1(s.errorCode) + "\""; }},
    };
    return t;
}

} // namespace

const settings::Table<cardreader::Settings>& CardReaderTable()
{
    static const settings::Table<cardreader::Settings> table = MakeCardReaderTable();
    return table;
}

// --- The drawer controller ----------------------------------------------

namespace {

std::string VoltsText(const drawer::Supply& supply)
{
    // Anything but V12 is shown as 24V; a further supply value would need its own case here and in
    // the JSON form below.
    return supply == drawer::Supply::V12 ? "12V" : "24V";
}

settings::Table<DrawerSettings> MakeDrawerTable()
{
    const Field<DrawerSettings, drawer::Supply> supply{
        "supplyVoltage", [](const DrawerSettings& d) { return d.supply; },
        [](DrawerSettings& d, const drawer::Supply& s) { d.supply = s; }};

    settings::Table<DrawerSettings> t;
    t.settings = {
        MakeSetting(supply, {"supplyVoltage"},
                    JsonForm<drawer::Supply>{
                        [](const drawer::Supply& s) { return Json(s == drawer::Supply::V12 ? 12 : 24); },
                        [](const Json& j, const std::string& where, drawer::Supply& out) -> Outcome {
                            // The JSON library compares numbers by value, so 12.0 is taken like
                            // 12, while the text "12" equals neither and is refused.
                            if (j == 12 || j == 24) {
                                out = j == 12 ? drawer::Supply::V12 : drawer::Supply::V24;
                                return {};
                            }
                            return Bad(where, "must be 12 or 24");
                        }},
                    VoltsText),
    };
    // VOLTS has no leading dashes, which makes it a positional argument in CLI11. The empty value
    // name leaves the type name unset in AddSettingOption, and the final true makes the argument
    // required.
    t.options = {
        MakeOption(supply, {"VOLTS", "", "12 or 24", true},
                   [](const std::string& name, const std::string& value, drawer::Supply& out) -> Outcome {
                       // The typed text must match exactly: "12V" and "12.0" are refused, although
                       // the first is how VoltsText shows the value and the second would pass as a
                       // JSON number.
                       if (value != "12" && value != "24")
                           return Outcome::Fail(ExitStatus::BadInput,
                                                name + " must be 12 or 24, not \"" + value + "\"");
                       out = value == "12" ? drawer::Supply::V12 : drawer::Supply::V24;
                       return {};
                   }),
    };
    return t;
}

} // namespace

const settings::Table<DrawerSettings>& DrawerTable()
{
    static const settings::Table<DrawerSettings> table = MakeDrawerTable();
    return table;
}

} // namespace duvid::cli
