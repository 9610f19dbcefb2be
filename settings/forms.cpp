#include "settings/forms.h"

namespace duvid::settings {

Outcome Bad(const std::string& where, const std::string& why)
{
    return Outcome::Fail(ExitStatus::BadInput, where + ": " + why);
}

std::string OnOff(bool on)
{
    return on ? "on" : "off";
}

Outcome ParseOnOff(const std::string& option, const std::string& value, bool& on)
{
    if (value == "on" || value == "off") {
        on = value == "on";
        return {};
    }
    return Outcome::Fail(ExitStatus::BadInput, option + ": \"" + value + "\" is neither on nor off");
}

const JsonForm<bool>& BoolJson()
{
    static const JsonForm<bool> form{[](const bool& on) { return Json(on); },
                                     [](const Json& j, const std::string& where, bool& on) -> Outcome {
                                         if (!j.is_boolean())
                                             return Bad(where, "must be true or false");
                                         on = j.get<bool>();
                                         return {};
                                     }};
    return form;
}

} // namespace duvid::settings
