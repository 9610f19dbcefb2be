#include "cli/dallas.h"

#include <vector>

#include "cli/console.h"
#include "cli/settings_tables.h"
#include "common/pause.h"
#include "common/utf8.h"
#include "controller/link.h"
#include "dallas/codetext.h"
#include "dallas/exchange.h"
#include "dallas/testtext.h"
#include "serial/Ports.h"

namespace duvid::cli {

using dallas::DallasConfig;

namespace {

// Keeps the page's messages, to pass them on as they are, and moves the
// progress line; what happened is the sequences' result records'.
class CliDallasView final : public dallas::IDallasView {
public:
    explicit CliDallasView(ProgressLine* progress = nullptr) : m_progress(progress) {}

    void Message(const std::string& text) override { messages.push_back(text); }
    void SetVersionLabel(const std::string&) override {}
    void ShowUnknownVersion() override {}
    void RequestCancel() override {}
    void ShowValues(const DallasConfig&) override {}
    void EnableControls(const DallasConfig&) override {}
    void SetProgressRange(int lower, int upper) override
    {
        if (m_progress)
            m_progress->Range(lower, upper);
    }
    void SetProgressPos(int pos) override
    {
        if (m_progress)
            m_progress->Set(pos);
    }

    std::vector<std::string> messages;

private:
    ProgressLine* m_progress;
};

// The code's bytes as the reader gets them; nothing when they do not fit.
std::optional<std::vector<uint8_t>> CodeBytes(const std::string& text)
{
    const auto latin1 = utf8::ToLatin1(text);
    if (!latin1)
        return std::nullopt;
    return dallas::ParseCodeText(*latin1);
}

// The user-defined code whose query failed, if that is the step the
// reading failed at.
std::optional<dallas::CodeKind> UnreadCode(dallas::ReadStep step)
{
    switch (step) {
    case dallas::ReadStep::PrefixQuery:
        return dallas::CodeKind::Prefix;
    case dallas::ReadStep::SuffixQuery:
        return dallas::CodeKind::Suffix;
    case dallas::ReadStep::RemovalCodeQuery:
        return dallas::CodeKind::RemovalCode;
    case dallas::ReadStep::None:
    case dallas::ReadStep::VersionQuery:
    case dallas::ReadStep::SettingsQuery:
        break;
    }
    return std::nullopt;
}

} // namespace

Outcome PortFailure(const CPorts& port)
{
    return Outcome::Fail(ExitStatus::NotFound,
                         serial::DescribeOpenFailure(controller::kControllerPortName, port.LastOpenFailure()));
}

Outcome ParseOnOff(const std::string& option, const std::string& value, bool& on)
{
    if (value == "on" || value == "off") {
        on = value == "on";
        return {};
    }
    return Outcome::Fail(ExitStatus::BadInput, option + ": \"" + value + "\" is neither on nor off");
}

Outcome ParseCode(const std::string& option, const std::string& value, CodeChoice& code)
{
    if (value == "default") {
        code = {false, {}};
        return {};
    }
    size_t bad = 0;
    const auto latin1 = utf8::ToLatin1(value, &bad);
    if (!latin1)
        return Outcome::Fail(ExitStatus::BadInput,
                             option + ": the character at byte " + std::to_string(bad) +
                                 " is no single code byte (the reader takes U+0000 to U+00FF, or \\x00 to \\xFF)");
    const std::vector<uint8_t> bytes = dallas::ParseCodeText(*latin1);
    if (bytes.size() > dallas::kMaxCodeBytes)
        return Outcome::Fail(ExitStatus::BadInput, option + ": the code is " + std::to_string(bytes.size()) +
                                                       " bytes long; the reader takes at most 10");
    code = {true, value};
    return {};
}

void AddDallasOptions(CLI::App& set, settings::OptionValues& values)
{
    settings::AddOptions<DallasConfig>(set, DallasTable().options, values);
}

Outcome DallasChangesFromOptions(const settings::OptionValues& values, DallasChanges& changes)
{
    return settings::ChangesFromOptions(DallasTable(), values, changes);
}

Outcome ApplyDallasChanges(const DallasChanges& changes, DallasConfig& v)
{
    return settings::ApplyChanges(changes, v);
}

DallasReading ReadDallasReader(CPorts& port)
{
    DallasReading r;
    CliDallasView view;
    const dallas::DallasReadResult result = dallas::ReadDallas(port, r.values, view);
    r.messages = view.messages;
    switch (result.outcome) {
    case dallas::ReadOutcome::UnknownVersion:
        r.values = {};
        if (result.portFailed)
            r.outcome = PortFailure(port);
        else
            r.outcome = Outcome::Fail(ExitStatus::NoReply, "the controller did not answer the version query");
        return r;
    case dallas::ReadOutcome::NoSettings:
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the controller did not answer the settings query");
        break;
    case dallas::ReadOutcome::Ready:
        r.settingsRead = true;
        break;
    }
    r.firmware = result.firmware;
    if (r.outcome.ok() && result.firmwareTooOld)
        r.outcome = Outcome::Fail(ExitStatus::FirmwareTooOld,
                                  "the controller's firmware is older than STD 2.00, which the Dallas reader needs");
    if (r.outcome.ok()) {
        if (const auto kind = UnreadCode(result.failedStep))
            r.outcome = Outcome::Fail(ExitStatus::NoReply, "a user-defined code could not be read: " +
                                                               dallas::CodeQueryFailureMessage(*kind));
    }
    return r;
}

Outcome WriteDallasReader(Context& ctx, CPorts& port, const DallasConfig& values, std::vector<std::string>& messages)
{
    ProgressLine progress(ctx, "dallas set");
    CliDallasView view(&progress);
    const dallas::DallasWriteResult result = dallas::WriteDallas(port, values, view);
    progress.End();
    messages.insert(messages.end(), view.messages.begin(), view.messages.end());
    switch (result.outcome) {
    case dallas::SetOutcome::Completed:
        return {};
    case dallas::SetOutcome::PortFailed:
        return PortFailure(port);
    case dallas::SetOutcome::NotAcknowledged:
        return Outcome::Fail(ExitStatus::NotAcknowledged, "a setting command was not acknowledged after 4 writes (" +
                                                              dallas::SetFailureMessage(result) + ")");
    case dallas::SetOutcome::CodeDoesNotFit:
        break;
    }
    // A code the reader cannot take; the options were checked before, so
    // only a code read from the reader and written back unchanged gets here.
    return Outcome::Fail(ExitStatus::BadInput, dallas::SetFailureMessage(result));
}

Json DallasSettingsJson(const DallasConfig& v)
{
    return settings::SettingsJson(DallasTable(), v);
}

Outcome DallasChangesFromJson(const Json& j, const std::string& where, DallasChanges& c)
{
    return settings::ChangesFromJson(DallasTable(), j, where, c);
}

Json DallasReadingJson(const DallasReading& r)
{
    Json j;
    PutOutcome(j, r.outcome);
    if (!r.firmware.empty())
        j["firmware"] = r.firmware;
    if (r.settingsRead) {
        j["asciiSupported"] = r.values.asciiSupported;
        j["settings"] = DallasSettingsJson(r.values);
        // The bytes the reader holds for each user-defined code.
        Json bytes = Json::object();
        auto put = [&](const char* name, int mode, const std::string& text) {
            if (mode != 1)
                return;
            if (const auto b = CodeBytes(text))
                bytes[name] = HexPairs(*b);
        };
        put("prefix", r.values.prefixMode, r.values.prefixText);
        put("suffix", r.values.suffixMode, r.values.suffixText);
        put("removalCode", r.values.removalMode, r.values.removalText);
        j["codeBytes"] = bytes;
    }
    if (!r.messages.empty())
        j["messages"] = r.messages;
    return j;
}

std::string DallasReadingText(const DallasReading& r)
{
    std::string t = "Dallas reader\n";
    if (!r.firmware.empty())
        t += "  firmware      " + r.firmware + "\n";
    if (!r.settingsRead)
        return t;
    return t + settings::ShowText(DallasTable(), r.values);
}

std::vector<SettingChange> DiffDallas(const DallasConfig& now, const DallasConfig& then)
{
    return settings::Diff(DallasTable(), now, then);
}

Outcome DallasShow(Context&, Json& body, std::string& text)
{
    CPorts port;
    const DallasReading r = ReadDallasReader(port);
    body["dallas"] = DallasReadingJson(r);
    // Nothing read, nothing to show: the error says why.
    if (!r.firmware.empty() || r.settingsRead)
        text = DallasReadingText(r);
    return r.outcome;
}

Outcome DallasSet(Context& ctx, const DallasChanges& changes, Json& body, std::string& text)
{
    CPorts port;
    DallasReading r = ReadDallasReader(port);
    if (!r.outcome.ok()) {
        // What the reader holds is not known: the settings not given could
        // not be kept, so nothing is written.
        body["dallas"] = DallasReadingJson(r);
        return r.outcome;
    }
    DallasConfig wanted = r.values;
    if (Outcome o = ApplyDallasChanges(changes, wanted); !o.ok())
        return o;
    std::vector<std::string> messages;
    const Outcome written = WriteDallasReader(ctx, port, wanted, messages);
    r.messages.insert(r.messages.end(), messages.begin(), messages.end());
    Json changed = Json::array();
    for (const SettingChange& c : DiffDallas(r.values, wanted))
        changed.push_back({{"setting", c.setting}, {"from", c.from}, {"to", c.to}});
    Json dallas = DallasReadingJson(r);
    PutOutcome(dallas, written);
    dallas["firmware"] = r.firmware;
    if (written.ok())
        dallas["settings"] = DallasSettingsJson(wanted);
    dallas["changed"] = changed;
    body["dallas"] = dallas;
    for (const std::string& m : messages)
        text += m + "\n";
    return written;
}

Outcome DallasWatch(Context& ctx, Json& body)
{
    CPorts port;
    CatchInterrupts();
    if (controller::OpenControllerPort(port) != 0)
        return PortFailure(port);
    if (ctx.progress)
        ctx.err << "duvid: reading " << controller::kControllerPortName << "; Ctrl-C stops\n";
    std::vector<uint8_t> all;
    while (!Interrupted()) {
        duvid::Pause(dallas::kTestReadPeriodMs);
        std::vector<uint8_t> tick;
        while (!port.m_RxQueue.IsEmpty())
            tick.push_back(port.m_RxQueue.GetByte());
        if (tick.empty())
            continue;
        all.insert(all.end(), tick.begin(), tick.end());
        if (!ctx.json) {
            ctx.out << HexPairs(tick) << '\n';
            ctx.out.flush();
        }
    }
    port.Close();
    body["bytes"] = HexPairs(all);
    body["count"] = all.size();
    return {};
}

} // namespace duvid::cli
