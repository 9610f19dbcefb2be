#include "cli/verified_write.h"

#include "common/display.h"

namespace duvid::cli {

std::string ChangeLines(const std::vector<SettingChange>& changes, bool verified)
{
    if (changes.empty())
        return "no change\n";
    std::string t;
    for (const SettingChange& c : changes)
        t += c.setting + ": " + ForDisplay(c.from) + " -> " + ForDisplay(c.to) + (verified ? "" : " (sent, not read back)") +
             "\n";
    return t;
}

Json ChangedJson(const std::vector<SettingChange>& changes)
{
    Json a = Json::array();
    for (const SettingChange& c : changes)
        a.push_back({{"setting", c.setting}, {"from", c.fromValue}, {"to", c.toValue}});
    return a;
}

// Here a SettingChange's from side is what was asked and its to side what the device holds, not
// before and after as in ChangedJson.
Json NotHeldJson(const std::vector<SettingChange>& notHeld)
{
    Json a = Json::array();
    for (const SettingChange& c : notHeld)
        a.push_back({{"setting", c.setting}, {"asked", c.fromValue}, {"holds", c.toValue}});
    return a;
}

Outcome NotHeldOutcome(const std::string& device, const std::vector<SettingChange>& notHeld)
{
    std::string why = "written but not held:";
    for (size_t i = 0; i < notHeld.size(); ++i) {
        const SettingChange& c = notHeld[i];
        why += (i ? "; " : " ") + c.setting + " was asked to be " + c.from + ", the " + device + " holds " + c.to;
    }
    return Outcome::Fail(ExitStatus::NotHeld, why);
}

void PutWriteReportJson(Json& j, const Outcome& outcome, bool written, bool verified,
                        const std::optional<Outcome>& readBackFailure, const std::vector<SettingChange>& changed,
                        const std::vector<SettingChange>& notHeld, const std::optional<FailedCommand>& failed)
{
    PutOutcome(j, outcome);
    // A successful report has no "error" member, even if j held one before.
    if (outcome.ok())
        j.erase("error");
    j["written"] = written;
    j["verified"] = verified;
    // The read-back's failure gets an object of its own, so its status does not overwrite the
    // write's.
    if (readBackFailure) {
        Json rb;
        PutOutcome(rb, *readBackFailure);
        j["readBack"] = rb;
    }
    j["changed"] = ChangedJson(changed);
    if (!notHeld.empty())
        j["notHeld"] = NotHeldJson(notHeld);
    if (failed)
        j["failedCommand"] = {{"code", failed->code}, {"settings", failed->settings}};
}

} // namespace duvid::cli
