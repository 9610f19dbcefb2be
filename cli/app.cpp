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
        const int status = Print(ctx, commandName, Outcome::Fail(ExitStatus::BadInput, why), Json::object(), "");
        if (!ctx.json)
            err << "Run with --help for more information.\n";
        return status;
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
