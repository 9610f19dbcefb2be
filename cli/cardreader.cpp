/*
 * Runs the msr commands: show reads and reports, while set and defaults read the reader, build a
 * full set of settings from that reading and hand it to the shared checked write. Work on single
 * settings (options, JSON, text, differences) goes to the settings templates with the card
 * reader's table. set and defaults share ReadChangeWrite and differ in the function they pass it.
 * The link of the first reading travels along, because it decides which values a read-back can
 * show.
 */
#include "cli/cardreader.h"

#include <CLI/CLI.hpp>

#include "cardreader/track_rules.h"
#include "cardreader/pair_rules.h"
#include "cardreader/settings.h"
#include "common/display.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;

Outcome CardReaderChangesFromOptions(const CardReaderOptions& o, CardReaderChanges& c)
{
    return settings::ChangesFromOptions(cr::SettingsTable(), o.values, c);
}

Outcome CardReaderChangesFromJson(const Json& j, const std::string& where, CardReaderChanges& c)
{
    return settings::ChangesFromJson(cr::SettingsTable(), j, where, c);
}

void ApplyCardReaderChanges(const CardReaderChanges& c, cr::Settings& s)
{
    // No card reader setting is refused against what the reader holds.
    (void)settings::ApplyChanges(c, s);
}

Json CardReaderSettingsJson(const cr::Settings& s)
{
    return settings::SettingsJson(cr::SettingsTable(), s);
}

Json CardReaderReadingJson(const CardReaderReading& r)
{
    Json j;
    PutOutcome(j, r.outcome);
    j["link"] = r.link == cr::Link::Usb ? "usb" : "serial";
    if (!r.version.empty())
        j["version"] = r.version;
    // A missing "settings" key means they were not read, so default values are not mistaken for
    // the reader's.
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
        t += "  version          " + ForDisplay(r.version) + "\n";
    if (!r.settingsRead)
        return t;
    return t + settings::ShowText(cr::SettingsTable(), r.settings);
}

std::vector<SettingChange> DiffCardReader(const cr::Settings& a, const cr::Settings& b)
{
    return settings::Diff(cr::SettingsTable(), a, b);
}

CardReaderWriteReport WriteCardReaderChecked(Context& ctx, CardReaderAccess& reader, const CardReaderReading& before,
                                             const cr::Settings& wanted, bool noTracksMeant,
                                             const std::vector<std::string>& asked, const cr::Settings& askedValues,
                                             const WriteChoice& choice)
{
    // before supplies both the link for the write rules and the settings held, which the commands
    // to send are worked out against. The two functions below do the device work: one sends, the
    // other reads back.
    return WriteChecked(
        cr::SettingsTable(), cr::WriteRulesOver(before.link), "card reader", before.settings, wanted, asked,
        askedValues, choice,
        [&](const std::vector<cr::Command>* only, std::vector<std::string>& messages) {
            return reader.Write(ctx, wanted, noTracksMeant, messages, only);
        },
        [&reader, &ctx](cr::Settings& held) {
            const CardReaderReading back = reader.ReadBack(ctx);
            // held is overwritten even when reading back failed; the outcome returned with it
            // tells whether it counts.
            held = back.settings;
            return back.outcome;
        });
}

Json CardReaderWriteJson(const CardReaderReading& before, const CardReaderWriteReport& w)
{
    // Starting from a copy keeps the link and version of the first reading, which the write report
    // does not supply here.
    CardReaderReading after = before;
    after.settings = w.settings;
    // Without a read-back after a failed write, what the reader holds is
    // not known: no settings are given for it.
    after.settingsRead = !w.readBackFailure && (w.verified || w.outcome.ok() || !w.written);
    Json j = CardReaderReadingJson(after);
    PutWriteReport(j, w);
    // The write's messages replace those of the first reading under the same key; when the write
    // had none, the earlier ones stay.
    if (!w.messages.empty())
        j["messages"] = w.messages;
    return j;
}

Outcome CardReaderShow(Context& ctx, Json& body, std::string& text)
{
    CardReaderAccess reader(ctx.port);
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
    // One access object serves the reading, the write and the read-back.
    CardReaderAccess reader(ctx.port);
    const CardReaderReading r = reader.Read(ctx);
    if (!r.outcome.ok()) {
        // Without what the reader holds, the settings not given cannot be
        // kept: nothing is written.
        body["msr"] = CardReaderReadingJson(r);
        return r.outcome;
    }
    // Starts as everything the reader holds, so a setting that change leaves alone is written back
    // with its present value.
    cr::Settings wanted = r.settings;
    cr::Settings askedValues;
    // A refusal here comes before anything is sent, and leaves body without an "msr" entry.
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
    // Bad or absent options are refused before the reader is opened or read.
    CardReaderChanges changes;
    if (Outcome o = CardReaderChangesFromOptions(options, changes); !o.ok())
        return o;
    if (changes.empty())
        return Outcome::Fail(ExitStatus::BadInput, "give at least one setting to write (see --help)");
    return ReadChangeWrite(ctx, options.noTracks, settings::ChangedKeys(changes), choice, body, text,
                           [&](cr::Link link, cr::Settings& s, cr::Settings& asked) {
                               // Copied first, because the changes go into s in place and the pair
                               // rules need the settings from before them.
                               const cr::Settings held = s;
                               ApplyCardReaderChanges(changes, s);
                               if (Outcome o = cr::ApplyTrackPairRules(held, cr::OptionPairRules(options.values), s);
                                   !o.ok())
                                   return o;
                               // Taken after the pair rules, so it includes what they altered in
                               // s. Over USB with pair 2/3, track 1 on in s becomes off in asked,
                               // as the read-back will show it.
                               asked = cr::AsShownOver(link, s);
                               // Checks s, not asked: with track 1 alone on, over USB and pair
                               // 2/3, asked shows no track although s still passes one on.
                               return cr::CheckTracks(s, options.noTracks, "--allow-no-tracks");
                           });
}

Outcome CardReaderDefaults(Context& ctx, const WriteChoice& choice, Json& body, std::string& text)
{
    // The factory settings pass every track on: the question never comes.
    // What is asked is every setting, as far as the pair lets the reader
    // take it and the link show it.
    return ReadChangeWrite(ctx, false, settings::AllKeys(cr::SettingsTable()), WholeSequence(choice), body, text,
                           [](cr::Link link, cr::Settings& s, cr::Settings& asked) {
                               // s is replaced on the next line, while SettingsAfterWrite needs
                               // both the old settings and the new ones.
                               const cr::Settings held = s;
                               s = FactorySettingsFor(s);
                               asked = cr::AsReadOver(link, cr::SettingsAfterWrite(held, s));
                               return Outcome{};
                           });
}

} // namespace duvid::cli
