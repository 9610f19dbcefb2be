#include "cli/app.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/context.h"
#include "cli/dallas.h"
#include "cli/doctor.h"
#include "cli/drawer.h"
#include "cli/help_format.h"
#include "cli/line_writer.h"
#include "cli/platform.h"
#include "cli/cardreader.h"
#include "cli/profile_cli.h"
#include "cli/reader_messages.h"
#include "cli/report.h"
#include "cli/status_cli.h"
#include "cli/trace.h"
#include "common/scoped_install.h"
#include "hid/platform.h"
#include "serial/line.h"
#include "serial/open_failure.h"

#ifndef DUVID_VERSION_TEXT
#define DUVID_VERSION_TEXT "unknown"
#endif

namespace duvid::cli {
namespace {

using Command = std::function<Outcome(Context&, Json&, std::string&)>;

// Installs the run's serial and HID pieces and takes them out again, so
// that one process may run duvid more than once (the tests do).
class RunSetup {
public:
    RunSetup(std::ostream& err, bool trace, bool json)
        : // duvid words an open failure itself, with its exit status.
          m_openFailures([](const std::string&) {}),
          m_errLines(err),
          m_readerLines(m_errLines),
          m_readerSink([this](const std::string& text) { m_readerLines.Show(text); }),
          m_previousHid(hid::CurrentHid())
    {
        if (trace && json) {
            // A JSON trace is JSON Lines throughout: the reader's messages
            // too.
            m_readerLines.WriteJsonLines();
        }
        if (trace) {
            m_log.emplace(m_errLines, json);
            m_serial.emplace(serial::CurrentSerialDriver(), *m_log);
            m_hid.emplace(m_previousHid, *m_log);
            m_serialInstall.emplace(&*m_serial);
            m_hidInstall.emplace(&*m_hid);
        }
    }

