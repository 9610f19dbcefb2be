/*
 * Finds, opens, reads and commands the USB drawer controller, and reports what is known of its
 * state afterwards. The commands go through DrawerDevice::Open, which finds the controller and
 * takes its lock, before they use the handle. The device object is a local of each command, or a
 * member of the profile adapter, so the controller stays open across the reads and writes made
 * with it. Outcomes keep apart a command that was refused, one that was never sent and one that
 * went unanswered, because only the last may have taken effect.
 */
#include "cli/drawer.h"

#include <optional>

#include "common/clock.h"

namespace duvid::cli {

// Works in two steps, finding the controller and then taking its lock, and is good only when both
// succeed. The path that FindDrawer puts in m_path is what the lock is taken on, so the order
// cannot be swapped.
Outcome DrawerDevice::Open(Context& ctx, uint32_t lockWaitMs)
{
    const drawer::FindResult found = drawer::FindDrawer(m_path, m_device);
    switch (found.outcome) {
    case drawer::FindOutcome::NotFound:
        return Outcome::Fail(ExitStatus::NotFound, NotPresentText("USB drawer controller", drawer::kDrawerMatch.vendorId,
                                                                  drawer::kDrawerMatch.productId));
    case drawer::FindOutcome::OpenFailed:
        // The version is kept even though the open failed, so that status can still show which
        // controller was found.
        m_version = found.versionText;
        return Outcome::Fail(ExitStatus::NotFound, HidOpenFailureText("the USB drawer controller", found.path));
    case drawer::FindOutcome::Found:
        break;
    }
    m_version = found.versionText;
    // Two runs at once would each wait for the charge and send their open
    // into the other's: one at a time.
    return LockDevice(ctx, "the USB drawer controller", m_path, m_lock, lockWaitMs);
}

DrawerReading ReadDrawer(Context& ctx, DrawerDevice& device)
{
    DrawerReading r;
    r.outcome = device.Open(ctx);
    // Copied before the outcome is tested, so a reading that failed at the open or at the lock
    // still carries the version.
    r.version = device.Version();
    if (!r.outcome.ok())
        return r;
    const drawer::ReadResult status = drawer::ReadStatus(device.Handle());
    // status stays empty unless the report was read; the JSON, the text and the profile code take
    // its presence as the sign that there are settings.
    if (status.read)
        r.status = status;
    else
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the drawer controller's status report could not be read");
    return r;
}

// Builds as much as the reading got to: the outcome is there in every case, the version when one
// was found, and the status, settings and raw report only after a good read.
Json DrawerReadingJson(const DrawerReading& r)
{
    Json j = Json::object();
    PutOutcome(j, r.outcome);
    if (!r.version.empty())
        j["version"] = r.version;
    if (r.status) {
        // The bits as read; the text is the page's label, which goes by the
        // whole byte.
        j["drawerStatus"] = {{"open", r.status->open},
                             {"charging", r.status->charging},
                             {"text", drawer::DrawerStatusText(r.status->status)}};
        // Merges the settings into the same object, beside drawerStatus, so their keys must not
        // clash with the ones set here.
        j.update(settings::SettingsJson(drawer::SettingsTable(), r.Settings()));
        j["report"] = HexPairs(r.status->report);
    }
    return j;
}

std::string DrawerReadingText(const DrawerReading& r)
{
    std::string text = "USB drawer controller\n";
    if (!r.version.empty())
        text += "  version       " + r.version + "\n";
    if (r.status) {
        text += "  status        " + drawer::DrawerStatusText(r.status->status) + "\n";
        // The text is made from the byte as read, while the JSON goes through the settings table.
        text += "  supply        " + drawer::SupplyVoltageText(r.status->supplyByte) + "\n";
    }
    return text;
}

// Translates the result of the one command into the form that the checked writes share. stoppedAt
// is set when the controller refused or did not answer, but not when the command never went out.
Written<drawer::SetCommand> WriteDrawerSupply(hid::HidHandle device, drawer::Supply supply)
{
    Written<drawer::SetCommand> w;
    const drawer::SetCommand command = drawer::SetCommand::SupplyVoltage;
    switch (drawer::SetSupplyVoltage(device, supply)) {
    case drawer::SupplyOutcome::Sent:
        w.acknowledged.push_back(command);
        break;
    case drawer::SupplyOutcome::Refused:
        w.outcome = Outcome::Fail(ExitStatus::NotAcknowledged, "the controller refused the supply voltage command");
        w.stoppedAt = command;
        break;
    case drawer::SupplyOutcome::NotSent:
        w.outcome = Outcome::Fail(ExitStatus::NotAcknowledged,
                                  "the supply voltage command could not be sent to the controller");
        break;
    case drawer::SupplyOutcome::NoAnswer:
        // Kept apart from a refusal: the command went out, so the voltage may be the new one, and
        // the user must not be told that nothing happened.
        w.outcome = Outcome::Fail(ExitStatus::NoReply, "no answer: the supply voltage may have changed");
        w.stoppedAt = command;
        break;
    }
    return w;
}

Outcome DrawerStatus(Context& ctx, Json& body, std::string& text)
{
    DrawerDevice device;
    const DrawerReading r = ReadDrawer(ctx, device);
    // Stored on failure too, so the JSON output still gives the outcome and, if found, the
    // version.
    body["drawer"] = DrawerReadingJson(r);
    // Nothing read, nothing to show: the error says why.
    if (r.outcome.ok() || !r.version.empty())
        text = DrawerReadingText(r);
    return r.outcome;
}

// number is narrowed to one byte for the report, so the caller has to pass a value that fits in
// it. Each way the open can end gets its own message, as the user must know whether sending it
// again could open the drawer twice.
Outcome DrawerOpen(Context& ctx, int number, Json& body, std::string& text)
{
    // The open's bound runs from here: a wait for another program's turn
    // on the controller comes out of it, so that the drawer never opens
    // later than it would have without that program.
    const uint64_t asked = NowMs();
    DrawerDevice device;
    Json j = Json::object();
    // The wait for the lock is limited to the time the open itself may wait, instead of the longer
    // or shorter default.
    Outcome o = device.Open(ctx, drawer::kReadyWaitMs);
    if (o.ok()) {
        const drawer::OutputReport report = drawer::OpenDrawerReport(static_cast<uint8_t>(number));
        drawer::CheckedOpen opened;
        {
            // The inner block ends the note as soon as the open is settled, before the result is
            // worked out.
            WaitNote note(ctx, "drawer open: waiting while the controller charges (at most 5 s; the open is "
                               "dropped if it still charges then)");
            // Takes the moment of the request, not the present time: if the lock took 2 s of the 5
            // s, about 3 s are left for the charge to end.
            opened = drawer::OpenDrawerChecked(device.Handle(), static_cast<uint8_t>(number), asked);
        }
        switch (opened.outcome) {
        case drawer::OpenOutcome::Sent:
        case drawer::OpenOutcome::SentUnchecked:
            // "sent" is put in the report only where the command went out, here and after no
            // answer. A dropped, refused or unsent open leaves it out.
            j["sent"] = HexPairs(report);
            if (opened.after)
                j["drawerStatus"] = {{"open", opened.after->open},
                                     {"charging", opened.after->charging},
                                     {"text", drawer::DrawerStatusText(opened.after->status)}};
            // A drawer is a lock: "opened" only when the controller shows
            // that it acted.
            if (!opened.after)
                o = Outcome::Fail(ExitStatus::NotConfirmed, "the open was sent, but the controller's status could "
                                                            "not be read after it: the drawer may not have opened");
            else if (!opened.Acted())
                o = Outcome::Fail(ExitStatus::NotConfirmed,
                                  "the open was sent, but the controller's status shows the drawer neither open nor "
                                  "charging: the drawer may not have opened");
            break;
        case drawer::OpenOutcome::DroppedCharging:
            o = Outcome::Fail(ExitStatus::StillCharging,
                              "the controller was still charging after 5 s; the open was dropped, not sent");
            break;
        // Differs from the case above in what is known: there the controller was seen charging,
        // here no usable status came in time. In both nothing was sent.
        case drawer::OpenOutcome::DroppedLate:
            o = Outcome::Fail(ExitStatus::NoReply, "no status that allows the open came back within 5 s (the "
                                                   "reads failed or came late); the open was dropped, not sent");
            break;
        case drawer::OpenOutcome::Refused:
            o = Outcome::Fail(ExitStatus::NotAcknowledged, "the controller refused the open command");
            break;
        case drawer::OpenOutcome::NotSent:
            o = Outcome::Fail(ExitStatus::NotAcknowledged, "the open command could not be sent to the controller");
            break;
        case drawer::OpenOutcome::NoAnswer:
            // It went out: saying "refused" here would have the user send
            // it again and open the drawer twice.
            o = Outcome::Fail(ExitStatus::NoReply, "no answer: the drawer may have opened");
            j["sent"] = HexPairs(report);
            break;
        }
    }
    Json d;
    PutOutcome(d, o);
    d["drawer"] = number;
    // Merged after the outcome and the number, so whatever the open gathered in j is reported on
    // failure as well.
    d.update(j);
    body["drawer"] = d;
    if (o.ok())
        text = "drawer " + std::to_string(number) + " opened\n";
    return o;
}

// Changes wanted only where an option was given. If the options cannot be read, wanted is left as
// it was, since the changes are collected apart first.
Outcome DrawerSettingsFromOptions(const settings::OptionValues& values, drawer::Settings& wanted)
{
    settings::Changes<drawer::Settings> changes;
    if (Outcome o = settings::ChangesFromOptions(drawer::SettingsTable(), values, changes); !o.ok())
        return o;
    return settings::ApplyChanges(changes, wanted);
}

// Runs as a chain on o: open, read before, send, read back, each step only if the ones before it
// succeeded. A failed read before is the exception; it only costs the list of changes.
Outcome DrawerVoltage(Context& ctx, const drawer::Settings& wanted, const WriteChoice& choice, Json& body,
                      std::string& text)
{
    DrawerDevice device;
    Outcome o = device.Open(ctx);
    const drawer::Supply supply = wanted.supply;
    const drawer::OutputReport report = drawer::SupplyVoltageReport(supply);
    // What the controller held before, for the list of what changed. Not
    // waited for: the supply can be chosen while the controller charges, so
    // the command goes out at once whatever this read gives.
    std::optional<drawer::Settings> before;
    if (o.ok() && choice.verify)
        if (const drawer::ReadResult status = drawer::ReadStatus(device.Handle()); status.read)
            before = drawer::Settings{status.supply};
    bool sent = false;
    if (o.ok()) {
        const Written<drawer::SetCommand> w = WriteDrawerSupply(device.Handle(), supply);
        o = w.outcome;
        // True only for an acknowledged command. After no answer it stays false, and the error
        // text says that the voltage may have changed.
        sent = o.ok();
    }
    // Begins as the wanted settings, which are what gets reported when no read-back was asked for;
    // a read-back overwrites the supply.
    drawer::Settings held = wanted;
    bool verified = false;
    std::vector<SettingChange> notHeld;
    if (o.ok() && choice.verify) {
        const drawer::ReadResult status = drawer::ReadStatus(device.Handle());
        if (status.read) {
            // Means that the settings were read back, not that they match: a different supply
            // gives verified true together with a notHeld list and a failed outcome.
            verified = true;
            held.supply = status.supply;
            notHeld = settings::NotHeld(drawer::SettingsTable(), {"supplyVoltage"}, wanted, held);
            if (!notHeld.empty())
                o = NotHeldOutcome("controller", notHeld);
        } else {
            o = Outcome::Fail(ExitStatus::NoReply, "written, but the controller's status report could not be "
                                                   "read back");
        }
    }
    Json d;
    PutOutcome(d, o);
    // Without a read-back, what the controller holds is not known.
    if (verified || (o.ok() && !choice.verify))
        d.update(settings::SettingsJson(drawer::SettingsTable(), held));
    if (sent)
        d["sent"] = HexPairs(report);
    d["written"] = sent;
    d["verified"] = verified;
    // Only a reading before and one after say what changed.
    if (verified && before)
        d["changed"] = ChangedJson(settings::Diff(drawer::SettingsTable(), *before, held));
    if (!notHeld.empty())
        d["notHeld"] = NotHeldJson(notHeld);
    body["drawer"] = d;
    // What changed, as read before and after; without both readings only
    // what was sent.
    if (o.ok())
        text = verified && before ? ChangeLines(settings::Diff(drawer::SettingsTable(), *before, held))
                                  : "supply voltage sent: " +
                                        drawer::SettingsTable().Find({"supplyVoltage"})->text(held) + " (" +
                                        (verified ? "not read before" : "not read back") + ")\n";
    return o;
}

} // namespace duvid::cli
