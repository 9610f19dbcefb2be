#pragma once
// The shell completions of duvid (bash, zsh, fish), written from the
// command table's documentation of each command's options (cli/commands.h):
// a command, an option or a value added there is offered by all three.
#include <string>
#include <vector>

#include "cli/commands.h"

namespace duvid::cli {

// docs: the top level's options first (path ""), then each command's.
std::string BashCompletion(const std::vector<CommandDoc>& docs);
std::string ZshCompletion(const std::vector<CommandDoc>& docs);
std::string FishCompletion(const std::vector<CommandDoc>& docs);

// The documentation of duvid's own command line.
std::vector<CommandDoc> DuvidCommandDocs();

} // namespace duvid::cli
