#pragma once
// duvid drawer: the USB drawer controller through the drawer page's
// search, status read, open sequence and supply write (drawer/sequences.h),
// read through their typed results.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/context.h"
#include "cli/device_lock.h"
#include "cli/report.h"
#include "cli/settings_model.h"
#include "drawer/settings.h"
#include "cli/verified_write.h"
#include "drawer/sequences.h"

namespace duvid::cli {

// The controller found and opened, as the page holds it; closed when done.
class DrawerDevice {
public:
    DrawerDevice() = default;
    ~DrawerDevice() { hid::CloseHidDevice(m_device); }
    DrawerDevice(const DrawerDevice&) = delete;
    DrawerDevice& operator=(const DrawerDevice&) = delete;

    // Not found, or found and not openable: NotFound. Found, its lock is
    // taken for the object's life (Busy after waiting lockWaitMs for it).
    Outcome Open(Context& ctx, uint32_t lockWaitMs = kLockWaitMs);
    hid::HidHandle Handle() const { return m_device; }
    const std::string& Version() const { return m_version; }

private:
    std::string m_path;
    hid::HidHandle m_device = hid::kInvalidHidHandle;
    std::unique_ptr<hid::DeviceLock> m_lock;
    std::string m_version;
};

// What a status read of the controller gave: its version once found, and
// the status report once read.
struct DrawerReading {
    Outcome outcome;
    std::string version;
    std::optional<drawer::ReadResult> status;
    // The settings the status report holds (when it was read).
    drawer::Settings Settings() const { return {status ? status->supply : drawer::Supply::V12}; }
};

// Opens the controller (device stays open for a write after it) and reads
// its status.
DrawerReading ReadDrawer(Context& ctx, DrawerDevice& device);
// The device report of `drawer status` and `status`.
Json DrawerReadingJson(const DrawerReading& reading);
std::string DrawerReadingText(const DrawerReading& reading);

// The supply written as the write sequence of the drawer's settings: the
// command acknowledged, or the one it stopped at.
Written<drawer::SetCommand> WriteDrawerSupply(hid::HidHandle device, drawer::Supply supply);

Outcome DrawerStatus(Context& ctx, Json& body, std::string& text);
Outcome DrawerOpen(Context& ctx, int drawer, Json& body, std::string& text);
// The supply voltage's argument of `drawer voltage` (see the drawer's
// table in drawer/settings.h), and the setting it gives.
Outcome DrawerSettingsFromOptions(const settings::OptionValues& values, drawer::Settings& wanted);
// Writes the supply and, unless the choice says not to, reads the status
// back: supplyVoltage is then what the controller holds.
Outcome DrawerVoltage(Context& ctx, const drawer::Settings& wanted, const WriteChoice& choice, Json& body,
                      std::string& text);

} // namespace duvid::cli