    LineWriter& ErrLines() { return m_errLines; }

private:
    // Left in the reverse order: the tracing drivers first, then the sink
    // (the burst still counted is written once it is gone) and the
    // reporter.
    ScopedInstall<&serial::SetOpenFailureReporter> m_openFailures;
    // stderr's whole lines, under one lock: the trace's and the reader
    // thread's messages.
    LineWriter m_errLines;
    ReaderMessageLines m_readerLines;
    ScopedInstall<&serial::SetReaderMessageSink> m_readerSink;
    hid::IHidPlatform& m_previousHid;
    std::optional<TraceLog> m_log;
    std::optional<TracingSerialDriver> m_serial;
    std::optional<TracingHid> m_hid;
    std::optional<ScopedInstall<&serial::SetSerialDriver>> m_serialInstall;
    std::optional<ScopedInstall<&hid::SetHid>> m_hidInstall;
};

void Print(Context& ctx, const std::string& command, const Outcome& outcome, const Json& body,
           const std::string& text)
{
    if (ctx.json) {
        Json j = JsonHead(command);
        j["status"] = StatusName(outcome.status);
        j["exit"] = Code(outcome.status);
        if (!outcome.ok())
            j["error"] = outcome.error;
        for (const auto& [key, value] : body.items())
            j[key] = value;
        // A stream of objects is one to a line; a single object is indented.
        ctx.out << j.dump(ctx.jsonLines ? -1 : 2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else if (outcome.ok()) {
        ctx.out << text;
    } else {
        // A script takes standard output as the command's result: a failed
        // command leaves it empty. What it did read (a show of old
        // firmware, the devices of status) goes with the error.
        ctx.err << text << "duvid: " << (command.empty() ? "" : command + ": ") << outcome.error << '\n';
    }
    ctx.out.flush();
    ctx.err.flush();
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

// The edits (one character put in, left out or changed) from a to b.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known name nearest to what was typed, when one is near enough to be
// a slip: the start of the name, or at most two edits on a longer word.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names)
{
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
        const size_t d = name.rfind(typed, 0) == 0 ? 0 : EditDistance(typed, name);
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    if (best.empty() || bestDistance > 2 || bestDistance * 2 >= std::max(typed.size(), best.size()))
        return {};
    return best;
}

// "; did you mean dallas?" for the first word that was not understood, from
// the commands (or the options) of the command line's deepest command.
std::string Suggestion(const CLI::App& app, const std::vector<std::string>& unknown)
{
    if (unknown.empty())
        return {};
    const std::string& typed = unknown.front();
    const CLI::App* deepest = &app;
    std::vector<std::string> options;
    for (const CLI::App* a = &app; a; a = a->get_subcommands().empty() ? nullptr : a->get_subcommands().front()) {
        deepest = a;
        for (const CLI::Option* o : a->get_options())
            for (const std::string& name : o->get_lnames())
                options.push_back("--" + name);
    }
    std::vector<std::string> names;
    if (typed.rfind("-", 0) == 0) {
        names = options;
    } else {
        for (const CLI::App* sub : deepest->get_subcommands({}))
            names.push_back(sub->get_name());
    }
    const std::string near = Nearest(typed, names);
    return near.empty() ? std::string() : "; did you mean " + near + "?";
}

} // namespace

Outcome CheckPortChoice(bool portGiven, const std::string& port)
{
    if (portGiven) {
        if (port.empty())
            return Outcome::Fail(ExitStatus::BadInput, "--port: empty; give the serial device's path");
        return {};
    }
    // Read by the serial layer when --port is not given.
    const char* com5 = Com5FromEnvironment();
    if (com5 && !*com5)
        return Outcome::Fail(ExitStatus::BadInput,
                             "DUVID_COM5 is set but empty; give COM5's device path, or unset it for the default");
    return {};
}

int RunDuvid(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool stderrIsTerminal)
{
    Context ctx{out, err};
    // Known before parsing, so that a refused command line is answered in
    // JSON too.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json")
            ctx.json = true;
    // CLI11 reads "--port=" as "--port" and takes the next argument for its
    // value: the command's name would become the port.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--port=") {
            const Outcome o = CheckPortChoice(true, "");
            Print(ctx, "", o, Json::object(), "");
            return Code(o.status);
        }
    }

    // Paragraphs, which the help wraps to its width.
    CLI::App app{"duvid: configure the terminal's Dallas key reader, card reader and USB cash drawer.\n"
                 "Exit status: 0 ok, 1 failure, 2 bad input, 3 device or port not found or not openable, "
                 "4 no reply, 5 not acknowledged, 6 firmware too old, 7 drawer still charging, "
                 "8 written but not held (the read-back after a write shows a setting asked for is not held; "
                 "--no-verify skips the read-back); dallas watch, stopped by a signal: 130 Ctrl-C, 143 SIGTERM, "
                 "129 SIGHUP.",
                 "duvid"};
    // Set before the commands are added: each takes its parent's.
    auto formatter = std::make_shared<WrappingFormatter>(HelpWidth());
    formatter->column_width(28);
    app.formatter(formatter);
    app.footer("Examples:\n"
               "  duvid status\n"
               "  duvid --json msr set --track-pair 2/3\n"
               "  duvid profile save terminal.json\n"
               "  duvid profile apply terminal.json --dry-run");
    app.fallthrough();
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("duvid ") + DUVID_VERSION_TEXT);
    bool json = false;
    bool trace = false;
    std::string port;
    app.add_flag("--json", json,
                 "one JSON object on stdout (its keys: the schema files in /usr/share/duvidsetup/schema)");
    CLI::Option* portOption =
        app.add_option("--port", port, "the serial device to use in place of COM5's")->type_name("PATH");
    app.add_flag("--trace", trace, "every byte on the serial line and every HID report, with a time stamp, on stderr");
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no progress line and no word on a long wait (shown only on a terminal anyway)");

    std::string commandName;
    Command command;
    // The write commands read the device back afterwards, unless told not
    // to; only one command runs, so they share the flag.
    WriteChoice writeChoice;
    bool noVerify = false;
    bool force = false;
    auto writeFlags = [&](CLI::App* sub) {
        sub->add_flag("--no-verify", noVerify,
                      "do not read the device back after writing (the report says \"verified\": false)");
    };
    // The sets write only what differs from the reading; --force writes the
    // page's whole sequence.
    auto forceFlag = [&](CLI::App* sub) {
        sub->add_flag("--force", force, "write every setting, also those the device holds already");
    };
    auto choose = [&](CLI::App* sub, std::string name, Command c) {
        sub->callback([&, name, c] {
            commandName = name;
            command = c;
        });
    };

    // status
    choose(app.add_subcommand("status", "one report of all three devices"), "status",
           [](Context& c, Json& b, std::string& t) { return Status(c, b, t); });

    // doctor
    CLI::App* doctor = app.add_subcommand("doctor", "why a device is not reached: COM5, the udev rule and the USB "
                                                    "devices, each failed check with what to do");
    choose(doctor, "doctor", [](Context& c, Json& b, std::string& t) { return Doctor(c, b, t); });

