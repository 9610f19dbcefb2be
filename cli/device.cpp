/*
 * Puts the Dallas reader, the card reader and the drawer controller behind the one Device
 * interface, each a thin adapter over its own read, diff and checked-write functions. Read fills
 * m_reading, TakeSection fills m_changes, Plan lays those changes over the reading into m_wanted,
 * and Write sends m_wanted with m_reading as the state before. The order matters: Plan and Write
 * dereference m_changes without testing it, so they need a section taken first, and a reading to
 * compare with.
 */
#include "cli/device.h"

#include <optional>

#include "cardreader/pair_rules.h"
#include "cli/cardreader.h"
#include "cli/cardreader_link.h"
#include "cli/dallas.h"
#include "cli/drawer.h"
#include "serial/Ports.h"

namespace duvid::cli {

namespace {

namespace cr = duvid::cardreader;

// What a device's write did, beside the changes the profile meant: the
// write's report, the messages, and the settings the read-back shows.
template <typename S>
void PutApplied(Json& j, const WriteReport<S>& w, const Json& settingsJson)
{
    PutWriteReport(j, w);
    j["messages"] = w.messages;
    // Settings go into the entry only after a read-back; without one, w.settings is not known to
    // be what the device holds.
    if (w.verified)
        j["settings"] = settingsJson;
}

class DallasDevice final : public Device {
public:
    explicit DallasDevice(const std::string& portPath) : m_port(portPath) {}
    std::string Key() const override { return "dallas"; }
    Outcome Read(Context& ctx) override
    {
        m_reading = ReadDallasReader(ctx, m_port);
        return m_reading.outcome;
    }
    Json ReadingJson() const override { return DallasReadingJson(m_reading); }
    std::string ReadingText() const override { return DallasReadingText(m_reading); }
    bool HasSettings() const override { return m_reading.settingsRead; }
    Json SettingsJson() const override { return DallasSettingsJson(m_reading.values); }
    Outcome TakeSection(const Json& section, const std::string& where) override
    {
        // Starts from an empty set, so a second section replaces the first instead of adding to
        // it. HasSection turns true here, before the section is checked, so a caller has to go by
        // the returned outcome.
        m_changes.emplace();
        return DallasChangesFromJson(section, where, *m_changes);
    }
    bool HasSection() const override { return m_changes.has_value(); }
    Outcome Plan(const ApplyChoice&, std::vector<SettingChange>& planned) override
    {
        // Starting from the reading keeps the settings the profile leaves out as the reader holds
        // them, and a repeated Plan does not build on the one before.
        m_wanted = m_reading.values;
        if (Outcome o = ApplyDallasChanges(*m_changes, m_wanted); !o.ok())
            return o;
        planned = DiffDallas(m_reading.values, m_wanted);
        return {};
    }
    Outcome Write(Context& ctx, const ApplyChoice&, const WriteChoice& choice, Json& entry,
                  std::string& said) override
    {
        // The keys the profile named count as asked for, so one that the read-back does not show
        // makes the write fail.
        const DallasWriteReport w =
            WriteDallasChecked(ctx, m_port, m_reading, m_wanted, settings::ChangedKeys(*m_changes), choice);
        PutApplied(entry, w, DallasSettingsJson(w.settings));
        // Goes by written alone: the line is given even when the outcome is a failure, for example
        // in the read-back after the write.
        if (w.written)
            said = "Setup complete!";
        return w.outcome;
    }

private:
    CPorts m_port;
    DallasReading m_reading;
    std::optional<DallasChanges> m_changes;
    dallas::Settings m_wanted;
};

// Goes through the same steps as DallasDevice, but its Plan has two more: the rules for track
// pairs and the check for a write that leaves no track.
class CardReaderDevice final : public Device {
public:
    explicit CardReaderDevice(const std::string& portPath) : m_reader(portPath) {}
    std::string Key() const override { return "msr"; }
    Outcome Read(Context& ctx) override
    {
        m_reading = m_reader.Read(ctx);
        return m_reading.outcome;
    }
    Json ReadingJson() const override { return CardReaderReadingJson(m_reading); }
    std::string ReadingText() const override { return CardReaderReadingText(m_reading); }
    bool HasSettings() const override { return m_reading.settingsRead; }
    Json SettingsJson() const override { return CardReaderSettingsJson(m_reading.settings); }
    Outcome TakeSection(const Json& section, const std::string& where) override
    {
        m_changes.emplace();
        return CardReaderChangesFromJson(section, where, *m_changes);
    }
    bool HasSection() const override { return m_changes.has_value(); }
    Outcome Plan(const ApplyChoice& choice, std::vector<SettingChange>& planned) override
    {
        const cr::Settings& held = m_reading.settings;
        m_wanted = held;
        ApplyCardReaderChanges(*m_changes, m_wanted);
        // Has to come after the profile's changes are in m_wanted and before the diff, so that the
        // plan shows the settings with the pair rules applied.
        if (Outcome o = cr::ApplyTrackPairRules(held, cr::ProfilePairRules(*m_changes, Key()), m_wanted); !o.ok())
            return o;
        // Compares with what the reader would hold after the write, not with m_wanted itself, so
        // the plan lists the effect of the write.
        planned = DiffCardReader(held, cr::SettingsAfterWrite(held, m_wanted));
        // Checked only when something would change: a profile that changes nothing passes without
        // --allow-no-tracks. The error gets the section's key in front, as in "msr.tracks: ...".
        if (!planned.empty())
            if (Outcome o = cr::CheckTracks(m_wanted, choice.noTracks, "--allow-no-tracks"); !o.ok())
                return Outcome::Fail(o.status, Key() + ".tracks: " + o.error);
        return {};
    }
    Outcome Write(Context& ctx, const ApplyChoice& apply, const WriteChoice& choice, Json& entry,
                  std::string& said) override
    {
        const CardReaderWriteReport w = WriteCardReaderChecked(
            ctx, m_reader, m_reading, m_wanted, apply.noTracks, settings::ChangedKeys(*m_changes), m_wanted, choice);
        PutApplied(entry, w, CardReaderSettingsJson(w.settings));
        if (w.written)
            said = "Setup complete!";
        return w.outcome;
    }

private:
    CardReaderAccess m_reader;
    CardReaderReading m_reading;
    std::optional<CardReaderChanges> m_changes;
    cr::Settings m_wanted;
};

class DrawerController final : public Device {
public:
    std::string Key() const override { return "drawer"; }
    Outcome Read(Context& ctx) override
    {
        m_reading = ReadDrawer(ctx, m_device);
        return m_reading.outcome;
    }
    Json ReadingJson() const override { return DrawerReadingJson(m_reading); }
    std::string ReadingText() const override { return DrawerReadingText(m_reading); }
    // ReadDrawer sets status only when the status report came back, so this is false after a
    // failed open as well as after a failed read.
    bool HasSettings() const override { return m_reading.status.has_value(); }
    Json SettingsJson() const override { return settings::SettingsJson(drawer::SettingsTable(), m_reading.Settings()); }
    Outcome TakeSection(const Json& section, const std::string& where) override
    {
        m_changes.emplace();
        return settings::ChangesFromJson(drawer::SettingsTable(), section, where, *m_changes);
    }
    bool HasSection() const override { return m_changes.has_value(); }
    Outcome Plan(const ApplyChoice&, std::vector<SettingChange>& planned) override
    {
        m_wanted = m_reading.Settings();
        if (Outcome o = settings::ApplyChanges(*m_changes, m_wanted); !o.ok())
            return o;
        planned = settings::Diff(drawer::SettingsTable(), m_reading.Settings(), m_wanted);
        return {};
    }
    Outcome Write(Context&, const ApplyChoice&, const WriteChoice& choice, Json& entry, std::string& said) override
    {
        // m_device was opened by Read and is still open here. The callbacks below copy the handle
        // and the supply, so they need nothing else from this object.
        const hid::HidHandle handle = m_device.Handle();
        const drawer::Supply supply = m_wanted.supply;
        // The first callback sends, the second reads back into held. The command list is ignored
        // because the supply voltage is the one command this callback can send.
        const WriteReport<drawer::Settings> w = WriteChecked(
            drawer::SettingsTable(), drawer::WriteRules(), "controller", m_reading.Settings(), m_wanted,
            settings::ChangedKeys(*m_changes), m_wanted, choice,
            [handle, supply](const std::vector<drawer::SetCommand>*, std::vector<std::string>&) {
                return WriteDrawerSupply(handle, supply);
            },
            [handle](drawer::Settings& held) {
                const drawer::ReadResult status = drawer::ReadStatus(handle);
                if (!status.read)
                    return Outcome::Fail(ExitStatus::NoReply, "the controller's status report could not be read");
                held.supply = status.supply;
                return Outcome{};
            });
        PutApplied(entry, w, settings::SettingsJson(drawer::SettingsTable(), w.settings));
        // The voltage shown is taken from the settings the write reports, not from m_wanted. The
        // table must keep the key supplyVoltage, as the result of Find is used directly.
        if (w.written && w.outcome.ok())
            said = "supply voltage set to " + drawer::SettingsTable().Find({"supplyVoltage"})->text(w.settings);
        return w.outcome;
    }

private:
    DrawerDevice m_device;
    DrawerReading m_reading;
    std::optional<settings::Changes<drawer::Settings>> m_changes;
    drawer::Settings m_wanted;
};

} // namespace

// The two serial devices share portPath; the drawer controller is looked for over USB and takes no
// path.
Devices AllDevices(const std::string& portPath)
{
    Devices d;
    d.push_back(std::make_unique<DallasDevice>(portPath));
    d.push_back(std::make_unique<CardReaderDevice>(portPath));
    d.push_back(std::make_unique<DrawerController>());
    return d;
}

} // namespace duvid::cli
