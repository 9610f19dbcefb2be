#pragma once
// What a write reports, whatever the device: the settings it holds
// afterwards (read back, or else as the acknowledged commands leave them),
// what changed against the reading before, the settings asked for that the
// device did not take, and the command a write stopped at.
//
// A device may acknowledge a command and keep its old value, and a write
// that stops part way has changed some settings and not others: only the
// read-back says what the device holds, so `changed` is taken from it.
#include <optional>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/settings_model.h"
#include "settings/write_rules.h"

namespace duvid::cli {

// How a write command was asked to run.
struct WriteChoice {
    bool verify = true;  // read the device back afterwards (--no-verify: not)
    bool force = false;  // write the whole sequence, also what already matches
};

// The command a write stopped at: its code (hex pairs) and the settings it
// carries.
struct FailedCommand {
    std::string code;
    std::vector<std::string> settings;
};

template <typename S>
struct WriteReport {
    Outcome outcome;
    bool written = false;   // at least one command was sent
    bool completed = false;  // the write ran to its end, every command acknowledged
    bool verified = false;  // the settings come from a read-back
    // The read-back's own failure (the write itself may have ended well).
    std::optional<Outcome> readBackFailure;
    // What the device holds: read back when verified; else the reading
    // before with the acknowledged commands' settings over it.
    S settings{};
    std::vector<SettingChange> changed;
    // Settings asked for that the read-back does not show: from is what was
    // asked, to what the device holds.
    std::vector<SettingChange> notHeld;
    std::optional<FailedCommand> failedCommand;
    std::vector<std::string> messages;
};

// The list of changes as the JSON output gives it.
Json ChangedJson(const std::vector<SettingChange>& changes);

// The settings not held as the JSON output gives them:
// [{"setting", "asked", "holds"}].
Json NotHeldJson(const std::vector<SettingChange>& notHeld);

// Exit 8: the message names each setting, what was asked and what the
// device holds.
Outcome NotHeldOutcome(const std::string& device, const std::vector<SettingChange>& notHeld);

// Takes the settings not held among those asked for, and fails the write
// (exit 8) when there are any.
template <typename S>
void CheckHeld(WriteReport<S>& r, const settings::Table<S>& table, const std::vector<std::string>& asked,
               const S& askedValues, const std::string& device)
{
    r.notHeld = settings::NotHeld(table, asked, askedValues, r.settings);
    if (!r.notHeld.empty())
        r.outcome = NotHeldOutcome(device, r.notHeld);
}

// A write that found nothing to send: the reading before is what the device
// holds, and what was asked is checked against it unless told not to.
template <typename S>
void ConcludeUnwritten(WriteReport<S>& r, const settings::Table<S>& table, const S& before, const WriteChoice& choice,
                       const std::vector<std::string>& asked, const S& askedValues, const std::string& device)
{
    r.completed = true;
    r.verified = choice.verify;
    r.settings = before;
    if (choice.verify)
        CheckHeld(r, table, asked, askedValues, device);
}

// After a write, with r.outcome, r.written and r.settings (the reading
// before with the acknowledged commands over it) set: reads the device back
// when asked and once something went out, takes `changed` from what it
// holds, and fails a write whose read-back failed or that left a setting
// asked for not held. readBack(S& held) reads the device into held and
// returns how that went.
template <typename S, typename ReadBack>
void ConcludeWrite(WriteReport<S>& r, const settings::Table<S>& table, const S& before, const WriteChoice& choice,
                   ReadBack readBack, const std::vector<std::string>& asked, const S& askedValues,
                   const std::string& device)
{
    if (choice.verify && r.written) {
        S held{};
        const Outcome back = readBack(held);
        if (back.ok()) {
            r.verified = true;
            r.settings = held;
        } else {
            r.readBackFailure = back;
        }
    }
    r.changed = settings::Diff(table, before, r.settings);
    if (!r.outcome.ok())
        return;
    if (r.readBackFailure) {
        r.outcome = Outcome::Fail(r.readBackFailure->status,
                                  "written, but the " + device + " could not be read back: " +
                                      r.readBackFailure->error);
        return;
    }
    if (r.verified)
        CheckHeld(r, table, asked, askedValues, device);
}

// What a device's write sequence got through: how it ended, the commands
// the device acknowledged, and the command it stopped at (nothing after it
// was sent).
template <typename C>
struct Written {
    Outcome outcome;
    std::vector<C> acknowledged;
    std::optional<C> stoppedAt;
};

// The checked write, the same for every device: writes wanted over before
// (only the commands whose settings differ, unless the choice forces them
// all; nothing at all when nothing differs), then reads the device back
// (unless the choice says not to) and tells what it holds.
// write(only, messages) runs the device's write sequence (only, when given:
// the commands to send) and returns a Written<C>; readBack(S& held) reads
// the device again and returns how that went. asked: the settings asked
// for, with their values in askedValues; one the read-back does not show
// is exit 8. device names the device in that message ("reader").
template <typename S, typename C, typename Write, typename ReadBack>
WriteReport<S> WriteChecked(const settings::Table<S>& table, const settings::WriteRules<S, C>& rules,
                            const std::string& device, const S& before, const S& wanted,
                            const std::vector<std::string>& asked, const S& askedValues, const WriteChoice& choice,
                            Write write, ReadBack readBack)
{
    WriteReport<S> r;
    const std::vector<C> differing = rules.commandsToWrite(before, wanted);
    if (!choice.force && differing.empty()) {
        // The device holds it all already: nothing is written.
        ConcludeUnwritten(r, table, before, choice, asked, askedValues, device);
        return r;
    }
    const Written<C> w = write(choice.force ? nullptr : &differing, r.messages);
    r.outcome = w.outcome;
    r.completed = w.outcome.ok();
    r.written = !w.acknowledged.empty() || w.stoppedAt.has_value();
    if (w.stoppedAt)
        r.failedCommand = FailedCommand{rules.code(*w.stoppedAt), rules.settingsOf(*w.stoppedAt)};
    r.settings = rules.heldAfter(before, wanted, w.acknowledged);
    ConcludeWrite(r, table, before, choice, readBack, asked, askedValues, device);
    return r;
}

// The parts every write report shares, put into a device's JSON object:
// its status, written, verified, changed, and when there are: notHeld,
// failedCommand, readBack (the read-back's failure). The settings are the
// caller's, as only it knows their form.
void PutWriteReportJson(Json& j, const Outcome& outcome, bool written, bool verified,
                        const std::optional<Outcome>& readBackFailure, const std::vector<SettingChange>& changed,
                        const std::vector<SettingChange>& notHeld, const std::optional<FailedCommand>& failed);

template <typename S>
void PutWriteReport(Json& j, const WriteReport<S>& r)
{
    PutWriteReportJson(j, r.outcome, r.written, r.verified, r.readBackFailure, r.changed, r.notHeld, r.failedCommand);
}

// What a write changed, a line each, "setting: from -> to", with their
// values in the display form; "no change" when there is none. verified
// false: the device was not read back, and each line says that it tells
// what was sent, not what the device holds.
std::string ChangeLines(const std::vector<SettingChange>& changes, bool verified = true);

// The text of a write: "no change" when nothing was written, else the
// device's messages and what changed (as read back).
template <typename S>
std::string WriteReportText(const WriteReport<S>& r)
{
    if (!r.written && r.outcome.ok())
        return "no change\n";
    std::string t;
    for (const std::string& m : r.messages)
        t += m + "\n";
    // A write that failed tells what it did change, if anything; "no
    // change" is said only of one that went through.
    if (r.outcome.ok() || !r.changed.empty())
        t += ChangeLines(r.changed, r.verified);
    return t;
}

} // namespace duvid::cli