    // dallas
    CLI::App* dallas = app.add_subcommand("dallas", "the Dallas key reader behind COM5");
    dallas->require_subcommand(1);
    choose(dallas->add_subcommand("show", "the reader's firmware version, settings and codes"), "dallas show",
           [](Context& c, Json& b, std::string& t) { return DallasShow(c, b, t); });
    CLI::App* dallasSet =
        dallas->add_subcommand("set", "write the settings given to the Dallas reader; the others keep what the "
                                      "reader holds");
    settings::OptionValues ds;
    AddDallasOptions(*dallasSet, ds);
    writeFlags(dallasSet);
    forceFlag(dallasSet);
    choose(dallasSet, "dallas set", [&ds, &writeChoice](Context& c, Json& b, std::string& t) {
        DallasChanges changes;
        if (Outcome o = DallasChangesFromOptions(ds, changes); !o.ok())
            return o;
        if (changes.empty())
            return Outcome::Fail(ExitStatus::BadInput, "give at least one setting to write (see --help)");
        return DallasSet(c, changes, writeChoice, b, t);
    });
    choose(dallas->add_subcommand("watch", "the test read: the bytes the controller sends, in hex, until Ctrl-C"),
           "dallas watch", [](Context& c, Json& b, std::string&) { return DallasWatch(c, b); });

    // msr
    CLI::App* msr = app.add_subcommand("msr", "the magnetic stripe card reader (USB, or serial through the controller)");
    msr->require_subcommand(1);
    choose(msr->add_subcommand("show", "the reader's link, version and settings"), "msr show",
           [](Context& c, Json& b, std::string& t) { return CardReaderShow(c, b, t); });
    CLI::App* msrSet = msr->add_subcommand(
        "set", "write the settings given to the card reader; the others keep what the reader holds");
    CardReaderOptions mo;
    AddCardReaderOptions(*msrSet, mo);
    writeFlags(msrSet);
    forceFlag(msrSet);
    choose(msrSet, "msr set",
           [&mo, &writeChoice](Context& c, Json& b, std::string& t) { return CardReaderSet(c, mo, writeChoice, b, t); });
    CLI::App* msrDefaults = msr->add_subcommand("defaults", "write the factory settings (the track pair is kept)");
    writeFlags(msrDefaults);
    choose(msrDefaults, "msr defaults",
           [&writeChoice](Context& c, Json& b, std::string& t) { return CardReaderDefaults(c, writeChoice, b, t); });

    // drawer
    CLI::App* drawerCmd = app.add_subcommand("drawer", "the USB cash drawer controller");
    drawerCmd->require_subcommand(1);
    choose(drawerCmd->add_subcommand("status", "version, drawer status and supply voltage"), "drawer status",
           [](Context& c, Json& b, std::string& t) { return DrawerStatus(c, b, t); });
    std::string drawerNumber;
    CLI::App* drawerOpen = drawerCmd->add_subcommand("open", "open a drawer, once the controller no longer charges");
    drawerOpen->add_option("DRAWER", drawerNumber, "1 or 2")->required();
    choose(drawerOpen, "drawer open", [&drawerNumber](Context& c, Json& b, std::string& t) {
        if (Outcome o = Choice("DRAWER", drawerNumber, {"1", "2"}); !o.ok())
            return o;
        return DrawerOpen(c, drawerNumber == "1" ? 1 : 2, b, t);
    });
    settings::OptionValues volts;
    CLI::App* drawerVoltage = drawerCmd->add_subcommand("voltage", "set the drawers' supply voltage");
    AddDrawerOptions(*drawerVoltage, volts);
    writeFlags(drawerVoltage);
    choose(drawerVoltage, "drawer voltage", [&volts, &writeChoice](Context& c, Json& b, std::string& t) {
        drawer::Settings wanted;
        if (Outcome o = DrawerSettingsFromOptions(volts, wanted); !o.ok())
            return o;
        return DrawerVoltage(c, wanted, writeChoice, b, t);
    });

