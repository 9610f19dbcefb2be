/*
 * Registers one settings option with CLI11. The value is bound by reference, so it must outlive
 * parsing; ungiven, it stays empty.
 */
#include "cli/settings_model.h"

#include <CLI/CLI.hpp>

namespace duvid::cli {

void AddSettingOption(CLI::App& app, const settings::OptionText& option, std::optional<std::string>& value)
{
    CLI::Option* o = app.add_option(option.name, value, option.help);
    if (!option.valueName.empty())
        o->type_name(option.valueName);
    if (option.required)
        o->required();
}

} // namespace duvid::cli
