#pragma once
// The forms that settings of every device share: a switch as on|off on the
// command line, "on"/"off" in a text, true/false in JSON.
#include <string>

#include "settings/table.h"

namespace duvid::settings {

std::string OnOff(bool on);

// "on" or "off"; anything else is bad input naming the option.
Outcome ParseOnOff(const std::string& option, const std::string& value, bool& on);

const JsonForm<bool>& BoolJson();

} // namespace duvid::settings
