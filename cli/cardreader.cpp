#include "cli/cardreader.h"

#include <CLI/CLI.hpp>

#include "cli/settings_tables.h"
#include "cli/track_pair_rules.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;
using cr::CardReaderSettings;

void AddAllowNoTracks(CLI::App& command, bool& allowed, const std::string& help)
{
    command.add_flag("--allow-no-tracks", allowed, help);
    // The flag's first name, still taken from the scripts that use it.
    command.add_flag("--no-tracks", allowed, help)->group("");
}

void AddMsrOptions(CLI::App& set, MsrOptions& o)
{
    // The flag sits among the settings' options in the help, after the
    // tracks it is about.
    const std::span<const settings::Option<CardReaderSettings>> options = MsrTable().options;
    settings::AddOptions(set, options.first(2), o.values);
    AddAllowNoTracks(set, o.noTracks, "allow writing no track at all (switches the reader's card reading off)");
    settings::AddOptions(set, options.subspan(2), o.values);
}

Outcome MsrChangesFromOptions(const MsrOptions& o, MsrChanges& c)
{
    return settings::ChangesFromOptions(MsrTable(), o.values, c);
}

Outcome MsrChangesFromJson(const Json& j, const std::string& where, MsrChanges& c)
{
    return settings::ChangesFromJson(MsrTable(), j, where, c);
}

void ApplyMsrChanges(const MsrChanges& c, CardReaderSettings& s)
{
    // No card reader setting is refused against what the reader holds.
    (void)settings::ApplyChanges(c, s);
}

Outcome CheckTracks(const CardReaderSettings& s, bool noTracksMeant, const std::string& flag)
{
    if (s.track1 || s.track2 || s.track3 || noTracksMeant)
        return {};
    return Outcome::Fail(ExitStatus::BadInput,
                         "no track would be passed on, which switches the reader's card reading off; give " + flag +
                             " to write that");
}

Json MsrSettingsJson(const CardReaderSettings& s)
{
    return settings::SettingsJson(MsrTable(), s);
}

Json MsrReadingJson(const CardReaderReading& r)
{
    Json j;
    PutOutcome(j, r.outcome);
    j["link"] = r.link == CardLink::Usb ? "usb" : "serial";
    if (!r.version.empty())
        j["version"] = r.version;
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
    if (!r.settingsRead)
        return t;
    return t + settings::ShowText(MsrTable(), r.settings);
}

std::vector<SettingChange> DiffMsr(const CardReaderSettings& a, const CardReaderSettings& b)
{
    return settings::Diff(MsrTable(), a, b);
}

Outcome WriteMsr(Context& ctx, CardReaderAccess& reader, const CardReaderSettings& s, bool noTracksMeant,
                 std::vector<std::string>& messages)
{
    return reader.Write(ctx, s, noTracksMeant, messages);
}

Outcome MsrShow(Context&, Json& body, std::string& text)
{
    CardReaderAccess reader;
    const CardReaderReading r = reader.Read();
    body["msr"] = MsrReadingJson(r);
    // Nothing read, nothing to show: the error says why.
    if (!r.version.empty() || r.settingsRead)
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
    CardReaderSettings wanted = r.settings;
    if (Outcome o = change(wanted); !o.ok())
        return o;
    std::vector<std::string> messages;
    const Outcome written = WriteMsr(ctx, reader, wanted, noTracksMeant, messages);
    Json j = MsrReadingJson(r);
    PutOutcome(j, written);
    // The write passes over some settings (a sentinel of a track that is
    // not passed on): what changed is what the reader now holds.
    const CardReaderSettings after = cr::SettingsAfterWrite(r.settings, wanted);
    if (written.ok())
        j["settings"] = MsrSettingsJson(after);
    Json changed = Json::array();
    for (const SettingChange& c : DiffMsr(r.settings, after))
        changed.push_back({{"setting", c.setting}, {"from", c.from}, {"to", c.to}});
    j["changed"] = changed;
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
    if (changes.empty())
        return Outcome::Fail(ExitStatus::BadInput, "give at least one setting to write (see --help)");
    return ReadChangeWrite(ctx, options.noTracks, body, text, [&](CardReaderSettings& s) {
        const CardReaderSettings held = s;
        ApplyMsrChanges(changes, s);
        if (Outcome o = ApplyTrackPairRules(held, OptionPairRules(options.values), s); !o.ok())
            return o;
        return CheckTracks(s, options.noTracks, "--allow-no-tracks");
    });
}

Outcome MsrDefaults(Context& ctx, Json& body, std::string& text)
{
    // The factory settings pass every track on: the question never comes.
    return ReadChangeWrite(ctx, false, body, text, [](CardReaderSettings& s) {
        s = FactorySettingsFor(s);
        return Outcome{};
    });
}

} // namespace duvid::cli
