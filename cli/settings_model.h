#pragma once
// The command line's half of the devices' settings tables
// (settings/table.h): their options added to a CLI11 command, each with
// its help and value name, the values typed kept by option name.
#include <optional>
#include <span>
#include <string>

#include "settings/table.h"

namespace CLI {
class App;
}

namespace duvid::cli {

using settings::SettingChange;

void AddSettingOption(CLI::App& app, const settings::OptionText& option, std::optional<std::string>& value);

template <typename S>
void AddSettingOptions(CLI::App& app, std::span<const settings::Option<S>> options, settings::OptionValues& values)
{
    for (const settings::Option<S>& o : options)
        AddSettingOption(app, o.text, values[o.text.name]);
}

} // namespace duvid::cli
