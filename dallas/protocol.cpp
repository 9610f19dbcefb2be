#include "dallas/protocol.h"

#include "common/pause.h"
#include "dallas/codetext.h"
#include "serial/MyQueue.h"
#include "serial/Ports.h"

namespace duvid::dallas {


using controller::ACK;
using controller::DLE;
using controller::STX;

std::optional<std::vector<uint8_t>> ReadCodeReply(MyQueue& rx, uint8_t expectedType)
{
    bool ackSeen = false;
    bool dlePending = false;
    bool inData = false;
    bool typeSeen = false;
    bool lengthSeen = false;
    size_t length = 0;
    uint8_t sum = 0;
    int noise = 0;
    bool checksumTaken = false;
    uint8_t last = 0;
    std::vector<uint8_t> code;

    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        last = b;
        // Once the length is known and that many code bytes are in, the
        // next byte is the checksum. For L = 0 that is the byte right after
        // the length, so an empty code reads back as empty.
        if (lengthSeen && code.size() == length) {
            checksumTaken = true;
            break;
        }
        if (!ackSeen) {
            if (b == ACK)
                ackSeen = true;
            else
                ++noise;
        } else if (dlePending) {
            // Anything but STX is ignored and the DLE stays pending.
            if (b == STX) {
                inData = true;
                dlePending = false;
            }
        } else if (!inData) {
            if (b == DLE)
                dlePending = true;
            else
                ++noise;
        } else if (!typeSeen) {
            if (b != expectedType)
                return std::nullopt;
            typeSeen = true;
        } else if (!lengthSeen) {
            length = b;
            lengthSeen = true;
            code.reserve(length);
        } else {
            sum = static_cast<uint8_t>(sum + b);
            code.push_back(b);
        }
        if (noise > kCodeReplyNoiseLimit)
            return std::nullopt;
    }
    // A reply cut short before its checksum byte is refused even when the
    // last byte taken happens to equal the running sum.
    if (!checksumTaken || last != sum)
        return std::nullopt;
    return code;
}

namespace {

using controller::BuildCommandFrame;
using controller::kArgQuery;
using controller::OpenControllerPort;
using controller::QueryResult;

struct CodeQuery {
    uint8_t command;
    uint8_t type;
};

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

std::optional<std::vector<uint8_t>> ReadCodeReply(CPorts& port, uint8_t expectedType)
{
    if (!port.m_bConnected)
        return std::nullopt;
    return ReadCodeReply(port.m_RxQueue, expectedType);
}

controller::VersionQueryResult QueryVersion(CPorts& port)
{
    return controller::QueryVersion(port, kVersionPreAckLimit);
}

std::optional<SettingsFlags> SettingsFromPayload(std::span<const uint8_t> payload)
{
    if (payload.size() < 7)
        return std::nullopt;
    SettingsFlags s;
    s.dallasEnabled = payload[0] != 0;
    s.prefixDefault = payload[1] != 0;
    s.suffixDefault = payload[2] != 0;
    s.removalEnabled = payload[3] != 0;
    s.removalDefault = payload[4] != 0;
    s.checksum = payload[5] != 0;
    s.asciiMode = payload[6] != 0;
    return s;
}

SettingsQueryResult QuerySettings(CPorts& port)
{
    SettingsQueryResult out;
    controller::QueryForm form;
    form.frame = BuildCommandFrame(kCmdQuerySettings, kArgQuery);
    form.replyPauseMs = controller::kReplyPauseMs;
    form.preAckLimit = kSettingsPreAckLimit;
    form.replyType = kTypeSettings;
    form.closeEachTry = false;  // opened on the first try, left open for the code queries
    out.result = controller::RunQuery(port, form, [&](std::span<const uint8_t> payload) {
        // A payload too short for the seven flags fails its try like a bad
        // frame.
        const auto settings = SettingsFromPayload(payload);
        if (settings)
            out.settings = *settings;
        return settings.has_value();
    });
    return out;
}

std::optional<std::vector<uint8_t>> QueryCode(CPorts& port, CodeKind kind)
{
    const CodeQuery q = CodeQueryOf(kind);
    if (OpenControllerPort(port) != 0)
        return std::nullopt;
    controller::WriteFrame(port, BuildCommandFrame(q.command, kArgQuery));
    duvid::Pause(controller::kReplyPauseMs);
    return ReadCodeReply(port, q.type);
}

int SendSettingCommand(controller::CommandSender& sender, uint8_t command, uint8_t argument,
                       std::span<const uint8_t> code)
{
    return sender.Send(BuildCommandFrame(command, argument, code), controller::kCommandWrites);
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
