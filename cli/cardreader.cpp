#include "cli/cardreader.h"

#include <CLI/CLI.hpp>

#include "cardreader/track_rules.h"
#include "cli/settings_tables.h"
#include "cli/track_pair_rules.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;

void AddAllowNoTracks(CLI::App& command, bool& allowed, const std::string& help)
{
    command.add_flag("--allow-no-tracks", allowed, help);
    // The flag's first name, still taken from the scripts that use it.
    command.add_flag("--no-tracks", allowed, help)->group("");
}

void AddCardReaderOptions(CLI::App& set, CardReaderOptions& o)
{
    // The flag sits among the settings' options in the help, after the
    // tracks it is about.
    const std::span<const settings::Option<cr::Settings>> options = CardReaderTable().options;
    settings::AddOptions(set, options.first(2), o.values);
    AddAllowNoTracks(set, o.noTracks, "allow writing no track at all (switches the reader's card reading off)");
    settings::AddOptions(set, options.subspan(2), o.values);
}

Outcome CardReaderChangesFromOptions(const CardReaderOptions& o, CardReaderChanges& c)
{
    return settings::ChangesFromOptions(CardReaderTable(), o.values, c);
}

Outcome CardReaderChangesFromJson(const Json& j, const std::string& where, CardReaderChanges& c)
{
    return settings::ChangesFromJson(CardReaderTable(), j, where, c);
}

void ApplyCardReaderChanges(const CardReaderChanges& c, cr::Settings& s)
{
    // No card reader setting is refused against what the reader holds.
    (void)settings::ApplyChanges(c, s);
}

Outcome CheckTracks(const cr::Settings& s, bool noTracksMeant, const std::string& flag)
{
    if (s.track1 || s.track2 || s.track3 || noTracksMeant)
        return {};
    return Outcome::Fail(ExitStatus::BadInput,
                         "no track would be passed on, which switches the reader's card reading off; give " + flag +
                             " to write that");
}

Json CardReaderSettingsJson(const cr::Settings& s)
{
    return settings::SettingsJson(CardReaderTable(), s);
}

Json CardReaderReadingJson(const CardReaderReading& r)
{
    Json j;
    PutOutcome(j, r.outcome);
    j["link"] = r.link == cr::Link::Usb ? "usb" : "serial";
    if (!r.version.empty())
        j["version"] = r.version;
    if (r.settingsRead)
        j["settings"] = CardReaderSettingsJson(r.settings);
    if (!r.messages.empty())
        j["messages"] = r.messages;
    return j;
}

std::string CardReaderReadingText(const CardReaderReading& r)
{
    std::string t = std::string("Card reader (") + (r.link == cr::Link::Usb ? "USB" : "serial, through COM5") + ")\n";
    if (!r.version.empty())
        t += "  version          " + r.version + "\n";
    if (!r.settingsRead)
        return t;
    return t + settings::ShowText(CardReaderTable(), r.settings);
}

std::vector<SettingChange> DiffCardReader(const cr::Settings& a, const cr::Settings& b)
{
    return settings::Diff(CardReaderTable(), a, b);
}

std::vector<std::string> CardReaderCommandSettings(const cr::Command& c)
{
    if (c.code >= cr::kCmdStartSentinel1 && c.code < cr::kCmdStartSentinel1 + 3)
        return {"startSentinel.chars"};
    if (c.code >= cr::kCmdEndSentinel1 && c.code < cr::kCmdEndSentinel1 + 3)
        return {"endSentinel.chars"};
    switch (c.code) {
    case cr::kCmdTrackPair:
        return {"trackPair"};
    case cr::kCmdStartSentinelOnOff:
        return {"startSentinel.on"};
    case cr::kCmdTracks:
        return {"tracks"};
    case cr::kCmdCarriageReturn:
        return {"carriageReturn.on", "carriageReturn.tracks"};
    case cr::kCmdEndSentinelOnOff:
        return {"endSentinel.on"};
    case cr::kCmdErrorCodeOnOff:
        return {"errorCode.on"};
    case cr::kCmdErrorCode:
        return {"errorCode.code"};
    default:
        return {};
    }
}

// Over USB a reader on pair 2/3 reports track 1 as off, whatever it holds:
// asking for it on can be neither confirmed nor refuted there.
cr::Settings AsShownOver(cr::Link link, const cr::Settings& s)
{
    cr::Settings r = s;
    if (link == cr::Link::Usb && !cr::PairReadsTrack(r.trackPair, 1))
        r.track1 = false;
    return r;
}

