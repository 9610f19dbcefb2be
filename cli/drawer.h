#pragma once
// duvid drawer: the USB drawer controller through the drawer page's
// search, status read, open sequence and supply write (drawer/sequences.h),
// read through their typed results.
#include <cstdint>
#include <string>

#include "cli/context.h"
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

    // Not found, or found and not openable: NotFound.
    Outcome Open();
    hid::HidHandle Handle() const { return m_device; }
    const std::string& Version() const { return m_version; }

private:
    std::string m_path;
    hid::HidHandle m_device = hid::kInvalidHidHandle;
    std::string m_version;
};

// The device report of `drawer status` and `status`.
Outcome DrawerStatusReport(Json& drawer, std::string& text);

Outcome DrawerStatus(Context& ctx, Json& body, std::string& text);
Outcome DrawerOpen(Context& ctx, int drawer, Json& body, std::string& text);
// The supply voltage's argument of `drawer voltage` (see the drawer's
// table in drawer/settings.h), and the setting it gives.
void AddDrawerOptions(CLI::App& voltage, settings::OptionValues& values);
Outcome DrawerSettingsFromOptions(const settings::OptionValues& values, drawer::Settings& wanted);
// Writes the supply and, unless the choice says not to, reads the status
// back: supplyVoltage is then what the controller holds.
Outcome DrawerVoltage(Context& ctx, const drawer::Settings& wanted, const WriteChoice& choice, Json& body,
                      std::string& text);

} // namespace duvid::cli
