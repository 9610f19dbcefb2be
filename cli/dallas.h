#pragma once
// duvid dallas: the Dallas reader's settings and codes through the page's
// own reading and SET sequences (dallas/sequences.h), and its test read.
#include <optional>
#include <string>
#include <vector>

#include "cli/context.h"
#include "cli/controller_texts.h"
#include "cli/report.h"
#include "cli/settings_model.h"
#include "cli/verified_write.h"
#include "dallas/sequences.h"
#include "dallas/settings.h"

class CPorts;

namespace duvid::cli {

// The settings that `dallas set` or a profile changes, read through the
// Dallas table (dallas/settings.h); the others keep what the reader
// holds.
using DallasChanges = settings::Changes<dallas::Settings>;

// The changes that the values of `dallas set`'s options give.
Outcome DallasChangesFromOptions(const settings::OptionValues& values, DallasChanges& changes);

// The changes over what the reader holds. ASCII mode on firmware without
// it is refused (bad input, naming the option or the profile's key): the
// page never offers it there.
Outcome ApplyDallasChanges(const DallasChanges& changes, dallas::Settings& values);

// What was read from the reader.
struct DallasReading {
    Outcome outcome;
    dallas::Settings values;
    std::string firmware;  // the version text without its leading space
    bool settingsRead = false;
    std::vector<std::string> messages;  // the page's messages, in order
};

// The page's reading sequence; the port is closed afterwards.
DallasReading ReadDallasReader(CPorts& port);
// The same, saying on a terminal what it waits for once it has waited a
// second.
DallasReading ReadDallasReader(Context& ctx, CPorts& port);

// The page's SET sequence with its progress; messages gets the page's
// messages ("Setup complete!", "Error communication", ...).
// only, when given: the commands to send, in SET's order; the others are
// passed over.
Written<dallas::SetCommand> WriteDallasReader(Context& ctx, CPorts& port, const dallas::Settings& values,
                                std::vector<std::string>& messages,
                                const std::vector<dallas::SetCommand>* only = nullptr);

using DallasWriteReport = WriteReport<dallas::Settings>;

// Writes wanted over what before read (only the commands whose settings
// differ, unless the choice forces them all; nothing at all when nothing
// differs), then reads the reader back (unless the choice says not to) and
// tells what it holds. asked: the settings
// whose values were asked for; one the read-back does not show is exit 8.
DallasWriteReport WriteDallasChecked(Context& ctx, CPorts& port, const DallasReading& before,
                                     const dallas::Settings& wanted, const std::vector<std::string>& asked,
                                     const WriteChoice& choice);
// The reading's report with the write's over it: the settings held after it.
Json DallasWriteJson(const DallasReading& before, const DallasWriteReport& written);

// The settings object of the JSON output and of profiles.
Json DallasSettingsJson(const dallas::Settings& values);
// A profile's "dallas" object; bad input names where (e.g. "dallas.prefix").
Outcome DallasChangesFromJson(const Json& settings, const std::string& where, DallasChanges& changes);
// The report of one reading: status, firmware, settings, code bytes.
Json DallasReadingJson(const DallasReading& reading);
std::string DallasReadingText(const DallasReading& reading);

std::vector<SettingChange> DiffDallas(const dallas::Settings& now, const dallas::Settings& then);

// The commands.
Outcome DallasShow(Context& ctx, Json& body, std::string& text);
Outcome DallasSet(Context& ctx, const DallasChanges& changes, const WriteChoice& choice, Json& body,
                  std::string& text);
Outcome DallasWatch(Context& ctx, Json& body);

} // namespace duvid::cli