cr::Settings AsReadOver(cr::Link link, const cr::Settings& s)
{
    cr::Settings r = AsShownOver(link, s);
    bool* crs[] = {&r.cr1, &r.cr2, &r.cr3};
    bool any = false;
    for (int t = 1; t <= 3; ++t) {
        *crs[t - 1] = r.useCR && *crs[t - 1] && cr::CarriageReturnApplies(r.trackPair, t);
        any = any || *crs[t - 1];
    }
    r.useCR = any;
    return r;
}

std::vector<cr::Command> CardReaderCommandsToWrite(const cr::Settings& held, const cr::Settings& wanted)
{
    const std::vector<cr::WriteStep> heldSteps = cr::WriteSteps(held);
    const bool pairChanged = held.trackPair != wanted.trackPair;
    std::vector<cr::Command> out;
    for (const cr::WriteStep& step : cr::WriteSteps(wanted)) {
        const uint8_t code = step.command.code;
        const bool onPair = code == cr::kCmdTracks || code == cr::kCmdCarriageReturn;
        bool alreadyHeld = false;
        for (const cr::WriteStep& h : heldSteps)
            alreadyHeld = alreadyHeld || h.command == step.command;
        if (!alreadyHeld || (pairChanged && onPair))
            out.push_back(step.command);
    }
    return out;
}

namespace {

// The reading before, with what the acknowledged commands carried over it
// (as the reader keeps it: expected is what the whole write leaves).
cr::Settings AfterAcknowledged(const cr::Settings& before, const cr::Settings& expected,
                                     const std::vector<cr::Command>& acknowledged)
{
    cr::Settings after = before;
    std::string* starts[] = {&after.startSentinel1, &after.startSentinel2, &after.startSentinel3};
    std::string* ends[] = {&after.endSentinel1, &after.endSentinel2, &after.endSentinel3};
    const std::string* wantedStarts[] = {&expected.startSentinel1, &expected.startSentinel2,
                                         &expected.startSentinel3};
    const std::string* wantedEnds[] = {&expected.endSentinel1, &expected.endSentinel2, &expected.endSentinel3};
    for (const cr::Command& c : acknowledged) {
        if (c.code >= cr::kCmdStartSentinel1 && c.code < cr::kCmdStartSentinel1 + 3) {
            *starts[c.code - cr::kCmdStartSentinel1] = *wantedStarts[c.code - cr::kCmdStartSentinel1];
            continue;
        }
        if (c.code >= cr::kCmdEndSentinel1 && c.code < cr::kCmdEndSentinel1 + 3) {
            *ends[c.code - cr::kCmdEndSentinel1] = *wantedEnds[c.code - cr::kCmdEndSentinel1];
            continue;
        }
        switch (c.code) {
        case cr::kCmdTrackPair:
            after.trackPair = expected.trackPair;
            break;
        case cr::kCmdStartSentinelOnOff:
            after.useStartSentinel = expected.useStartSentinel;
            break;
        case cr::kCmdTracks:
            after.track1 = expected.track1;
            after.track2 = expected.track2;
            after.track3 = expected.track3;
            break;
        case cr::kCmdCarriageReturn:
            after.useCR = expected.useCR;
            after.cr1 = expected.cr1;
            after.cr2 = expected.cr2;
            after.cr3 = expected.cr3;
            break;
        case cr::kCmdEndSentinelOnOff:
            after.useEndSentinel = expected.useEndSentinel;
            break;
        case cr::kCmdErrorCodeOnOff:
            after.useErrorCode = expected.useErrorCode;
            break;
        case cr::kCmdErrorCode:
            after.errorCode = expected.errorCode;
            break;
        default:
            break;
        }
    }
    return after;
}

FailedCommand CardReaderFailedCommand(const cr::Command& c)
{
    // The setup bracket is told by both its letters.
    const bool bracket = c == cr::BracketStart() || c == cr::BracketEnd();
    const uint8_t bytes[] = {c.code, c.argument};
    return {HexPairs(bytes, bracket ? 2 : 1), CardReaderCommandSettings(c)};
}

} // namespace

