#pragma once
// The Dallas reader's settings as the command line and profiles name them:
// each setting once in the table (its key, option, JSON and text forms and
// the SET command that carries it), the fit of a code, and the rules of a
// write: which SET commands to send, and what the reader holds after those
// it acknowledged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dallas/sequences.h"
#include "settings/table.h"
#include "settings/write_rules.h"

namespace duvid::dallas {

// A code as an option or a profile gives it: the reader's default, or a
// user-defined code in the page's code syntax (UTF-8, one character a byte).
struct CodeChoice {
    bool user = false;
    std::string text;
    bool operator==(const CodeChoice&) const = default;
};

// "default", or a code the reader can take: at most 10 bytes once its
// escapes are read, each character one byte (U+0000..U+00FF).
Outcome ParseCode(const std::string& option, const std::string& value, CodeChoice& code);

// The code's bytes as the reader gets them; nothing when they do not fit.
std::optional<std::vector<uint8_t>> CodeBytes(const std::string& text);

const settings::Table<Settings>& SettingsTable();

// The settings a SET command carries, by their keys in the table.
std::vector<std::string> SettingsOf(SetCommand command);
// The commands of SET whose settings differ between what the reader holds
// and what is wanted, in SET's order.
std::vector<SetCommand> CommandsToWrite(const Settings& held, const Settings& wanted);
// The reading before, with what the acknowledged commands carried of
// wanted over it: what the reader holds as far as can be told without
// reading it.
Settings HeldAfter(const Settings& before, const Settings& wanted, const std::vector<SetCommand>& acknowledged);

const settings::WriteRules<Settings, SetCommand>& WriteRules();

} // namespace duvid::dallas
