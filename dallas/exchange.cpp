#include "dallas/exchange.h"

#include "common/pause.h"
#include "dallas/codetext.h"
#include "serial/Ports.h"

namespace duvid::dallas {
namespace {

void WriteFrame(CPorts& port, const std::vector<uint8_t>& frame)
{
    // The count written is not examined: a short write shows up as a
    // missing answer.
    port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
}

struct CodeQuery {
    uint8_t command;
    uint8_t type;
};

// The tries of a version or settings query: a pause before every try but
// the first, the port opened (a failed open ends the query at once), the
// frame written, a pause for the reply, and the reply read. take() is given
// each reading and says whether it answers the query.
template <typename Take>
QueryResult RunQueryTries(CPorts& port, const std::vector<uint8_t>& frame, uint32_t replyPauseMs,
                          int preAckLimit, uint8_t replyType, Take take)
{
    for (int attempt = 1; attempt <= kQueryTries; ++attempt) {
        if (attempt > 1)
            duvid::Pause(kRetryPauseMs);
        if (OpenReaderPort(port) != 0)
            return QueryResult::PortFailed;
        WriteFrame(port, frame);
        duvid::Pause(replyPauseMs);
        if (take(ReadCheckedReply(port.m_RxQueue, preAckLimit, replyType)))
            return QueryResult::Passed;
    }
    return QueryResult::NoReply;
}

CodeQuery CodeQueryOf(CodeKind kind)
{
    switch (kind) {
    case CodeKind::Prefix:
        return {kCmdQueryPrefix, kTypePrefix};
    case CodeKind::Suffix:
        return {kCmdQuerySuffix, kTypeSuffix};
    case CodeKind::RemovalCode:
        break;
    }
    return {kCmdQueryRemovalCode, kTypeRemovalCode};
}

} // namespace

int OpenReaderPort(CPorts& port)
{
    if (port.m_bConnected)
        return 0;
    return port.Open(kReaderPortName, kReaderBaudRate, kReaderDataBits, kReaderStopBits,
                     kReaderParity, kReaderFlowControl)
               ? 0
               : -1;
}

int WaitForAck(CPorts& port)
{
    MyQueue& rx = port.m_RxQueue;
    bool ackSeen = false;
    duvid::Pause(kAckPauseMs);
    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        if (ackSeen)
            continue;  // what follows the ACK is drained without pausing
        duvid::Pause(kAckPauseMs);
        if (b == ACK)
            ackSeen = true;
    }
    return ackSeen ? 0 : -1;
}

std::optional<std::vector<uint8_t>> ReadCodeReply(CPorts& port, uint8_t expectedType)
{
    if (!port.m_bConnected)
        return std::nullopt;
    return ReadCodeReply(port.m_RxQueue, expectedType);
}

VersionQueryResult QueryVersion(CPorts& port)
{
    VersionQueryResult out;
    const auto take = [&](const std::optional<std::vector<uint8_t>>& payload) {
        // Unlike the other queries, this one leaves the port closed after
        // every reading.
        port.Close();
        if (!payload)
            return false;
        out.text = VersionText(*payload);
        out.number = VersionNumber(out.text);
        return true;
    };
    out.result = RunQueryTries(port, BuildCommandFrame(kCmdQueryVersion, kArgQuery), kVersionReplyPauseMs,
                               kVersionPreAckLimit, kTypeVersion, take);
    return out;
}

SettingsQueryResult QuerySettings(CPorts& port)
{
    SettingsQueryResult out;
    const auto take = [&](const std::optional<std::vector<uint8_t>>& payload) {
        // Seven flags or it is not a settings reply: reading flags that are
        // not there would fill the page with whatever the store held.
        if (!payload || payload->size() < 7)
            return false;
        const std::vector<uint8_t>& f = *payload;
        out.settings.dallasEnabled = f[0] != 0;
        out.settings.prefixDefault = f[1] != 0;
        out.settings.suffixDefault = f[2] != 0;
        out.settings.removalEnabled = f[3] != 0;
        out.settings.removalDefault = f[4] != 0;
        out.settings.checksum = f[5] != 0;
        out.settings.asciiMode = f[6] != 0;
        return true;
    };
    out.result = RunQueryTries(port, BuildCommandFrame(kCmdQuerySettings, kArgQuery), kReplyPauseMs,
                               kSettingsPreAckLimit, kTypeSettings, take);
    return out;
}

std::optional<std::vector<uint8_t>> QueryCode(CPorts& port, CodeKind kind)
{
    const CodeQuery q = CodeQueryOf(kind);
    if (OpenReaderPort(port) != 0)
        return std::nullopt;
    WriteFrame(port, BuildCommandFrame(q.command, kArgQuery));
    duvid::Pause(kReplyPauseMs);
    return ReadCodeReply(port, q.type);
}

int SendSettingCommand(CPorts& port, uint8_t command, uint8_t argument,
                       std::span<const uint8_t> code)
{
    const std::vector<uint8_t> frame = BuildCommandFrame(command, argument, code);
    for (int write = 0; write < kCommandWrites; ++write) {
        WriteFrame(port, frame);
        if (WaitForAck(port) == 0)
            return 0;
    }
    return -1;
}

std::optional<CodeArgument> MakeCodeArgument(bool userDefined, std::string_view text)
{
    CodeArgument arg;
    if (!userDefined)
        return arg;  // 0xFF, the reader's default
    arg.code = ParseCodeText(text);
    if (arg.code.size() > kMaxCodeBytes)
        return std::nullopt;
    arg.argument = arg.code.empty() ? kArgEmptyCode : static_cast<uint8_t>(arg.code.size());
    return arg;
}

} // namespace duvid::dallas
