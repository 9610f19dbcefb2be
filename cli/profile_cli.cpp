#include "cli/profile_cli.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "cli/cardreader_link.h"
#include "cli/dallas_cli.h"
#include "cli/msr_cli.h"
#include "serial/Ports.h"

namespace duvid::cli {

namespace {

Json ChangesJson(const std::vector<SettingChange>& changes)
{
    Json a = Json::array();
    for (const SettingChange& c : changes)
        a.push_back({{"setting", c.setting}, {"from", c.from}, {"to", c.to}});
    return a;
}

void ChangesText(std::string& text, const char* device, const std::vector<SettingChange>& changes)
{
    if (changes.empty()) {
        text += std::string(device) + ": no change\n";
        return;
    }
    text += std::string(device) + ":\n";
    for (const SettingChange& c : changes)
        text += "  " + c.setting + ": " + c.from + " -> " + c.to + "\n";
}

// The profile read and checked; bad input names the file and the place.
Outcome LoadProfile(const std::string& file, std::optional<DallasChanges>& dallas, std::optional<MsrChanges>& msr)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Outcome::Fail(ExitStatus::BadInput, file + ": cannot be read");
    std::stringstream content;
    content << in.rdbuf();
    Json j;
    try {
        j = Json::parse(content.str());
    } catch (const Json::parse_error& e) {
        return Outcome::Fail(ExitStatus::BadInput, file + ": no JSON: " + e.what());
    }
    if (!j.is_object())
        return Outcome::Fail(ExitStatus::BadInput, file + ": a profile is a JSON object");
    if (!j.contains("duvid-profile") || j["duvid-profile"] != kProfileFormat)
        return Outcome::Fail(ExitStatus::BadInput, file + ": \"duvid-profile\" must be 1 (the profile format)");
    for (const auto& [key, value] : j.items()) {
        Outcome o;
        if (key == "dallas") {
            dallas.emplace();
            o = DallasChangesFromJson(value, "dallas", *dallas);
        } else if (key == "msr") {
            msr.emplace();
            o = MsrChangesFromJson(value, "msr", *msr);
        } else if (key != "duvid-profile") {
            o = Outcome::Fail(ExitStatus::BadInput, key + ": unknown section");
        }
        if (!o.ok())
            return Outcome::Fail(o.status, file + ": " + o.error);
    }
    if (!dallas && !msr)
        return Outcome::Fail(ExitStatus::BadInput, file + ": the profile has neither a dallas nor an msr section");
    return {};
}

} // namespace

Outcome ProfileSave(Context&, const std::string& file, const std::string& sections, Json& body, std::string& text)
{
    bool wantDallas = false;
    bool wantMsr = false;
    if (sections == "dallas,msr" || sections == "msr,dallas")
        wantDallas = wantMsr = true;
    else if (sections == "dallas")
        wantDallas = true;
    else if (sections == "msr")
        wantMsr = true;
    else
        return Outcome::Fail(ExitStatus::BadInput,
                             "--sections: \"" + sections + "\" is none of dallas, msr and dallas,msr");

    DallasReading d;
    if (wantDallas) {
        CPorts port;
        d = ReadDallasReader(port);
        if (!d.outcome.ok()) {
            body["dallas"] = DallasReadingJson(d);
            return Outcome::Fail(d.outcome.status, "dallas: " + d.outcome.error + "; no profile written");
        }
    }
    CardReaderReading m;
    if (wantMsr) {
        CardReaderAccess reader;
        m = reader.Read();
        if (!m.outcome.ok()) {
            body["msr"] = MsrReadingJson(m);
            return Outcome::Fail(m.outcome.status, "msr: " + m.outcome.error + "; no profile written");
        }
    }
    Json profile;
    profile["duvid-profile"] = kProfileFormat;
    if (wantDallas)
        profile["dallas"] = DallasSettingsJson(d.values);
    if (wantMsr)
        profile["msr"] = MsrSettingsJson(m.settings);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << profile.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        out.close();
        if (!out)
            return Outcome::Fail(ExitStatus::Failure, file + ": cannot be written");
    }
    body["file"] = file;
    body["profile"] = profile;
    text = "profile saved to " + file + "\n";
    return {};
}

Outcome ProfileApply(Context& ctx, const std::string& file, bool dryRun, bool noTracks, Json& body,
                     std::string& text)
{
    std::optional<DallasChanges> dallasChanges;
    std::optional<MsrChanges> msrChanges;
    if (Outcome o = LoadProfile(file, dallasChanges, msrChanges); !o.ok())
        return o;
    body["file"] = file;
    body["dryRun"] = dryRun;

    // Everything is read and checked before anything is written.
    CPorts port;
    DallasReading dallas;
    dallas::DallasConfig dallasWanted;
    std::vector<SettingChange> dallasDiff;
    if (dallasChanges) {
        dallas = ReadDallasReader(port);
        if (!dallas.outcome.ok()) {
            body["dallas"] = DallasReadingJson(dallas);
            return Outcome::Fail(dallas.outcome.status, "dallas: " + dallas.outcome.error + "; nothing written");
        }
        dallasWanted = dallas.values;
        if (Outcome o = ApplyDallasChanges(*dallasChanges, dallasWanted, file + ": dallas.ascii"); !o.ok())
            return o;
        dallasDiff = DiffDallas(dallas.values, dallasWanted);
    }
    CardReaderAccess reader;
    CardReaderReading msr;
    cardreader::CardReaderSettings msrWanted;
    std::vector<SettingChange> msrDiff;
    if (msrChanges) {
        msr = reader.Read();
        if (!msr.outcome.ok()) {
            body["msr"] = MsrReadingJson(msr);
            return Outcome::Fail(msr.outcome.status, "msr: " + msr.outcome.error + "; nothing written");
        }
        msrWanted = msr.settings;
        ApplyMsrChanges(*msrChanges, msrWanted);
        msrDiff = DiffMsr(msr.settings, cardreader::SettingsAfterWrite(msr.settings, msrWanted));
        if (!msrDiff.empty())
            if (Outcome o = CheckTracks(msrWanted, noTracks, "--no-tracks"); !o.ok())
                return Outcome::Fail(o.status, file + ": msr.tracks: " + o.error);
    }

    if (dallasChanges) {
        body["dallas"] = {{"changes", ChangesJson(dallasDiff)}, {"written", false}};
        ChangesText(text, "dallas", dallasDiff);
    }
    if (msrChanges) {
        body["msr"] = {{"changes", ChangesJson(msrDiff)}, {"written", false}};
        ChangesText(text, "msr", msrDiff);
    }
    if (dryRun) {
        text += "dry run: nothing written\n";
        return {};
    }
    // A device whose settings already match is not written at all.
    if (!dallasDiff.empty()) {
        std::vector<std::string> messages;
        const Outcome o = WriteDallasReader(ctx, port, dallasWanted, messages);
        body["dallas"]["written"] = o.ok();
        body["dallas"]["messages"] = messages;
        if (!o.ok())
            return Outcome::Fail(o.status, "dallas: " + o.error);
        text += "dallas: Setup complete!\n";
    }
    if (!msrDiff.empty()) {
        std::vector<std::string> messages;
        const Outcome o = WriteMsr(ctx, reader, msrWanted, noTracks, messages);
        body["msr"]["written"] = o.ok();
        body["msr"]["messages"] = messages;
        if (!o.ok())
            return Outcome::Fail(o.status, "msr: " + o.error);
        text += "msr: Setup complete!\n";
    }
    return {};
}

} // namespace duvid::cli
