#pragma once
// How a device's settings reach it, which the command line's checked write
// drives for every device alike: the settings each write command carries,
// the commands that bring what the device holds to what is wanted, and what
// it holds after a write of which some commands were acknowledged.
#include <functional>
#include <string>
#include <vector>

namespace duvid::settings {

template <typename S, typename C>
struct WriteRules {
    // The settings the command carries, by their keys in the device's
    // table (none for a command that carries no setting).
    std::function<std::vector<std::string>(const C& command)> settingsOf;
    // The commands to send, in the order the write sends them: those whose
    // settings differ between held and wanted.
    std::function<std::vector<C>(const S& held, const S& wanted)> commandsToWrite;
    // What the device holds after a write of wanted over before that got
    // these commands acknowledged, as far as can be told without reading
    // it back.
    std::function<S(const S& before, const S& wanted, const std::vector<C>& acknowledged)> heldAfter;
    // The command as a report names it: its code's bytes in hex pairs.
    std::function<std::string(const C& command)> code;
};

} // namespace duvid::settings
