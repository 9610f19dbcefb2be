#include "cli/app.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/context.h"
#include "common/nearest.h"
#include "cli/line_writer.h"
#include "cli/platform.h"
#include "cli/reader_messages.h"
#include "cli/report.h"
#include "cli/trace.h"
#include "common/display.h"
#include "common/scoped_install.h"
#include "hid/platform.h"
#include "serial/line.h"
#include "serial/open_failure.h"

namespace duvid::cli {
namespace {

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

// Prints the report and returns the exit status: the outcome's, or 1 when
// standard output could not take the report (a full disk, a closed
// stream): a script must not take a report it never got for a success.
int Print(Context& ctx, const std::string& command, const Outcome& outcome, const Json& body,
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
        // What a failed command did read (a show of old firmware, the
        // devices of status, the checks of doctor) is its report, on
        // standard output like any other, for whoever keeps it; the verdict
        // is the exit status, and the error alone goes to standard error.
        // The message carries values from outside (a path, a key, a value
        // typed): shown in the display form, one line.
        ctx.out << text;
        ctx.err << "duvid: " << (command.empty() ? "" : command + ": ") << ForDisplay(outcome.error) << '\n';
    }
    errno = 0;
    ctx.out.flush();
    const int error = errno;
    if (!ctx.out) {
        ctx.err << "duvid: " << (command.empty() ? "" : command + ": ") << "standard output cannot be written ("
                << (error ? std::strerror(error) : "it is closed") << ")\n";
        ctx.err.flush();
        return outcome.ok() ? Code(ExitStatus::Failure) : Code(outcome.status);
    }
    ctx.err.flush();
    return Code(outcome.status);
}

// The commands a command line names, as far as it names known ones: the
// top level, a group ("drawer"), a command ("drawer open"); and the first
// word that stands where a command was expected and is none. Options are
// passed over, with the value of one that takes a value.
struct CommandWords {
    std::vector<const CLI::App*> chain;
    std::string unknown;
    std::string Path() const
    {
        std::string path;
        for (size_t i = 1; i < chain.size(); ++i)
            path += (i > 1 ? " " : "") + chain[i]->get_name();
        return path;
    }
    const CLI::App& Last() const { return *chain.back(); }
    bool IsCommand() const { return chain.size() > 1 && Last().get_subcommands({}).empty(); }
};

CommandWords ReadCommandWords(const CLI::App& app, const std::vector<std::string>& args)
{
    CommandWords w;
    w.chain.push_back(&app);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg.find('=') != std::string::npos)
                continue;
            for (const CLI::App* a : w.chain)
                if (const CLI::Option* o = a->get_option_no_throw(arg); o && o->get_items_expected_min() > 0) {
                    ++i;
                    break;
                }
            continue;
        }
        const std::vector<const CLI::App*> subs = w.Last().get_subcommands({});
        if (subs.empty())
            break;  // the command's own arguments
        const CLI::App* found = nullptr;
        for (const CLI::App* sub : subs)
            if (sub->get_name() == arg)
                found = sub;
        if (!found) {
            w.unknown = arg;
            break;
        }
        w.chain.push_back(found);
    }
    return w;
}

// "status, open or voltage": the commands of a group (or the top level).
std::string CommandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({}))
        names.push_back(sub->get_name());
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

// How to see the usage of what the command line names.
std::string HelpHint(const CommandWords& w)
{
    const std::string path = w.Path();
    return "see duvid " + (path.empty() ? std::string() : path + " ") + "--help";
}

