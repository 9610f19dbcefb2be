#pragma once
// duvid's commands as one table: each row holds a command's path, its help
// and examples, its options and arguments, and what it runs, as a flag's
// documentation stands with its definition. The command line is made from
// the table, and so are the shell completions (cli/completions.h) and,
// through each command's --help, the manual page's section of commands.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cardreader.h"
#include "cli/context.h"
#include "cli/report.h"
#include "cli/settings_model.h"
#include "cli/verified_write.h"

namespace CLI {
class App;
}

namespace duvid::cli {

// One option or argument as the completions offer it.
struct OptionDoc {
    std::string name;  // "--tracks"; an argument: "FILE"
    std::string help;
    bool argument = false;    // a positional argument
    bool takesValue = false;  // false: a flag
    std::vector<std::string> words;  // the values offered
    bool files = false;              // a file's path is offered
};

// One command's options, or the top level's ("" as the path).
struct CommandDoc {
    std::string path;
    std::string help;
    std::vector<OptionDoc> options;
};

// What a row adds to its CLI11 command; each option is recorded for the
// completions too.
class CommandOptions {
public:
    CommandOptions(CLI::App& app, CommandDoc& doc) : m_app(app), m_doc(doc) {}

    void Flag(const std::string& name, bool& value, const std::string& help);
    // An old name still taken, left out of the help and the completions.
    void HiddenFlag(const std::string& name, bool& value, const std::string& help);
    // words: the values offered; files: a path is.
    void Value(const std::string& name, std::string& value, const std::string& help, const std::string& valueName,
               std::vector<std::string> words = {}, bool files = false);
    void Argument(const std::string& name, std::string& value, const std::string& help,
                  std::vector<std::string> words = {}, bool files = false);
    // A device's settings options, as its table gives them.
    void Setting(const settings::OptionText& text, std::optional<std::string>& value);
    template <typename S>
    void Settings(std::span<const settings::Option<S>> options, settings::OptionValues& values)
    {
        for (const settings::Option<S>& o : options)
            Setting(o.text, values[o.text.name]);
    }

private:
    CLI::App& m_app;
    CommandDoc& m_doc;
};

// What the rows' options are bound to, for one parse.
struct CommandValues {
    bool noVerify = false;
    bool force = false;
    settings::OptionValues dallas;
    CardReaderOptions cardReader;
    settings::OptionValues drawerVolts;
    std::string drawerNumber;
    std::string saveFile;
    std::string sections = "dallas,msr";
    std::string applyFile;
    bool dryRun = false;
    bool profileNoTracks = false;

    WriteChoice Choice() const { return {!noVerify, force}; }
};

struct CommandRow {
    std::string path;  // "dallas set"
    std::string help;
    std::vector<std::string> examples;  // whole command lines
    std::function<void(CommandOptions&)> options;
    std::function<Outcome(Context&, Json&, std::string&)> run;
};

// A word that groups commands ("dallas"), with its help.
struct CommandGroup {
    std::string name;
    std::string help;
};

const std::vector<CommandGroup>& CommandGroups();
// values: what the rows' options are bound to and their runs read.
std::vector<CommandRow> CommandTable(CommandValues& values);

// What the top level's options are bound to.
struct TopValues {
    bool json = false;
    bool trace = false;
    bool quiet = false;
    std::string port;
};

// The whole command line: the top level's options, every group and
// command with its help and footer. chosen is called with the row of the
// command that was parsed. docs, when given, gets the top level's options
// and each command's.
void BuildCommandLine(CLI::App& app, TopValues& top, const std::vector<CommandRow>& rows,
                      const std::function<void(const CommandRow&)>& chosen, std::vector<CommandDoc>* docs = nullptr);

} // namespace duvid::cli
