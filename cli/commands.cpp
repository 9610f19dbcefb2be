#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>

#include "cli/dallas.h"
#include "cli/doctor.h"
#include "cli/drawer.h"
#include "cli/help_format.h"
#include "cli/list.h"
#include "cli/platform.h"
#include "cli/profile_cli.h"
#include "cli/status_cli.h"

#ifndef DUVID_VERSION_TEXT
#define DUVID_VERSION_TEXT "unknown"
#endif

namespace duvid::cli {

namespace {

// The words of a value name that a completion offers: those that are no
// placeholder ("on|off" gives on and off, "CODE|default" default).
std::vector<std::string> WordsOf(const std::string& valueName)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= valueName.size()) {
        const size_t bar = valueName.find('|', start);
        const std::string word = valueName.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        bool placeholder = !word.empty();
        for (const char c : word)
            placeholder = placeholder && c >= 'A' && c <= 'Z';
        if (!word.empty() && !placeholder)
            words.push_back(word);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return words;
}

Outcome Choice(const std::string& what, const std::string& value, const std::vector<std::string>& allowed)
{
    for (const std::string& a : allowed)
        if (value == a)
            return {};
    std::string list;
    for (const std::string& a : allowed)
        list += (list.empty() ? "" : " or ") + a;
    return Outcome::Fail(ExitStatus::BadInput, what + " must be " + list + ", not \"" + value + "\"");
}

// The write commands read the device back afterwards, unless told not to.
void NoVerifyFlag(CommandOptions& o, CommandValues& v)
{
    o.Flag("--no-verify", v.noVerify,
           "do not read the device back after writing (the report says \"verified\": false)");
}

// The sets write only what differs from the reading; --force writes the
// page's whole sequence.
void ForceFlag(CommandOptions& o, CommandValues& v)
{
    o.Flag("--force", v.force, "write every setting, also those the device holds already");
}

// --allow-no-tracks, under its old name --no-tracks too (left out of the
// help).
void AllowNoTracks(CommandOptions& o, bool& allowed, const std::string& help)
{
    o.Flag("--allow-no-tracks", allowed, help);
    o.HiddenFlag("--no-tracks", allowed, help);
}

} // namespace

void CommandOptions::Flag(const std::string& name, bool& value, const std::string& help)
{
    m_app.add_flag(name, value, help);
    m_doc.options.push_back({name, help, false, false, {}, false});
}

void CommandOptions::HiddenFlag(const std::string& name, bool& value, const std::string& help)
{
    m_app.add_flag(name, value, help)->group("");
}

void CommandOptions::Value(const std::string& name, std::string& value, const std::string& help,
                           const std::string& valueName, std::vector<std::string> words, bool files)
{
    m_app.add_option(name, value, help)->type_name(valueName);
    m_doc.options.push_back({name, help, false, true, words.empty() ? WordsOf(valueName) : std::move(words), files});
}

void CommandOptions::Argument(const std::string& name, std::string& value, const std::string& help,
                              std::vector<std::string> words, bool files)
{
    m_app.add_option(name, value, help)->required();
    m_doc.options.push_back({name, help, true, true, std::move(words), files});
}

void CommandOptions::Setting(const settings::OptionText& text, std::optional<std::string>& value)
{
    AddSettingOption(m_app, text, value);
    const bool argument = text.name.rfind("-", 0) != 0;
    m_doc.options.push_back(
        {text.name, text.help, argument, true, text.words.empty() ? WordsOf(text.valueName) : text.words, false});
}

const std::vector<CommandGroup>& CommandGroups()
{
    static const std::vector<CommandGroup> groups{
        {"dallas", "the Dallas key reader behind COM5"},
        {"msr", "the magnetic stripe card reader (USB, or serial through the controller)"},
        {"drawer", "the USB cash drawer controller"},
        {"profile", "save or apply the devices' settings as a file"},
    };
    return groups;
}

