#include "dallas/exchange.h"

#include "common/pause.h"
#include "dallas/codetext.h"
#include "serial/Ports.h"

namespace duvid::dallas {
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
    // RemovalCode leaves the switch to end here, so every path returns a value without a default
    // label.
    return {kCmdQueryRemovalCode, kTypeRemovalCode};
}

} // namespace

std::optional<std::vector<uint8_t>> ReadCodeReply(CPorts& port, uint8_t expectedType)
{
    // With the port closed, bytes still queued from an earlier exchange are not parsed as a reply.
    if (!port.m_bConnected)
        return std::nullopt;
    return ReadCodeReply(port.m_RxQueue, expectedType);
}

controller::VersionQueryResult QueryVersion(CPorts& port)
{
    return controller::QueryVersion(port, kVersionPreAckLimit);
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
    out.result = controller::RunQuery(port, form, [&](std::span<const uint8_t> f) {
        // Seven flags or it is not a settings reply: reading flags that are
        // not there would fill the page with whatever the store held.
        if (f.size() < 7)
            return false;
        out.settings.dallasEnabled = f[0] != 0;
        out.settings.prefixDefault = f[1] != 0;
        out.settings.suffixDefault = f[2] != 0;
        out.settings.removalEnabled = f[3] != 0;
        out.settings.removalDefault = f[4] != 0;
        out.settings.checksum = f[5] != 0;
        out.settings.asciiMode = f[6] != 0;
        return true;
    });
    return out;
}

std::optional<std::vector<uint8_t>> QueryCode(CPorts& port, CodeKind kind)
{
    const CodeQuery q = CodeQueryOf(kind);
    if (OpenControllerPort(port) != 0)
        return std::nullopt;
    controller::WriteFrame(port, BuildCommandFrame(q.command, kArgQuery));
    // The parser takes only what is already queued and never waits, so without this pause a reply
    // still arriving would be refused as cut short.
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
    // The limit counts parsed bytes, not typed characters: ten \xHH escapes take 40 characters and
    // still pass. It also keeps the cast below from losing bits.
    if (arg.code.size() > kMaxCodeBytes)
        return std::nullopt;
    // The text \x41B parses to 41 42 and gives argument 2; blank text gives 0xEE, so a length of 0
    // is never sent.
    arg.argument = arg.code.empty() ? kArgEmptyCode : static_cast<uint8_t>(arg.code.size());
    return arg;
}

} // namespace duvid::dallas