CardReaderWriteReport WriteCardReaderChecked(Context& ctx, CardReaderAccess& reader, const CardReaderReading& before,
                               const cr::Settings& wanted, bool noTracksMeant,
                               const std::vector<std::string>& asked, const cr::Settings& askedValues,
                               const WriteChoice& choice)
{
    CardReaderWriteReport r;
    const std::vector<cr::Command> differing = CardReaderCommandsToWrite(before.settings, wanted);
    if (!choice.force && differing.empty()) {
        // The reader holds it all already: nothing is written.
        ConcludeUnwritten(r, CardReaderTable(), before.settings, choice, asked, askedValues, "card reader");
        return r;
    }
    const CardReaderWritten w =
        reader.Write(ctx, wanted, noTracksMeant, r.messages, choice.force ? nullptr : &differing);
    r.outcome = w.outcome;
    r.completed = w.outcome.ok();
    r.written = !w.acknowledged.empty() || w.stoppedAt.has_value();
    if (w.stoppedAt)
        r.failedCommand = CardReaderFailedCommand(*w.stoppedAt);
    // The write passes over some settings (a sentinel of a track that is
    // not passed on), and the reading does not show all the reader keeps.
    const cr::Settings expected =
        AsReadOver(before.link, cr::SettingsAfterWrite(before.settings, wanted));
    r.settings = AfterAcknowledged(before.settings, expected, w.acknowledged);
    ConcludeWrite(
        r, CardReaderTable(), before.settings, choice,
        [&reader, &ctx](cr::Settings& held) {
            const CardReaderReading back = reader.ReadBack(ctx);
            held = back.settings;
            return back.outcome;
        },
        asked, askedValues, "card reader");
    return r;
}

Json CardReaderWriteJson(const CardReaderReading& before, const CardReaderWriteReport& w)
{
    CardReaderReading after = before;
    after.settings = w.settings;
    // Without a read-back after a failed write, what the reader holds is
    // not known: no settings are given for it.
    after.settingsRead = !w.readBackFailure && (w.verified || w.outcome.ok() || !w.written);
    Json j = CardReaderReadingJson(after);
    PutWriteReport(j, w);
    if (!w.messages.empty())
        j["messages"] = w.messages;
    return j;
}

Outcome CardReaderShow(Context& ctx, Json& body, std::string& text)
{
    CardReaderAccess reader;
    const CardReaderReading r = reader.Read(ctx);
    body["msr"] = CardReaderReadingJson(r);
    // Nothing read, nothing to show: the error says why.
    if (!r.version.empty() || r.settingsRead)
        text = CardReaderReadingText(r);
    return r.outcome;
}

namespace {

// Reads, changes and writes: the common path of set and defaults. change
// makes the settings to write and the values asked for, from the reading.
template <typename Change>
Outcome ReadChangeWrite(Context& ctx, bool noTracksMeant, const std::vector<std::string>& asked,
                        const WriteChoice& choice, Json& body, std::string& text, const Change& change)
{
    CardReaderAccess reader;
    const CardReaderReading r = reader.Read(ctx);
    if (!r.outcome.ok()) {
        // Without what the reader holds, the settings not given cannot be
        // kept: nothing is written.
        body["msr"] = CardReaderReadingJson(r);
        return r.outcome;
    }
    cr::Settings wanted = r.settings;
    cr::Settings askedValues;
    if (Outcome o = change(r.link, wanted, askedValues); !o.ok())
        return o;
    const CardReaderWriteReport w = WriteCardReaderChecked(ctx, reader, r, wanted, noTracksMeant, asked, askedValues, choice);
    body["msr"] = CardReaderWriteJson(r, w);
    text = WriteReportText(w);
    return w.outcome;
}

} // namespace

Outcome CardReaderSet(Context& ctx, const CardReaderOptions& options, const WriteChoice& choice, Json& body, std::string& text)
{
    CardReaderChanges changes;
    if (Outcome o = CardReaderChangesFromOptions(options, changes); !o.ok())
        return o;
    if (changes.empty())
        return Outcome::Fail(ExitStatus::BadInput, "give at least one setting to write (see --help)");
    return ReadChangeWrite(ctx, options.noTracks, settings::ChangedKeys(changes), choice, body, text,
                           [&](cr::Link link, cr::Settings& s, cr::Settings& asked) {
                               const cr::Settings held = s;
                               ApplyCardReaderChanges(changes, s);
                               if (Outcome o = ApplyTrackPairRules(held, OptionPairRules(options.values), s);
                                   !o.ok())
                                   return o;
                               asked = AsShownOver(link, s);
                               return CheckTracks(s, options.noTracks, "--allow-no-tracks");
                           });
}

Outcome CardReaderDefaults(Context& ctx, const WriteChoice& choice, Json& body, std::string& text)
{
    // The factory settings pass every track on: the question never comes.
    // What is asked is every setting, as far as the pair lets the reader
    // take it and the link show it.
    return ReadChangeWrite(ctx, false, settings::AllKeys(CardReaderTable()), WholeSequence(choice), body, text,
                           [](cr::Link link, cr::Settings& s, cr::Settings& asked) {
                               const cr::Settings held = s;
                               s = FactorySettingsFor(s);
                               asked = AsReadOver(link, cr::SettingsAfterWrite(held, s));
                               return Outcome{};
                           });
}

} // namespace duvid::cli
