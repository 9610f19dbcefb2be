/*
 * Carries card reader settings between command-line options, JSON, printed text and the
 * CardReaderSettings that the reader is read and written as. Options and JSON are both parsed into
 * an MsrChanges, where an unset field means "keep what is there", and ApplyMsrChanges lays it over
 * a full set of settings. Setting values and restoring the defaults share ReadChangeWrite, which
 * reads the reader first, changes a copy, writes it and reports the difference. A refused value
 * gives BadInput with a message that names the option or the JSON path.
 */
#include "cli/msr_cli.h"

#include <CLI/CLI.hpp>

#include "common/utf8.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;
using cr::CardReaderSettings;

namespace {

// Indexed by track number less one, like the start and end arrays of MsrOptions and MsrChanges.
// Registering and parsing both take the names from here, so an error names the option as it was
// typed.
const char* const kStartNames[3] = {"--start1", "--start2", "--start3"};
const char* const kEndNames[3] = {"--end1", "--end2", "--end3"};

Outcome Bad(const std::string& what, const std::string& why)
{
    return Outcome::Fail(ExitStatus::BadInput, what + ": " + why);
}

// "1,2,3", "2", "none": which of the three tracks.
Outcome ParseTrackList(const std::string& option, const std::string& value, std::optional<bool> (&out)[3])
{
    // "none" skips the parsing and leaves all three false, which is a request to switch the tracks
    // off. An option not given never gets here, and its tracks stay unset.
    bool on[3] = {false, false, false};
    if (value != "none") {
        if (value.empty())
            return Bad(option, "give a list of tracks such as 1,2 or none");
        size_t i = 0;
        while (i < value.size()) {
            const char c = value[i];
            // The range tests must come before on[c - '1'], which they keep inside the array. The
            // last test refuses a track named twice, such as "1,1".
            if (c < '1' || c > '3' || on[c - '1'])
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            on[c - '1'] = true;
            ++i;
            // Steps over the comma while checking it. In "1,3" i goes from 1 to 2, the next digit;
            // "12" fails here because the 2 stands where a comma must. At the end of the value
            // nothing is read.
            if (i < value.size() && value[i++] != ',')
                return Bad(option, "\"" + value + "\" is no list of tracks 1 to 3 (such as 1,2) nor none");
            // For "1," i is now 2, the size, so the loop would end and accept the list without
            // this test.
            if (i == value.size() && value.back() == ',')
                return Bad(option, "\"" + value + "\" ends with a comma");
        }
    }
    // Filled in once the whole list has passed, so a refused list leaves out as it was. All three
    // are set: "2" gives false, true, false, and tracks 1 and 3 are switched off rather than kept.
    for (int t = 0; t < 3; ++t)
        out[t] = on[t];
    return {};
}

Outcome ParseSentinel(const std::string& option, const std::string& value, std::optional<std::string>& out)
{
    // The size is in bytes, so an accented letter in UTF-8 is refused as two. Testing it first
    // also keeps value[0] from being looked at in an empty text.
    if (value.size() != 1 || !cr::IsSentinelByte(static_cast<uint8_t>(value[0])))
        return Bad(option, "a sentinel is one printable ASCII character (0x20 to 0x7E), not \"" + value + "\"");
    out = value;
    return {};
}

Outcome ParseErrorCode(const std::string& option, const std::string& value, std::optional<std::string>& out)
{
    size_t bad = 0;
    // Converted before the length is checked, so that the limit counts the reader's single bytes:
    // a U+00E9 is two bytes in UTF-8 but one here. On failure bad holds the offset for the
    // message. An empty text passes.
    const auto bytes = utf8::ToLatin1(value, &bad);
    if (!bytes)
        return Bad(option, "the character at byte " + std::to_string(bad) + " is no single byte (U+0000 to U+00FF)");
    if (bytes->size() > cr::kMaxErrorCodeLength)
        return Bad(option, "the error report code is " + std::to_string(bytes->size()) +
                               " characters long; the reader takes at most 9");
    out = *bytes;
    return {};
}

Outcome OnOffOption(const char* option, const std::optional<std::string>& value, std::optional<bool>& out)
{
    // Not given: out stays unset, so the reader's own value is kept. That differs from "off",
    // which sets out to false.
    if (!value)
        return {};
    bool on = false;
    if (Outcome o = ParseOnOff(option, *value, on); !o.ok())
        return o;
    out = on;
    return {};
}

std::string OnOff(bool on)
{
    return on ? "on" : "off";
}

// Writes the form that ParseTrackList reads: true, false, true gives "1,3", and no track at all
// gives "none" rather than an empty text.
std::string TrackList(bool a, bool b, bool c)
{
    std::string out;
    const bool on[3] = {a, b, c};
    for (int t = 0; t < 3; ++t)
        if (on[t])
            out += (out.empty() ? "" : ",") + std::to_string(t + 1);
    return out.empty() ? "none" : out;
}

Json Bools(bool a, bool b, bool c)
{
    return Json::array({a, b, c});
}

} // namespace