std::vector<CommandRow> CommandTable(CommandValues& v)
{
    std::vector<CommandRow> rows;
    rows.push_back({"status", "one report of all three devices", {}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return Status(c, b, t); }});
    rows.push_back({"doctor",
                    "why a device is not reached: COM5, the udev rule and the USB devices, each failed check with "
                    "what to do",
                    {"duvid doctor", "duvid --port /dev/ttyUSB0 doctor"}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return Doctor(c, b, t); }});
    rows.push_back({"list",
                    "every serial port and USB HID device there is, with what each is, its node and whether this "
                    "user may open it",
                    {"duvid list", "duvid --json list"}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return ListDevices(c, b, t); }});

    rows.push_back({"dallas show", "the reader's firmware version, settings and codes", {}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return DallasShow(c, b, t); }});
    rows.push_back({"dallas set",
                    "write the settings given to the Dallas reader; the others keep what the reader holds",
                    {"duvid dallas set --prefix default --checksum on", "duvid dallas set --suffix '\\x0D' --force"},
                    [&v](CommandOptions& o) {
                        o.Settings<dallas::Settings>(dallas::SettingsTable().options, v.dallas);
                        NoVerifyFlag(o, v);
                        ForceFlag(o, v);
                    },
                    [&v](Context& c, Json& b, std::string& t) {
                        DallasChanges changes;
                        if (Outcome o = DallasChangesFromOptions(v.dallas, changes); !o.ok())
                            return o;
                        if (changes.empty())
                            return Outcome::Fail(ExitStatus::BadInput,
                                                 "give at least one setting to write (see --help)");
                        return DallasSet(c, changes, v.Choice(), b, t);
                    }});
    rows.push_back({"dallas watch", "the test read: the bytes the controller sends, in hex, until Ctrl-C",
                    {"duvid --json dallas watch > reads.jsonl"}, nullptr,
                    [](Context& c, Json& b, std::string&) { return DallasWatch(c, b); }});

    rows.push_back({"msr show", "the reader's link, version and settings", {}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return CardReaderShow(c, b, t); }});
    rows.push_back({"msr set", "write the settings given to the card reader; the others keep what the reader holds",
                    {"duvid msr set --track-pair 2/3", "duvid msr set --cr on --cr-tracks 1,2 --error-code off"},
                    [&v](CommandOptions& o) {
                        // The flag stands among the settings' options in the
                        // help, after the tracks it is about.
                        for (const settings::Option<cardreader::Settings>& s : cardreader::SettingsTable().options) {
                            o.Setting(s.text, v.cardReader.values[s.text.name]);
                            if (s.text.name == "--tracks")
                                AllowNoTracks(o, v.cardReader.noTracks,
                                              "allow writing no track at all (switches the reader's card reading "
                                              "off)");
                        }
                        NoVerifyFlag(o, v);
                        ForceFlag(o, v);
                    },
                    [&v](Context& c, Json& b, std::string& t) {
                        return CardReaderSet(c, v.cardReader, v.Choice(), b, t);
                    }});
    rows.push_back({"msr defaults", "write the factory settings (the track pair is kept)", {},
                    [&v](CommandOptions& o) { NoVerifyFlag(o, v); },
                    [&v](Context& c, Json& b, std::string& t) { return CardReaderDefaults(c, v.Choice(), b, t); }});

    rows.push_back({"drawer status", "version, drawer status and supply voltage", {}, nullptr,
                    [](Context& c, Json& b, std::string& t) { return DrawerStatus(c, b, t); }});
    rows.push_back({"drawer open", "open a drawer, once the controller no longer charges", {"duvid drawer open 1"},
                    [&v](CommandOptions& o) { o.Argument("DRAWER", v.drawerNumber, "1 or 2", {"1", "2"}); },
                    [&v](Context& c, Json& b, std::string& t) {
                        if (Outcome o = Choice("DRAWER", v.drawerNumber, {"1", "2"}); !o.ok())
                            return o;
                        return DrawerOpen(c, v.drawerNumber == "1" ? 1 : 2, b, t);
                    }});
    rows.push_back({"drawer voltage", "set the drawers' supply voltage", {"duvid drawer voltage 24"},
                    [&v](CommandOptions& o) {
                        o.Settings<drawer::Settings>(drawer::SettingsTable().options, v.drawerVolts);
                        NoVerifyFlag(o, v);
                    },
                    [&v](Context& c, Json& b, std::string& t) {
                        drawer::Settings wanted;
                        if (Outcome o = DrawerSettingsFromOptions(v.drawerVolts, wanted); !o.ok())
                            return o;
                        return DrawerVoltage(c, wanted, v.Choice(), b, t);
                    }});

    rows.push_back({"profile save", "write what the devices hold now into FILE",
                    {"duvid profile save terminal.json --sections msr", "duvid profile save - > terminal.json"},
                    [&v](CommandOptions& o) {
                        o.Argument("FILE", v.saveFile, "the profile (JSON)", {}, true);
                        o.Value("--sections", v.sections,
                                "the devices to save, such as dallas,msr,drawer; each must answer (default: "
                                "dallas,msr)",
                                "LIST", {"dallas", "msr", "drawer", "dallas,msr", "dallas,msr,drawer"});
                    },
                    [&v](Context& c, Json& b, std::string& t) { return ProfileSave(c, v.saveFile, v.sections, b, t); }});
    rows.push_back({"profile apply", "show what FILE changes against the devices, and write it",
                    {"duvid profile apply terminal.json --dry-run",
                     "ssh terminal7 duvid profile apply - < terminal.json"},
                    [&v](CommandOptions& o) {
                        o.Argument("FILE", v.applyFile, "the profile (JSON)", {}, true);
                        o.Flag("--dry-run", v.dryRun, "show the changes, write nothing");
                        AllowNoTracks(o, v.profileNoTracks,
                                      "allow a profile that passes no card track on (switches card reading off)");
                        NoVerifyFlag(o, v);
                        ForceFlag(o, v);
                    },
                    [&v](Context& c, Json& b, std::string& t) {
                        return ProfileApply(c, v.applyFile, v.dryRun, v.profileNoTracks, v.Choice(), b, t);
                    }});
    return rows;
}

