#pragma once
// The drawer controller's settings as the command line and profiles name
// them: its one setting, the supply voltage, in the table (key, argument,
// JSON and text forms, the command that carries it), and the rules of a
// write. It is read back from the status report.
#include <string>
#include <vector>

#include "drawer/protocol.h"
#include "settings/table.h"
#include "settings/write_rules.h"

namespace duvid::drawer {

struct Settings {
    Supply supply = Supply::V12;
    bool operator==(const Settings&) const = default;
};

// The controller's write commands that carry a setting.
enum class SetCommand { SupplyVoltage = 1 };

const settings::Table<Settings>& SettingsTable();

std::vector<std::string> SettingsOf(SetCommand command);
// The commands whose settings differ between held and wanted.
std::vector<SetCommand> CommandsToWrite(const Settings& held, const Settings& wanted);
// before, with what the acknowledged commands carried of wanted over it.
Settings HeldAfter(const Settings& before, const Settings& wanted, const std::vector<SetCommand>& acknowledged);

const settings::WriteRules<Settings, SetCommand>& WriteRules();

} // namespace duvid::drawer
