/*
 * Describes the supply voltage once, as a table entry, and leaves comparing and merging of
 * settings to the shared table code. The JSON form and the command line option reach the record
 * through the same field accessors. Commands pass into the table code as plain int ids, and the
 * write rules bundle the functions here for whoever runs a write.
 */
#include "drawer/settings.h"

#include "common/hex.h"

namespace duvid::drawer {

using settings::Bad;
using settings::Field;
using settings::JsonForm;
using settings::MakeOption;
using settings::MakeSetting;
using settings::Json;

namespace {

std::string VoltsText(const Supply& supply)
{
    return supply == Supply::V12 ? "12V" : "24V";
}

settings::Table<Settings> MakeDrawerTable()
{
    const Field<Settings, Supply> supply{
        "supplyVoltage", [](const Settings& d) { return d.supply; },
        [](Settings& d, const Supply& s) { d.supply = s; }};

    settings::Table<Settings> t;
    t.settings = {
        MakeSetting(supply, {"supplyVoltage"},
                    JsonForm<Supply>{
                        [](const Supply& s) { return Json(s == Supply::V12 ? 12 : 24); },
                        [](const Json& j, const std::string& where, Supply& out) -> Outcome {
                            // JSON carries the bare number 12 or 24; any other value leaves out
                            // untouched.
                            if (j == 12 || j == 24) {
                                out = j == 12 ? Supply::V12 : Supply::V24;
                                return {};
                            }
                            return Bad(where, "must be 12 or 24");
                        }},
                    VoltsText)
            .CarriedBy(static_cast<int>(SetCommand::SupplyVoltage)),
    };
    t.options = {
        MakeOption(supply, {"VOLTS", "", "12 or 24", true, {"12", "24"}},
                   [](const std::string& name, const std::string& value, Supply& out) -> Outcome {
                       // Compared as whole text, so "12V", the form VoltsText gives, is refused
                       // here.
                       if (value != "12" && value != "24")
                           return Outcome::Fail(ExitStatus::BadInput,
                                                name + " must be 12 or 24, not \"" + value + "\"");
                       out = value == "12" ? Supply::V12 : Supply::V24;
                       return {};
                   }),
    };
    return t;
}

} // namespace

const settings::Table<Settings>& SettingsTable()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const settings::Table<Settings> table = MakeDrawerTable();
    return table;
}

std::vector<std::string> SettingsOf(SetCommand command)
{
    // The id has to match the one given to CarriedBy in the table: SupplyVoltage is 1 in both
    // places.
    return settings::SettingsOf(SettingsTable(), static_cast<int>(command));
}

std::vector<SetCommand> CommandsToWrite(const Settings& held, const Settings& wanted)
{
    // The candidate commands are listed by hand: a new SetCommand has to be added here as well as
    // in the table, or its changes are not considered for writing.
    return settings::CommandsCarryingChanges(
        SettingsTable(), std::vector<SetCommand>{SetCommand::SupplyVoltage},
        [](SetCommand c) { return static_cast<int>(c); }, held, wanted);
}

Settings HeldAfter(const Settings& before, const Settings& wanted, const std::vector<SetCommand>& acknowledged)
{
    // Only acknowledged commands count: with 12 V held, 24 V wanted and nothing acknowledged, the
    // result stays 12 V.
    std::vector<int> ids;
    for (SetCommand c : acknowledged)
        ids.push_back(static_cast<int>(c));
    return settings::HeldAfter(SettingsTable(), before, wanted, ids);
}

const settings::WriteRules<Settings, SetCommand>& WriteRules()
{
    static const settings::WriteRules<Settings, SetCommand> rules{
        SettingsOf, CommandsToWrite, HeldAfter, [](const SetCommand&) {
            // The supply's output report, as it went out for either voltage
            // but its last byte.
            const OutputReport report = SupplyVoltageReport(Supply::V12);
            return HexBytes(std::span<const uint8_t>(report.data(), 2));
        }};
    return rules;
}

} // namespace duvid::drawer