// CLI11 keeps references to the fields of o and fills them while it parses, so o must outlive the
// parse. The values are kept as typed here; MsrChangesFromOptions checks them.
void AddMsrOptions(CLI::App& set, MsrOptions& o)
{
    set.add_option("--track-pair", o.trackPair, "the tracks the head reads")->type_name("1/2|2/3");
    set.add_option("--tracks", o.tracks, "the tracks passed on, such as 1,2,3; none needs --no-tracks")
        ->type_name("LIST|none");
    set.add_flag("--no-tracks", o.noTracks, "allow writing no track at all (switches the reader's card reading off)");
    set.add_option("--start-sentinel", o.startSentinel, "start sentinels")->type_name("on|off");
    set.add_option("--end-sentinel", o.endSentinel, "end sentinels")->type_name("on|off");
    for (int t = 0; t < 3; ++t) {
        set.add_option(kStartNames[t], o.start[t], "start sentinel of track " + std::to_string(t + 1))
            ->type_name("CHAR");
        set.add_option(kEndNames[t], o.end[t], "end sentinel of track " + std::to_string(t + 1))->type_name("CHAR");
    }
    set.add_option("--cr", o.cr, "a carriage return at the end of a track")->type_name("on|off");
    set.add_option("--cr-tracks", o.crTracks, "the tracks followed by a carriage return, such as 1,2")
        ->type_name("LIST|none");
    set.add_option("--error-code", o.errorCode, "the error report code")->type_name("on|off");
    // The \n in the help is a backslash and an n for the user to type. ParseErrorCode does not
    // translate the pair, so it counts as two of the nine characters.
    set.add_option("--error-code-text", o.errorCodeText,
                   "the error report code's text, at most 9 characters (# the track, \\n a carriage return)")
        ->type_name("TEXT");
}

// Asks whether each field is set, not what it holds: "--cr off" is a change although its value is
// false, and so is a trackPair of 0.
bool MsrChanges::Empty() const
{
    bool any = trackPair || startSentinel || endSentinel || cr || errorCode || errorCodeText;
    for (int t = 0; t < 3; ++t)
        any = any || tracks[t] || start[t] || end[t] || crTracks[t];
    return !any;
}