void BuildCommandLine(CLI::App& app, TopValues& top, const std::vector<CommandRow>& rows,
                      const std::function<void(const CommandRow&)>& chosen, std::vector<CommandDoc>* docs)
{
    // Paragraphs, which the help wraps to its width.
    app.description("duvid: configure the terminal's Dallas key reader, card reader and USB cash drawer.\n"
                    "Exit status: 0 ok, 1 failure, 2 bad input, 3 device or port not found or not openable, "
                    "4 no reply, 5 not acknowledged, 6 firmware too old, 7 drawer still charging, "
                    "8 written but not held (the read-back after a write shows a setting asked for is not held; "
                    "--no-verify skips the read-back), 9 drawer open not confirmed (sent, but the status read "
                    "after it shows neither the drawer open nor the charge begun), 10 busy (another program used the "
                    "USB device for longer than 10 s); dallas watch, stopped by a signal: 130 Ctrl-C, 143 SIGTERM, "
                    "129 SIGHUP.");
    // Set before the commands are added: each takes its parent's.
    auto formatter = std::make_shared<WrappingFormatter>(HelpWidth());
    formatter->column_width(28);
    // Our words for CLI11's.
    formatter->label("Subcommands", "Commands");
    formatter->label("SUBCOMMAND", "COMMAND");
    formatter->label("SUBCOMMANDS", "COMMANDS");
    formatter->label("Positionals", "Arguments");
    app.formatter(formatter);
    app.set_help_flag("-h,--help", "show this help and end");
    app.footer("Examples:\n"
               "  duvid status\n"
               "  duvid --json msr set --track-pair 2/3\n"
               "  duvid profile save terminal.json\n"
               "  duvid profile apply terminal.json --dry-run");
    app.fallthrough();
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string("duvid ") + DUVID_VERSION_TEXT, "show duvid's version and end");

    CommandDoc topDoc{"", "", {}};
    CommandOptions topOptions(app, topDoc);
    topOptions.Flag("--json", top.json,
                    "one JSON object on stdout (its keys: the schema files in " + SchemaFolder() + ")");
    topOptions.Value("--port", top.port, "the serial device to use in place of COM5's", "PATH", {}, true);
    topOptions.Flag("--trace", top.trace,
                    "every byte on the serial line and every HID report, with a time stamp, on stderr");
    topOptions.Flag("--quiet", top.quiet,
                    "no progress line and no word on a long wait (shown only on a terminal anyway)");
    if (docs)
        docs->push_back(topDoc);

    // The options of every command are the top level's; each command's help
    // names them, with examples where they help.
    const std::string common =
        "Options of every command (before or after its name): --json, --port PATH, --trace, --quiet; "
        "see duvid --help.";
    // A group's help gives an example of each of its commands.
    std::map<CLI::App*, std::vector<std::string>> groupExamples;
    for (const CommandRow& row : rows) {
        CLI::App* parent = &app;
        std::string name = row.path;
        if (const size_t space = row.path.find(' '); space != std::string::npos) {
            const std::string group = row.path.substr(0, space);
            name = row.path.substr(space + 1);
            parent = nullptr;
            for (CLI::App* existing : app.get_subcommands({}))
                if (existing->get_name() == group)
                    parent = existing;
            if (!parent) {
                std::string help;
                for (const CommandGroup& g : CommandGroups())
                    if (g.name == group)
                        help = g.help;
                parent = app.add_subcommand(group, help);
                parent->group("Commands");
                parent->require_subcommand(1);
            }
        }
        CLI::App* sub = parent->add_subcommand(name, row.help);
        sub->group("Commands");
        CommandDoc doc{row.path, row.help, {}};
        if (row.options) {
            CommandOptions options(*sub, doc);
            row.options(options);
        }
        std::string footer = common;
        if (!row.examples.empty()) {
            footer += "\n\nExamples:";
            for (const std::string& e : row.examples)
                footer += "\n  " + e;
        }
        sub->footer(footer);
        if (parent != &app && !row.examples.empty())
            groupExamples[parent].push_back(row.examples.front());
        // chosen by value: the caller may have handed a temporary.
        sub->callback([chosen, &row] { chosen(row); });
        if (docs)
            docs->push_back(std::move(doc));
    }
    for (const auto& [group, examples] : groupExamples) {
        std::string footer = common + "\n\nExamples:";
        for (const std::string& e : examples)
            footer += "\n  " + e;
        group->footer(footer);
    }
}

} // namespace duvid::cli
