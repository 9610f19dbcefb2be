/*
 * Words a refusal as "place: reason" and registers an option with CLI11, which keeps a reference
 * to the caller's optional, so that must outlive the parse.
 */
#include "cli/settings_model.h"

#include <CLI/CLI.hpp>

namespace duvid::cli::settings {

Outcome Bad(const std::string& where, const std::string& why)
{
    return Outcome::Fail(ExitStatus::BadInput, where + ": " + why);
}

void AddOption(CLI::App& app, const OptionText& option, std::optional<std::string>& value)
{
    CLI::Option* o = app.add_option(option.name, value, option.help);
    if (!option.valueName.empty())
        o->type_name(option.valueName);
    if (option.required)
        o->required();
}

} // namespace duvid::cli::settings