// Stops at the first option refused. The fields before it are then already set in c, so a caller
// must drop c when the outcome is not ok.
Outcome MsrChangesFromOptions(const MsrOptions& o, MsrChanges& c)
{
    if (o.trackPair) {
        if (*o.trackPair != "1/2" && *o.trackPair != "2/3")
            return Bad("--track-pair", "\"" + *o.trackPair + "\" is neither 1/2 nor 2/3");
        // CardReaderSettings holds the pair as a number: 1 is tracks 2/3 and 0 is tracks 1/2.
        c.trackPair = *o.trackPair == "2/3" ? 1 : 0;
    }
    if (o.tracks)
        if (Outcome r = ParseTrackList("--tracks", *o.tracks, c.tracks); !r.ok())
            return r;
    if (Outcome r = OnOffOption("--start-sentinel", o.startSentinel, c.startSentinel); !r.ok())
        return r;
    if (Outcome r = OnOffOption("--end-sentinel", o.endSentinel, c.endSentinel); !r.ok())
        return r;
    for (int t = 0; t < 3; ++t) {
        if (o.start[t])
            if (Outcome r = ParseSentinel(kStartNames[t], *o.start[t], c.start[t]); !r.ok())
                return r;
        if (o.end[t])
            if (Outcome r = ParseSentinel(kEndNames[t], *o.end[t], c.end[t]); !r.ok())
                return r;
    }
    if (Outcome r = OnOffOption("--cr", o.cr, c.cr); !r.ok())
        return r;
    if (o.crTracks)
        if (Outcome r = ParseTrackList("--cr-tracks", *o.crTracks, c.crTracks); !r.ok())
            return r;
    if (Outcome r = OnOffOption("--error-code", o.errorCode, c.errorCode); !r.ok())
        return r;
    // The reader is never sent an empty code: it keeps the one it has, and
    // a run that asked for "" would report a change that did not happen.
    if (o.errorCodeText && o.errorCodeText->empty())
        return Bad("--error-code-text", "an empty error report code is never written (the reader keeps its own); "
                                        "use --error-code off to send none");
    if (o.errorCodeText)
        if (Outcome r = ParseErrorCode("--error-code-text", *o.errorCodeText, c.errorCodeText); !r.ok())
            return r;
    return {};
}

namespace {

Outcome JsonBool(const Json& j, const std::string& where, std::optional<bool>& out)
{
    // Strict on purpose of type: 1 and "true" are refused too. The test must come first, as
    // get<bool>() throws on a value of another type.
    if (!j.is_boolean())
        return Bad(where, "must be true or false");
    out = j.get<bool>();
    return {};
}

Outcome JsonBools(const Json& j, const std::string& where, std::optional<bool> (&out)[3])
{
    // The size must be checked before j[t], which does no range check on a const array. Paths in
    // the messages count from 0, so "tracks[0]" is track 1.
    if (!j.is_array() || j.size() != 3)
        return Bad(where, "must be three of true or false, for tracks 1, 2 and 3");
    for (int t = 0; t < 3; ++t)
        if (Outcome o = JsonBool(j[t], where + "[" + std::to_string(t) + "]", out[t]); !o.ok())
            return o;
    return {};
}

Outcome JsonSentinels(const Json& j, const std::string& where, std::optional<bool>& on,
                      std::optional<std::string> (&chars)[3])
{
    if (!j.is_object())
        return Bad(where, "must be {\"on\": BOOL, \"chars\": [C1, C2, C3]}");
    // Goes through the keys present rather than looking up the known ones, so a misspelt key is
    // refused instead of ignored. Either key may be missing, and its part then stays unset;
    // "chars", when given, must hold all three.
    for (const auto& [key, value] : j.items()) {
        if (key == "on") {
            if (Outcome o = JsonBool(value, where + ".on", on); !o.ok())
                return o;
        } else if (key == "chars") {
            if (!value.is_array() || value.size() != 3)
                return Bad(where + ".chars", "must be three one-character texts, for tracks 1, 2 and 3");
            for (int t = 0; t < 3; ++t) {
                const std::string at = where + ".chars[" + std::to_string(t) + "]";
                if (!value[t].is_string())
                    return Bad(at, "must be a text");
                if (Outcome o = ParseSentinel(at, value[t].get<std::string>(), chars[t]); !o.ok())
                    return o;
            }
        } else {
            return Bad(where + "." + key, "unknown key");
        }
    }
    return {};
}

} // namespace