// CLI11's error, in our words, with what was expected, for the command (or
// group) that words names.
std::string UsageError(const CLI::ParseError& e, const CommandWords& w)
{
    const CLI::App& last = w.Last();
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        for (const CLI::Option* o : last.get_options())
            if (o->get_positional() && o->get_required() && o->count() == 0)
                return o->get_name() + " is missing: " + o->get_description() + "; " + HelpHint(w);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        std::vector<std::string> extra;
        for (const CLI::App* a : w.chain)
            for (const std::string& r : a->remaining())
                extra.push_back(r);
        if (!extra.empty()) {
            const std::string& first = extra.front();
            if (first.size() > 1 && first[0] == '-') {
                std::vector<std::string> options;
                for (const CLI::App* a : w.chain)
                    for (const CLI::Option* o : a->get_options())
                        for (const std::string& name : o->get_lnames())
                            options.push_back("--" + name);
                const std::string near = Nearest(first.substr(0, first.find('=')), options);
                return "unknown option " + first + (near.empty() ? "" : " (did you mean " + near + "?)") + "; " +
                       HelpHint(w);
            }
            return "\"" + first + "\" was not expected; " + HelpHint(w);
        }
    }
    return std::string(e.what()) + "; " + HelpHint(w);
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
            return Print(ctx, "", o, Json::object(), "");
        }
    }

    CLI::App app{"", "duvid"};
    TopValues top;
    CommandValues values;
    const std::vector<CommandRow> rows = CommandTable(values);
    const CommandRow* command = nullptr;
    std::string commandName;
    BuildCommandLine(app, top, rows, [&](const CommandRow& row) {
        command = &row;
        commandName = row.path;
    });

    // "help [COMMAND...]" is "[COMMAND...] --help".
    std::vector<std::string> args(argv + 1, argv + argc);
    {
        const CommandWords before = ReadCommandWords(app, args);
        if (before.chain.size() == 1 && before.unknown == "help") {
            args.erase(std::find(args.begin(), args.end(), std::string("help")));
            args.push_back("--help");
        }
    }
    const CommandWords words = ReadCommandWords(app, args);
    // A usage error is the command's when a whole command was named (its
    // JSON object carries it), else the command line's.
    const std::string path = words.Path();
    const std::string usageCommand = words.IsCommand() ? path : std::string();
    auto usageError = [&](const std::string& why) {
        // Text names the command or group in front; JSON in "command", or,
        // for a group, in front too.
        const bool named = ctx.json && !usageCommand.empty();
        return Print(ctx, ctx.json ? usageCommand : std::string(),
                     Outcome::Fail(ExitStatus::BadInput, (named || path.empty() ? "" : path + ": ") + why),
                     Json::object(), "");
    };
    if (!words.unknown.empty()) {
        std::vector<std::string> names;
        for (const CLI::App* sub : words.Last().get_subcommands({}))
            names.push_back(sub->get_name());
        const std::string near = Nearest(words.unknown, names);
        return usageError("unknown command \"" + words.unknown + "\"" +
                          (near.empty() ? "" : " (did you mean " + near + "?)") + "; expected " +
                          CommandNames(words.Last()) + "; " + HelpHint(words));
    }
    auto given = [&](const char* a, const char* b) {
        return std::find(args.begin(), args.end(), a) != args.end() ||
               std::find(args.begin(), args.end(), b) != args.end();
    };
    const bool wantsHelp = given("--help", "-h") || given("--version", "-V");
    if (!wantsHelp && !words.IsCommand()) {
        // No command at all: the usage, as git prints it; a group alone:
        // what it holds.
        if (words.chain.size() == 1 && !ctx.json) {
            out << app.help();
            return Code(ExitStatus::BadInput);
        }
        return usageError("a command is needed, one of " + CommandNames(words.Last()) + "; " + HelpHint(words));
    }

    std::vector<const char*> parsed{argv[0]};
    for (const std::string& a : args)
        parsed.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(parsed.size()), parsed.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        return usageError(UsageError(e, words));
    }
    ctx.json = top.json;
    ctx.progress = stderrIsTerminal && !top.trace && !top.quiet;

    // An empty device path would fall back to COM5's own device: a script
    // whose variable came out empty would write to a port it never named.
    if (Outcome o = CheckPortChoice(app.get_option("--port")->count() > 0, top.port); !o.ok())
        return Print(ctx, commandName, o, Json::object(), "");

    Json body = Json::object();
    std::string text;
    Outcome outcome;
    {
        ctx.port = top.port;
        RunSetup setup(err, top.trace, top.json);
        ctx.errLines = &setup.ErrLines();
        try {
            outcome = command->run(ctx, body, text);
        } catch (const std::exception& e) {
            // Whatever a device or a file did to get here, the run ends
            // with a word and a status, never an abort.
            outcome = Outcome::Fail(ExitStatus::Failure, std::string("internal error: ") + e.what());
        }
        ctx.errLines = nullptr;
    }
    return Print(ctx, commandName, outcome, body, text);
}

} // namespace duvid::cli
