#include "cardreader/protocol.h"

#include <algorithm>
#include <functional>

#include "cardreader/track_rules.h"
#include "controller/frames.h"
#include "serial/Ports.h"

namespace duvid::cardreader {

namespace {

// A payload without a 0x00 byte is kept whole; one that starts with 0x00 gives an empty result.
std::vector<uint8_t> UpToNul(std::span<const uint8_t> payload)
{
    const auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    return std::vector<uint8_t>(payload.begin(), end);
}

SendOutcome RunSteps(const Settings& s, IWriteProgress& progress,
                     const std::function<bool(const Command&)>& send, WriteLog& log, const std::vector<Command>* only)
{
    for (const WriteStep& step : WriteSteps(s)) {
        if (only && std::find(only->begin(), only->end(), step.command) == only->end())
            continue;
        for (int pos : step.before)
            progress.SetProgressPos(pos);
        if (!send(step.command)) {
            log.stoppedAt = step.command;
            return SendOutcome::NotAcknowledged;
        }
        log.acknowledged.push_back(step.command);
        if (step.after >= 0)
            progress.SetProgressPos(step.after);
    }
    progress.SetProgressPos(kProgressUpper);
    return SendOutcome::Completed;
}

} // namespace

Settings FactorySettings(const Settings& current)
{
    // The texts are moved in whole: assigning literals to the strings makes
    // GCC 12 at -O3 warn of overlapping copies that cannot happen.
    Settings s;
    s.trackPair = current.trackPair;
    s.useStartSentinel = true;
    s.startSentinel1 = std::string(1, '%');
    s.startSentinel2 = std::string(1, ';');
    s.startSentinel3 = std::string(1, ';');
    s.useEndSentinel = true;
    s.endSentinel1 = std::string(1, '?');
    s.endSentinel2 = std::string(1, '?');
    s.endSentinel3 = std::string(1, '?');
    s.useCR = s.cr1 = s.cr2 = s.cr3 = true;
    s.track1 = s.track2 = s.track3 = true;
    s.useErrorCode = true;
    s.errorCode = std::string(1, 'E');
    return s;
}

uint8_t TrackPairArgument(const Settings& s)
{
    return s.trackPair != 0 ? kArgPair23 : kArgPair12;
}

uint8_t TracksArgument(const Settings& s)
{
    const uint8_t mask = (s.track1 ? 0x01 : 0) | (s.track2 ? 0x02 : 0) | (s.track3 ? 0x04 : 0);
    return mask != 0 ? mask : kArgNoTracks;
}

uint8_t CarriageReturnArgument(const Settings& s)
{
    if (!s.useCR)
        return kArgNoCarriageReturn;
    const bool crs[] = {s.cr1, s.cr2, s.cr3};
    uint8_t mask = 0;
    for (int t = 0; t < 3; ++t)
        if (crs[t] && CarriageReturnApplies(s.trackPair, t + 1))
            mask = static_cast<uint8_t>(mask | (1 << t));
    return mask;
}

Command ErrorCodeCommand(const std::string& code)
{
    // The argument announces the number of data bytes, so the length is cut before both are set
    // and they cannot disagree. The code "E" gives argument 1 and one data byte.
    const size_t n = std::min(code.size(), kMaxErrorCodeLength);
    Command c{kCmdErrorCode, static_cast<uint8_t>(n), {}};
    c.data.assign(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(n));
    return c;
}

std::vector<uint8_t> SerialFrame(const Command& command)
{
    return controller::BuildCommandFrame(command.code, command.argument, command.data);
}

// The report starts out all zero, so the bytes behind the frame are zero rather than leftovers.
// Byte 0 is the report id and the frame begins at byte 1.
FeatureReport UsbReport(const Command& command)
{
    FeatureReport report{};
    report[0] = kFeatureReportId;
    const auto frame = SerialFrame(command);
    // At most 9 data bytes: the frame always fits after the report id.
    std::copy_n(frame.begin(), std::min(frame.size(), report.size() - 1), report.begin() + 1);
    return report;
}

// This pair encloses a write over USB. The serial form of WriteSettings sends neither.
Command BracketStart() { return {'S', 'I', {}}; }
Command BracketEnd() { return {'S', 'O', {}}; }

// Each kind of query sets its own command code, reply pause, limit and expected reply type; the
// rest of the exchange is common to all. The callback decides whether a reply's payload is
// acceptable, and returning false rejects it.
SerialQueryResult SerialQuery(CPorts& port, Query query)
{
    controller::QueryForm form;
    form.closeEachTry = true;
    uint8_t code = 0;
    switch (query) {
    case Query::Version:
        code = controller::kCmdQueryVersion;
        form.replyPauseMs = controller::kVersionReplyPauseMs;
        form.preAckLimit = kPreAckLimitVersion;
        form.replyType = controller::kTypeVersion;
        break;
    case Query::ErrorCode:
        code = kCmdQueryErrorCode;
        form.replyPauseMs = controller::kReplyPauseMs;
        form.preAckLimit = kPreAckLimitErrorCode;
        form.replyType = kTypeErrorCode;
        break;
    case Query::Settings:
        code = kCmdQuerySettings;
        form.replyPauseMs = controller::kReplyPauseMs;
        form.preAckLimit = kPreAckLimitSettings;
        form.replyType = kTypeSettings;
        break;
    }
    form.frame = controller::BuildCommandFrame(code, controller::kArgQuery);

    SerialQueryResult out;
    out.result = controller::RunQuery(port, form, [&](std::span<const uint8_t> payload) {
        if (query == Query::Settings) {
            // A short payload would leave settings unread: it fails its try.
            if (payload.size() < kSettingsPayloadLength)
                return false;
            out.payload.assign(payload.begin(), payload.end());
        } else {
            // The text replies end at their first 0x00. The settings payload above must not be cut
            // that way, because a zero byte there is a setting that is off.
            out.payload = UpToNul(payload);
        }
        return true;
    });
    // A try may have stored a payload even though the query as a whole did not pass. Clearing it
    // means callers find data only together with Passed.
    if (out.result != controller::QueryResult::Passed)
        out.payload.clear();
    return out;
}

std::string SerialVersionText(std::span<const uint8_t> payload)
{
    return controller::VersionText(payload);
}

bool ReadUsbSettings(hid::HidHandle device, Settings& s)
{
    FeatureReport report{};
    const uint32_t given = hid::GetFeatureReport(device, kFeatureReportId, report);
    // A report that stops short of what the layout reads would come out as
    // settings that are all off: it is a failed read, not a reading.
    if (given == 0 || given < UsbSettingsReportLength(report))
        return false;
    return ApplyUsbSettingsReport(report, s);
}

bool SendCommand(controller::CommandSender& sender, const Command& command)
{
    // Send makes the repeated attempts itself, and a result of 0 is taken as the acknowledgement.
    return sender.Send(SerialFrame(command), controller::kCommandWrites) == 0;
}

bool SendCommand(hid::HidHandle device, const Command& command)
{
    const auto report = UsbReport(command);
    // Over USB an accepted report is the only acknowledgement, so the loop ends at the first
    // success and reports failure once all attempts are used up.
    for (int attempt = 0; attempt < controller::kCommandWrites; ++attempt) {
        if (hid::SetFeatureReport(device, report))
            return true;
    }
    return false;
}

std::vector<WriteStep> WriteSteps(const Settings& s)
{
    std::vector<WriteStep> steps;
    steps.push_back({{kCmdTrackPair, TrackPairArgument(s), {}}, {1}, -1});
    steps.push_back({{kCmdStartSentinelOnOff, OnOffArgument(s.useStartSentinel), {}}, {1}, 2});
    steps.push_back({{kCmdTracks, TracksArgument(s), {}}, {3, 4}, 5});
    steps.push_back({{kCmdCarriageReturn, CarriageReturnArgument(s), {}}, {6, 7}, 8});
    steps.push_back({{kCmdEndSentinelOnOff, OnOffArgument(s.useEndSentinel), {}}, {9, 10}, 11});
    steps.push_back({{kCmdErrorCodeOnOff, OnOffArgument(s.useErrorCode), {}}, {12, 13}, 14});

    const std::string* starts[] = {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3};
    const std::string* ends[] = {&s.endSentinel1, &s.endSentinel2, &s.endSentinel3};
    for (int t = 0; t < 3; ++t) {
        if (StartSentinelSent(s, t + 1)) {
            const int base = 15 + 3 * t;
            steps.push_back({{static_cast<uint8_t>(kCmdStartSentinel1 + t), static_cast<uint8_t>((*starts[t])[0]), {}},
                             {base, base + 1},
                             base + 2});
        }
    }
    for (int t = 0; t < 3; ++t) {
        if (EndSentinelSent(s, t + 1)) {
            const int base = 24 + 3 * t;
            steps.push_back({{static_cast<uint8_t>(kCmdEndSentinel1 + t), static_cast<uint8_t>((*ends[t])[0]), {}},
                             {base, base + 1},
                             base + 2});
        }
    }
    // The code goes out whenever there is one, switched on or not.
    if (!s.errorCode.empty())
        steps.push_back({ErrorCodeCommand(s.errorCode), {}, 33});
    return steps;
}

Settings SettingsAfterWrite(const Settings& held, const Settings& written)
{
    Settings after = written;
    std::string* starts[] = {&after.startSentinel1, &after.startSentinel2, &after.startSentinel3};
    std::string* ends[] = {&after.endSentinel1, &after.endSentinel2, &after.endSentinel3};
    const std::string* heldStarts[] = {&held.startSentinel1, &held.startSentinel2, &held.startSentinel3};
    const std::string* heldEnds[] = {&held.endSentinel1, &held.endSentinel2, &held.endSentinel3};
    for (int t = 0; t < 3; ++t) {
        *starts[t] = *heldStarts[t];
        *ends[t] = *heldEnds[t];
    }
    after.errorCode = held.errorCode;
    for (const WriteStep& step : WriteSteps(written)) {
        const uint8_t code = step.command.code;
        const std::string sent(1, static_cast<char>(step.command.argument));
        if (code >= kCmdStartSentinel1 && code < kCmdStartSentinel1 + 3)
            *starts[code - kCmdStartSentinel1] = sent;
        else if (code >= kCmdEndSentinel1 && code < kCmdEndSentinel1 + 3)
            *ends[code - kCmdEndSentinel1] = sent;
        else if (code == kCmdErrorCode)
            after.errorCode.assign(step.command.data.begin(), step.command.data.end());
    }
    return after;
}

SendOutcome WriteSettings(CPorts& port, const Settings& s, IWriteProgress& progress, WriteLog* log,
                          const std::vector<Command>* only)
{
    WriteLog unused;
    WriteLog& kept = log ? *log : unused;
    if (controller::OpenControllerPort(port) != 0)
        return SendOutcome::PortFailed;
    controller::CommandSender sender(port);
    const SendOutcome result =
        RunSteps(s, progress, [&](const Command& command) { return SendCommand(sender, command); }, kept, only);
    port.Close();
    return result;
}

SendOutcome WriteSettings(hid::HidHandle device, const Settings& s, IWriteProgress& progress,
                          WriteLog* log, const std::vector<Command>* only)
{
    WriteLog unused;
    WriteLog& kept = log ? *log : unused;
    if (!hid::SetFeatureReport(device, UsbReport(BracketStart()))) {
        kept.stoppedAt = BracketStart();
        return SendOutcome::BracketRefused;
    }
    const SendOutcome result =
        RunSteps(s, progress, [&](const Command& command) { return SendCommand(device, command); }, kept, only);
    if (result != SendOutcome::Completed)
        return result;
    if (!hid::SetFeatureReport(device, UsbReport(BracketEnd()))) {
        kept.stoppedAt = BracketEnd();
        return SendOutcome::BracketRefused;
    }
    return SendOutcome::Completed;
}

} // namespace duvid::cardreader