// Takes the keys and shapes that MsrSettingsJson writes. Every key is optional, and an empty
// object gives no changes. where is the path of j, put before the key in messages, as in
// where.tracks[0]. As with the options, c may be partly filled when this fails.
Outcome MsrChangesFromJson(const Json& j, const std::string& where, MsrChanges& c)
{
    if (!j.is_object())
        return Bad(where, "must be an object");
    for (const auto& [key, value] : j.items()) {
        const std::string at = where + "." + key;
        Outcome o;
        if (key == "trackPair") {
            if (!value.is_string() || (value != "1/2" && value != "2/3"))
                return Bad(at, "must be \"1/2\" or \"2/3\"");
            c.trackPair = value == "2/3" ? 1 : 0;
        } else if (key == "tracks") {
            o = JsonBools(value, at, c.tracks);
        } else if (key == "startSentinel") {
            o = JsonSentinels(value, at, c.startSentinel, c.start);
        } else if (key == "endSentinel") {
            o = JsonSentinels(value, at, c.endSentinel, c.end);
        } else if (key == "carriageReturn") {
            if (!value.is_object())
                return Bad(at, "must be {\"on\": BOOL, \"tracks\": [B1, B2, B3]}");
            for (const auto& [k, v] : value.items()) {
                if (k == "on")
                    o = JsonBool(v, at + ".on", c.cr);
                else if (k == "tracks")
                    o = JsonBools(v, at + ".tracks", c.crTracks);
                else
                    o = Bad(at + "." + k, "unknown key");
                // Checked for each key, because the next one would overwrite o and lose the error.
                if (!o.ok())
                    return o;
            }
        } else if (key == "errorCode") {
            if (!value.is_object())
                return Bad(at, "must be {\"on\": BOOL, \"code\": TEXT}");
            for (const auto& [k, v] : value.items()) {
                if (k == "on")
                    o = JsonBool(v, at + ".on", c.errorCode);
                else if (k == "code")
                    o = v.is_string() ? ParseErrorCode(at + ".code", v.get<std::string>(), c.errorCodeText)
                                      : Bad(at + ".code", "must be a text");
                else
                    o = Bad(at + "." + k, "unknown key");
                if (!o.ok())
                    return o;
            }
        } else {
            o = Bad(at, "unknown setting");
        }
        if (!o.ok())
            return o;
    }
    return {};
}

// s must already hold a full set of settings, such as those just read: fields that c leaves unset
// keep their value there.
void ApplyMsrChanges(const MsrChanges& c, CardReaderSettings& s)
{
    if (c.trackPair)
        s.trackPair = *c.trackPair;
    // The settings have one named member for each track, while the changes have arrays; these
    // pointers let a single loop pair them.
    bool* tracks[3] = {&s.track1, &s.track2, &s.track3};
    bool* crs[3] = {&s.cr1, &s.cr2, &s.cr3};
    std::string* starts[3] = {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3};
    std::string* ends[3] = {&s.endSentinel1, &s.endSentinel2, &s.endSentinel3};
    for (int t = 0; t < 3; ++t) {
        if (c.tracks[t])
            *tracks[t] = *c.tracks[t];
        if (c.crTracks[t])
            *crs[t] = *c.crTracks[t];
        if (c.start[t])
            *starts[t] = *c.start[t];
        if (c.end[t])
            *ends[t] = *c.end[t];
    }
    if (c.startSentinel)
        s.useStartSentinel = *c.startSentinel;
    if (c.endSentinel)
        s.useEndSentinel = *c.endSentinel;
    if (c.cr)
        s.useCR = *c.cr;
    if (c.errorCode)
        s.useErrorCode = *c.errorCode;
    if (c.errorCodeText)
        s.errorCode = *c.errorCodeText;
}

// Judges the settings after the changes, not the changes alone. A reader that already passes no
// track on is therefore refused for "--cr on" as well, unless the flag is given.
Outcome CheckTracks(const CardReaderSettings& s, bool noTracksMeant, const std::string& flag)
{
    if (s.track1 || s.track2 || s.track3 || noTracksMeant)
        return {};
    return Outcome::Fail(ExitStatus::BadInput,
                         "no track would be passed on, which switches the reader's card reading off; give " + flag +
                             " to write that");
}