    // profile
    CLI::App* profile = app.add_subcommand("profile", "save or apply the Dallas and card reader settings as a file");
    profile->require_subcommand(1);
    std::string saveFile;
    CLI::App* profileSave = profile->add_subcommand("save", "write what the devices hold now into FILE");
    std::string sections = "dallas,msr";
    profileSave->add_option("FILE", saveFile, "the profile (JSON)")->required();
    profileSave->add_option("--sections", sections, "the devices to save; each must answer (default: both)")
        ->type_name("dallas|msr|dallas,msr");
    choose(profileSave, "profile save", [&saveFile, &sections](Context& c, Json& b, std::string& t) {
        return ProfileSave(c, saveFile, sections, b, t);
    });
    std::string applyFile;
    bool dryRun = false;
    bool profileNoTracks = false;
    CLI::App* profileApply =
        profile->add_subcommand("apply", "show what FILE changes against the devices, and write it");
    profileApply->add_option("FILE", applyFile, "the profile (JSON)")->required();
    profileApply->add_flag("--dry-run", dryRun, "show the changes, write nothing");
    AddAllowNoTracks(*profileApply, profileNoTracks,
                     "allow a profile that passes no card track on (switches card reading off)");
    writeFlags(profileApply);
    forceFlag(profileApply);
    choose(profileApply, "profile apply", [&](Context& c, Json& b, std::string& t) {
        return ProfileApply(c, applyFile, dryRun, profileNoTracks, writeChoice, b, t);
    });

    // The options of every command are the top level's; each command's help
    // names them, with examples where they help.
    const std::string common =
        "Options of every command (before or after its name): --json, --port PATH, --trace, --quiet; "
        "see duvid --help.";
    const std::pair<CLI::App*, std::string> leaves[] = {
        {app.get_subcommand("status"), ""},
        {doctor, "  duvid doctor\n  duvid --port /dev/ttyUSB0 doctor"},
        {dallas->get_subcommand("show"), ""},
        {dallasSet, "  duvid dallas set --prefix default --checksum on\n  duvid dallas set --suffix '\\x0D' --force"},
        {dallas->get_subcommand("watch"), "  duvid --json dallas watch > reads.jsonl"},
        {msr->get_subcommand("show"), ""},
        {msrSet, "  duvid msr set --track-pair 2/3\n  duvid msr set --cr on --cr-tracks 1,2 --error-code off"},
        {msrDefaults, ""},
        {drawerCmd->get_subcommand("status"), ""},
        {drawerOpen, "  duvid drawer open 1"},
        {drawerVoltage, "  duvid drawer voltage 24"},
        {profileSave, "  duvid profile save terminal.json --sections msr\n  duvid profile save - > terminal.json"},
        {profileApply, "  duvid profile apply terminal.json --dry-run\n  ssh terminal7 duvid profile apply - < terminal.json"},
    };
    for (const auto& [sub, examples] : leaves)
        sub->footer(common + (examples.empty() ? std::string() : "\n\nExamples:\n" + examples));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        std::string why = e.what();
        // A mistyped command reads as a missing one; name what was given.
        std::vector<std::string> unknown;
        for (const CLI::App* a = &app; a; a = a->get_subcommands().empty() ? nullptr : a->get_subcommands().front())
            for (const std::string& r : a->remaining())
                unknown.push_back(r);
        if (!unknown.empty()) {
            why += " (not understood:";
            for (const std::string& u : unknown)
                why += " " + u;
            why += ")" + Suggestion(app, unknown);
        }
        Print(ctx, commandName, Outcome::Fail(ExitStatus::BadInput, why), Json::object(), "");
        if (!ctx.json)
            err << "Run with --help for more information.\n";
        return Code(ExitStatus::BadInput);
    }
    ctx.json = json;
    ctx.progress = stderrIsTerminal && !trace && !quiet;
    writeChoice.verify = !noVerify;
    writeChoice.force = force;

    // An empty device path would fall back to COM5's own device: a script
    // whose variable came out empty would write to a port it never named.
    if (Outcome o = CheckPortChoice(portOption->count() > 0, port); !o.ok()) {
        Print(ctx, commandName, o, Json::object(), "");
        return Code(o.status);
    }

    Json body = Json::object();
    std::string text;
    Outcome outcome;
    {
        ctx.port = port;
        RunSetup setup(err, trace, json);
        ctx.errLines = &setup.ErrLines();
        try {
            outcome = command(ctx, body, text);
        } catch (const std::exception& e) {
            // Whatever a device or a file did to get here, the run ends
            // with a word and a status, never an abort.
            outcome = Outcome::Fail(ExitStatus::Failure, std::string("internal error: ") + e.what());
        }
        ctx.errLines = nullptr;
    }
    Print(ctx, commandName, outcome, body, text);
    return Code(outcome.status);
}

} // namespace duvid::cli
