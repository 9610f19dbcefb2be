#include "cli/dallas.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include "cli/console.h"
#include "common/display.h"
#include "common/pause.h"
#include "common/utf8.h"
#include "controller/link.h"
#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "dallas/testtext.h"
#include "serial/Ports.h"

namespace duvid::cli {


namespace {

// Keeps the page's messages, to pass them on as they are, and moves the
// progress line; what happened is the sequences' result records'.
class CliDallasView final : public dallas::IDallasView {
public:
    // Reads pass no progress line, so the two progress methods check the pointer before using it.
    explicit CliDallasView(ProgressLine* progress = nullptr) : m_progress(progress) {}

    void Message(const std::string& text) override { messages.push_back(text); }
    void SetVersionLabel(const std::string&) override {}
    void ShowUnknownVersion() override {}
    void RequestCancel() override {}
    void ShowValues(const dallas::Settings&) override {}
    void EnableControls(const dallas::Settings&) override {}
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

// The user-defined code whose query failed, if that is the step the
// reading failed at.
std::optional<dallas::CodeKind> UnreadCode(dallas::ReadStep step)
{
    // Only the three code queries map to a kind. The other steps give nothing, as their failures
    // are told by the read's outcome instead.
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

Outcome DallasChangesFromOptions(const settings::OptionValues& values, DallasChanges& changes)
{
    return settings::ChangesFromOptions(dallas::SettingsTable(), values, changes);
}

Outcome ApplyDallasChanges(const DallasChanges& changes, dallas::Settings& v)
{
    return settings::ApplyChanges(changes, v);
}

DallasReading ReadDallasReader(CPorts& port)
{
    DallasReading r;
    CliDallasView view;
    const dallas::ReadResult result = dallas::ReadDallas(port, r.values, view);
    r.messages = view.messages;
    // The page's fields end at a 0x00; what the command line reports,
    // compares and saves is every byte the reader holds.
    std::string* texts[] = {&r.values.prefixText, &r.values.suffixText, &r.values.removalText};
    for (size_t kind = 0; kind < result.codeBytes.size(); ++kind)
        if (result.codeBytes[kind])
            *texts[kind] = utf8::FromLatin1(dallas::FormatCodeBytes(*result.codeBytes[kind]));
    switch (result.outcome) {
    case dallas::ReadOutcome::UnknownVersion:
        r.values = {};
        if (result.portFailed)
            r.outcome = PortFailure(port);
        else
            r.outcome = Outcome::Fail(ExitStatus::NoReply, NoAnswerText("the version query"));
        return r;
    case dallas::ReadOutcome::NoSettings:
        r.outcome = Outcome::Fail(ExitStatus::NoReply, NoAnswerText("the settings query"));
        break;
    case dallas::ReadOutcome::Ready:
        r.settingsRead = true;
        break;
    }
    r.firmware = result.firmware;
    if (r.outcome.ok() && result.firmwareTooOld)
        r.outcome = Outcome::Fail(ExitStatus::FirmwareTooOld,
                                  "the controller's firmware is older than STD 2.00, which the Dallas reader needs: "
                                  "have the controller's firmware updated to STD 2.00 or later");
    if (r.outcome.ok()) {
        if (const auto kind = UnreadCode(result.failedStep))
            r.outcome = Outcome::Fail(ExitStatus::NoReply, "a user-defined code could not be read: " +
                                                               dallas::CodeQueryFailureMessage(*kind));
    }
    return r;
}

DallasReading ReadDallasReader(Context& ctx, CPorts& port)
{
    WaitNote note(ctx, ControllerWaitText("the Dallas reader's settings"), WaitNote::When::OnRetry);
    return ReadDallasReader(port);
}

Written<dallas::SetCommand> WriteDallasReader(Context& ctx, CPorts& port, const dallas::Settings& values,
                                std::vector<std::string>& messages, const std::vector<dallas::SetCommand>* only)
{
    ProgressLine progress(ctx, "dallas set", ControllerStepWaitText());
    CliDallasView view(&progress);
    const dallas::WriteResult result =
        only ? dallas::WriteDallasCommands(port, values, *only, view) : dallas::WriteDallas(port, values, view);
    progress.End();
    messages.insert(messages.end(), view.messages.begin(), view.messages.end());
    Written<dallas::SetCommand> w;
    w.acknowledged = result.acknowledged;
    w.stoppedAt = result.stoppedAt;
    switch (result.outcome) {
    case dallas::SetOutcome::Completed:
        return w;
    case dallas::SetOutcome::PortFailed:
        w.outcome = PortFailure(port);
        return w;
    case dallas::SetOutcome::NotAcknowledged:
        w.outcome = Outcome::Fail(ExitStatus::NotAcknowledged, "a setting command was not acknowledged after 4 writes (" +
                                                                   dallas::SetFailureMessage(result) + ")");
        return w;
    case dallas::SetOutcome::CodeDoesNotFit:
        break;
    }
    // A code the reader cannot take; the options were checked before, so
    // only a code read from the reader and written back unchanged gets here.
    w.outcome = Outcome::Fail(ExitStatus::BadInput, dallas::SetFailureMessage(result));
    return w;
}

DallasWriteReport WriteDallasChecked(Context& ctx, CPorts& port, const DallasReading& before,
                                     const dallas::Settings& wanted, const std::vector<std::string>& asked,
                                     const WriteChoice& choice)
{
    return WriteChecked(
        dallas::SettingsTable(), dallas::WriteRules(), "reader", before.values, wanted, asked, wanted, choice,
        [&](const std::vector<dallas::SetCommand>* only, std::vector<std::string>& messages) {
            return WriteDallasReader(ctx, port, wanted, messages, only);
        },
        [&port](dallas::Settings& held) {
            const DallasReading back = ReadDallasReader(port);
            held = back.values;
            return back.outcome;
        });
}

Json DallasWriteJson(const DallasReading& before, const DallasWriteReport& w)
{
    // A copy of the first reading, so that its messages and firmware carry over while the settings
    // are replaced by those held after the write.
    DallasReading after = before;
    after.values = w.settings;
    // Without a read-back after a failed write, what the reader holds is
    // not known: no settings are given for it.
    after.settingsRead = w.verified || w.outcome.ok() || !w.written;
    // Outweighs the conditions above: even if one of them holds, a failed read-back means that no
    // settings are given.
    if (w.readBackFailure)
        after.settingsRead = false;
    after.messages.insert(after.messages.end(), w.messages.begin(), w.messages.end());
    Json j = DallasReadingJson(after);
    // Set again because DallasReadingJson leaves the key out when the text is empty; here it is
    // always present. The write's report goes in last, over the outcome of the first reading.
    j["firmware"] = before.firmware;
    PutWriteReport(j, w);
    return j;
}

Json DallasSettingsJson(const dallas::Settings& v)
{
    return settings::SettingsJson(dallas::SettingsTable(), v);
}

Outcome DallasChangesFromJson(const Json& j, const std::string& where, DallasChanges& c)
{
    return settings::ChangesFromJson(dallas::SettingsTable(), j, where, c);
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
            if (const auto b = dallas::CodeBytes(text))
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
        t += "  firmware      " + ForDisplay(r.firmware) + "\n";
    if (!r.settingsRead)
        return t;
    return t + settings::ShowText(dallas::SettingsTable(), r.values);
}

std::vector<SettingChange> DiffDallas(const dallas::Settings& now, const dallas::Settings& then)
{
    return settings::Diff(dallas::SettingsTable(), now, then);
}

Outcome DallasShow(Context& ctx, Json& body, std::string& text)
{
    CPorts port(ctx.port);
    const DallasReading r = ReadDallasReader(ctx, port);
    body["dallas"] = DallasReadingJson(r);
    // Nothing read, nothing to show: the error says why.
    if (!r.firmware.empty() || r.settingsRead)
        text = DallasReadingText(r);
    return r.outcome;
}

Outcome DallasSet(Context& ctx, const DallasChanges& changes, const WriteChoice& choice, Json& body,
                  std::string& text)
{
    CPorts port(ctx.port);
    DallasReading r = ReadDallasReader(ctx, port);
    if (!r.outcome.ok()) {
        // What the reader holds is not known: the settings not given could
        // not be kept, so nothing is written.
        body["dallas"] = DallasReadingJson(r);
        return r.outcome;
    }
    dallas::Settings wanted = r.values;
    if (Outcome o = ApplyDallasChanges(changes, wanted); !o.ok())
        return o;
    const DallasWriteReport w =
        WriteDallasChecked(ctx, port, r, wanted, settings::ChangedKeys(changes), choice);
    body["dallas"] = DallasWriteJson(r, w);
    text = WriteReportText(w);
    return w.outcome;
}

Outcome DallasWatch(Context& ctx, Json& body)
{
    CPorts port(ctx.port);
    CatchInterrupts();
    // With --json, one object a tick and the final one, each on a line.
    ctx.jsonLines = ctx.json;
    if (controller::OpenControllerPort(port) != 0) {
        const Outcome o = PortFailure(port);
        PutOutcome(body["dallas"], o);
        return o;
    }
    if (ctx.progress)
        ctx.err << "duvid: reading " << controller::kControllerPortName << "; Ctrl-C stops\n";
    size_t count = 0;
    size_t ticks = 0;
    bool hungUp = false;
    while (!Interrupted()) {
        // A controller that hung up sends nothing more: the watch says so
        // rather than wait on a dead line.
        if (port.m_bHungUp.load() && port.m_RxQueue.IsEmpty()) {
            hungUp = true;
            break;
        }
        duvid::Pause(dallas::kTestReadPeriodMs);
        std::vector<uint8_t> tick;
        while (!port.m_RxQueue.IsEmpty())
            tick.push_back(port.m_RxQueue.GetByte());
        if (tick.empty())
            continue;
        count += tick.size();
        ++ticks;
        if (ctx.json) {
            Json line = JsonHead("dallas watch");
            line["dallas"] = {{"bytes", HexPairs(tick)}, {"count", tick.size()}};
            ctx.out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            ctx.out << HexPairs(tick) << '\n';
        }
        ctx.out.flush();
    }
    port.Close();
    // The watch ends by a signal, whose status says which, as a shell would
    // for a program that the signal ended; or when the line hung up.
    Outcome o;
    switch (hungUp ? 0 : InterruptSignal()) {
    case 0:
        o = Outcome::Fail(ExitStatus::NoReply,
                          "the controller hung up (the line was closed at its far end); the port is closed");
        break;
    case SIGINT:
        o = Outcome::Fail(ExitStatus::Interrupted, "stopped by Ctrl-C (SIGINT); the port is closed");
        break;
    case SIGTERM:
        o = Outcome::Fail(ExitStatus::Terminated, "stopped by SIGTERM; the port is closed");
        break;
    default:
        o = Outcome::Fail(ExitStatus::HungUp, "stopped by SIGHUP; the port is closed");
        break;
    }
    PutOutcome(body["dallas"], o);
    body["dallas"]["ticks"] = ticks;
    body["dallas"]["count"] = count;
    return o;
}

} // namespace duvid::cli