// A trackPair other than 1 is written as "1/2".
Json MsrSettingsJson(const CardReaderSettings& s)
{
    Json j;
    j["trackPair"] = s.trackPair == 1 ? "2/3" : "1/2";
    j["tracks"] = Bools(s.track1, s.track2, s.track3);
    // A braced list of pairs that each start with a text becomes a JSON object; the inner list of
    // three plain texts becomes an array.
    j["startSentinel"] = {{"on", s.useStartSentinel},
                          {"chars", {s.startSentinel1, s.startSentinel2, s.startSentinel3}}};
    j["endSentinel"] = {{"on", s.useEndSentinel}, {"chars", {s.endSentinel1, s.endSentinel2, s.endSentinel3}}};
    j["carriageReturn"] = {{"on", s.useCR}, {"tracks", Bools(s.cr1, s.cr2, s.cr3)}};
    // The code is held as Latin-1 bytes, and JSON text must be UTF-8: a lone byte above 0x7F would
    // make the output fail.
    j["errorCode"] = {{"on", s.useErrorCode}, {"code", utf8::FromLatin1(s.errorCode)}};
    return j;
}

Json MsrReadingJson(const CardReaderReading& r)
{
    Json j;
    PutOutcome(j, r.outcome);
    j["link"] = r.link == CardLink::Usb ? "usb" : "serial";
    if (!r.version.empty())
        j["version"] = r.version;
    // Left out when they were not read, so that default values do not pass for the reader's own.
    if (r.settingsRead)
        j["settings"] = MsrSettingsJson(r.settings);
    if (!r.messages.empty())
        j["messages"] = r.messages;
    return j;
}

std::string MsrReadingText(const CardReaderReading& r)
{
    std::string t = std::string("Card reader (") + (r.link == CardLink::Usb ? "USB" : "serial, through COM5") + ")\n";
    if (!r.version.empty())
        t += "  version          " + r.version + "\n";
    // The lines below would show values that did not come from the reader.
    if (!r.settingsRead)
        return t;
    const CardReaderSettings& s = r.settings;
    t += std::string("  track pair       ") + (s.trackPair == 1 ? "2/3" : "1/2") + "\n";
    t += "  tracks           " + TrackList(s.track1, s.track2, s.track3) + "\n";
    t += "  start sentinel   " + OnOff(s.useStartSentinel) + " \"" + s.startSentinel1 + "\" \"" + s.startSentinel2 +
         "\" \"" + s.startSentinel3 + "\"\n";
    t += "  end sentinel     " + OnOff(s.useEndSentinel) + " \"" + s.endSentinel1 + "\" \"" + s.endSentinel2 +
         "\" \"" + s.endSentinel3 + "\"\n";
    t += "  carriage return  " + OnOff(s.useCR) + " after " + TrackList(s.cr1, s.cr2, s.cr3) + "\n";
    t += "  error code       " + OnOff(s.useErrorCode) + " \"" + utf8::FromLatin1(s.errorCode) + "\"\n";
    return t;
}

// Compares the settings as they are printed and lists those that differ, from a to b. Passing on
// 1,2 instead of 1,2,3 gives {"tracks", "1,2,3", "1,2"}. Names are the JSON paths of the settings.
std::vector<SettingChange> DiffMsr(const CardReaderSettings& a, const CardReaderSettings& b)
{
    std::vector<SettingChange> out;
    auto text = [&](const std::string& name, const std::string& x, const std::string& y) {
        if (x != y)
            out.push_back({name, x, y});
    };
    text("trackPair", a.trackPair == 1 ? "2/3" : "1/2", b.trackPair == 1 ? "2/3" : "1/2");
    text("tracks", TrackList(a.track1, a.track2, a.track3), TrackList(b.track1, b.track2, b.track3));
    text("startSentinel.on", OnOff(a.useStartSentinel), OnOff(b.useStartSentinel));
    // The three characters are joined in track order, so a change to one of them is reported as a
    // change of the whole group.
    text("startSentinel.chars", a.startSentinel1 + a.startSentinel2 + a.startSentinel3,
         b.startSentinel1 + b.startSentinel2 + b.startSentinel3);
    text("endSentinel.on", OnOff(a.useEndSentinel), OnOff(b.useEndSentinel));
    text("endSentinel.chars", a.endSentinel1 + a.endSentinel2 + a.endSentinel3,
         b.endSentinel1 + b.endSentinel2 + b.endSentinel3);
    text("carriageReturn.on", OnOff(a.useCR), OnOff(b.useCR));
    text("carriageReturn.tracks", TrackList(a.cr1, a.cr2, a.cr3), TrackList(b.cr1, b.cr2, b.cr3));
    text("errorCode.on", OnOff(a.useErrorCode), OnOff(b.useErrorCode));
    text("errorCode.code", utf8::FromLatin1(a.errorCode), utf8::FromLatin1(b.errorCode));
    return out;
}

