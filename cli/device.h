#pragma once
// The devices as the commands that go over all of them see each one
// (status, profile save and apply, and through status the Ansible facts):
// its key, its reading as a report and as text, its settings as a
// profile's section, the changes a section gives, what they change, and
// the checked write. A device added to the list is in all of them.
#include <memory>
#include <string>
#include <vector>

#include "cli/context.h"
#include "cli/report.h"
#include "cli/settings_model.h"
#include "cli/verified_write.h"

namespace duvid::cli {

// How profile apply was asked to run, beyond the write's choice.
struct ApplyChoice {
    bool noTracks = false;  // writing no card track at all is meant
};

class Device {
public:
    virtual ~Device() = default;

    // Its key in reports, profiles and --sections: "dallas", "msr", "drawer".
    virtual std::string Key() const = 0;

    // Reads the device; what it needs for a write afterwards stays open.
    virtual Outcome Read(Context& ctx) = 0;
    // The reading as a report's entry, and as the text of status.
    virtual Json ReadingJson() const = 0;
    virtual std::string ReadingText() const = 0;
    // What the reading holds, as a profile's section; HasSettings: the
    // reading got that far.
    virtual bool HasSettings() const = 0;
    virtual Json SettingsJson() const = 0;

    // A profile's section for the device, checked (bad input names where);
    // its changes are kept for Plan.
    virtual Outcome TakeSection(const Json& section, const std::string& where) = 0;
    virtual bool HasSection() const = 0;
    // After Read: the section's changes over what the device holds, checked
    // against it with the device's rules; planned: what would change.
    virtual Outcome Plan(const ApplyChoice& choice, std::vector<SettingChange>& planned) = 0;
    // Writes what Plan settled on, checked; entry gets the write's report
    // (the settings read back among it), said the line that tells a write
    // that went out ("Setup complete!"), or nothing when nothing did.
    virtual Outcome Write(Context& ctx, const ApplyChoice& apply, const WriteChoice& choice, Json& entry,
                          std::string& said) = 0;
};

using Devices = std::vector<std::unique_ptr<Device>>;

// The Dallas reader, the card reader and the drawer controller, in the
// order every command goes through them. portPath: the device COM5's port
// opens (--port); empty: COM5's own.
Devices AllDevices(const std::string& portPath);

} // namespace duvid::cli