// Writes through the caller's reader object, so that a read and the write after it can share one,
// as in ReadChangeWrite.
Outcome WriteMsr(Context& ctx, CardReaderAccess& reader, const CardReaderSettings& s, bool noTracksMeant,
                 std::vector<std::string>& messages)
{
    return reader.Write(ctx, s, noTracksMeant, messages);
}

// The body and the text are filled in even when the read fails; the outcome returned tells the
// caller which it was.
Outcome MsrShow(Context&, Json& body, std::string& text)
{
    CardReaderAccess reader;
    const CardReaderReading r = reader.Read();
    body["msr"] = MsrReadingJson(r);
    text = MsrReadingText(r);
    return r.outcome;
}

namespace {

// Reads, changes and writes: the common path of set and defaults.
template <typename Change>
Outcome ReadChangeWrite(Context& ctx, bool noTracksMeant, Json& body, std::string& text, const Change& change)
{
    CardReaderAccess reader;
    const CardReaderReading r = reader.Read();
    if (!r.outcome.ok()) {
        // Without what the reader holds, the settings not given cannot be
        // kept: nothing is written.
        body["msr"] = MsrReadingJson(r);
        return r.outcome;
    }
    // Changes go into a copy, since r.settings is needed again below as the "from" side. If change
    // refuses, nothing has been written.
    CardReaderSettings wanted = r.settings;
    if (Outcome o = change(wanted); !o.ok())
        return o;
    std::vector<std::string> messages;
    const Outcome written = WriteMsr(ctx, reader, wanted, noTracksMeant, messages);
    // Starts from the report of the read, then puts the outcome of the write over it.
    Json j = MsrReadingJson(r);
    PutOutcome(j, written);
    // The write passes over some settings (a sentinel of a track that is
    // not passed on): what changed is what the reader now holds.
    const CardReaderSettings after = cr::SettingsAfterWrite(r.settings, wanted);
    // After a failed write the report keeps the settings as they were read before it.
    if (written.ok())
        j["settings"] = MsrSettingsJson(after);
    Json changed = Json::array();
    for (const SettingChange& c : DiffMsr(r.settings, after))
        changed.push_back({{"setting", c.setting}, {"from", c.from}, {"to", c.to}});
    j["changed"] = changed;
    // Messages of the write take the place of any from the read.
    if (!messages.empty())
        j["messages"] = messages;
    body["msr"] = j;
    for (const std::string& m : messages)
        text += m + "\n";
    return written;
}

} // namespace

Outcome MsrSet(Context& ctx, const MsrOptions& options, Json& body, std::string& text)
{
    MsrChanges changes;
    if (Outcome o = MsrChangesFromOptions(options, changes); !o.ok())
        return o;
    // --no-tracks alone ends here too: it permits a write but is not a setting, so it is not among
    // the changes.
    if (changes.Empty())
        return Outcome::Fail(ExitStatus::BadInput, "give at least one setting to write (see --help)");
    // noTracks goes to both places that ask about it: the check on the changed settings, and the
    // write itself.
    return ReadChangeWrite(ctx, options.noTracks, body, text, [&](CardReaderSettings& s) {
        ApplyMsrChanges(changes, s);
        return CheckTracks(s, options.noTracks, "--no-tracks");
    });
}

Outcome MsrDefaults(Context& ctx, Json& body, std::string& text)
{
    // The factory settings pass every track on: the question never comes.
    return ReadChangeWrite(ctx, false, body, text, [](CardReaderSettings& s) {
        // The factory settings are worked out from the settings just read, so s is both the
        // argument and the result.
        s = FactorySettingsFor(s);
        return Outcome{};
    });
}

} // namespace duvid::cli
