#include "dallas/sequences.h"

#include <optional>
#include <span>
#include <vector>

#include "common/pause.h"
#include "common/utf8.h"
#include "dallas/codetext.h"
#include "dallas/exchange.h"
#include "serial/Ports.h"

namespace duvid::dallas {
namespace {

using controller::QueryResult;

// Between the version query and the settings query.
constexpr uint32_t kAfterVersionPauseMs = 500;

// The progress bar of SET: one step per command, the end at 8.
constexpr int kProgressSteps = 8;

struct CodeRead {
    int mode;
    CodeKind kind;
    std::string& text;
    const char* failure;
};

} // namespace

ReadOutcome ReadDallas(CPorts& port, DallasConfig& values, IDallasView& view)
{
    const controller::VersionQueryResult version = QueryVersion(port);
    if (version.result == QueryResult::PortFailed) {
        view.ShowUnknownVersion();
        return ReadOutcome::UnknownVersion;
    }
    if (version.result == QueryResult::NoReply) {
        view.Message("Communication ERROR!\nPlease check your device.");
        view.ShowUnknownVersion();
        return ReadOutcome::UnknownVersion;
    }
    // The version text is shown byte for byte, as the code fields are: a
    // byte above 0x7F is no UTF-8 on its own and would empty the text.
    const std::string shownVersion = duvid::utf8::FromLatin1(version.text);
    view.FirmwareVersion(shownVersion, version.number);
    values.asciiSupported = false;
    if (version.number < kMinimumVersion) {
        view.Message("Firmware Version ERROR(" + shownVersion +
                     " ).\nThis utility need the firmware version STD 2.00 or higher.\n"
                     "Please update your device firmware.");
        // Takes effect once the sequence has run to its end.
        view.RequestCancel();
    } else {
        values.asciiSupported = version.number >= kAsciiModeVersion;
        view.SetVersionLabel("Dallas Version : " + shownVersion);
    }

    duvid::Pause(kAfterVersionPauseMs);

    const SettingsQueryResult settings = QuerySettings(port);
    if (settings.result == QueryResult::NoReply) {
        // The query leaves the port open; closed here, so that leaving the
        // page later does not take it for a running test read.
        port.Close();
        view.ShowUnknownVersion();
        return ReadOutcome::NoSettings;
    }
    if (settings.result == QueryResult::Passed) {
        const DallasSettings& s = settings.settings;
        values.enableDallas = s.dallasEnabled;
        values.prefixMode = s.prefixDefault ? 0 : 1;
        values.suffixMode = s.suffixDefault ? 0 : 1;
        values.removalEnable = s.removalEnabled;
        values.removalMode = s.removalDefault ? 0 : 1;
        values.addChecksum = s.checksum;
        values.asciiMode = s.asciiMode && values.asciiSupported;
        view.ShowValues(values);
    }

    const CodeRead codes[] = {
        {values.prefixMode, CodeKind::Prefix, values.prefixText,
         "Communication Error occur during request the dallas prefix"},
        {values.suffixMode, CodeKind::Suffix, values.suffixText,
         "Communication Error occur during request the dallas suffix"},
        // Queried whether or not the removal code is on.
        {values.removalMode, CodeKind::RemovalCode, values.removalText,
         "Communication Error occur during request the dallas removal code"},
    };
    for (const CodeRead& c : codes) {
        if (c.mode != 1)
            continue;
        if (const auto code = QueryCode(port, c.kind))
            c.text = duvid::utf8::FromLatin1(FormatCodeText(*code));
        else
            view.Message(c.failure);
    }

    port.Close();
    view.ShowValues(values);
    view.EnableControls(values);
    return ReadOutcome::Ready;
}

namespace {

// The seven setting commands of SET on the open port, the progress bar
// moved before each. Gives the message of the failure, or nothing when
// every command was acknowledged.
std::optional<std::string> SendSettings(CPorts& port, const DallasConfig& v, IDallasView& view)
{
    const std::string noAck = "Error communication";
    controller::CommandSender sender(port);
    auto onOff = [](bool on) { return on ? kArgOn : kArgOff; };
    // One command at its position; false when its fourth write went
    // unanswered too.
    auto send = [&](int position, uint8_t command, uint8_t argument, std::span<const uint8_t> code = {}) {
        view.SetProgressPos(position);
        return SendSettingCommand(sender, command, argument, code) == 0;
    };
    // A code-setting command; nothing when acknowledged, else the failure's
    // message. A code that does not fit the reader stops SET before its
    // frame goes out.
    struct Code {
        int position;
        uint8_t command;
        int mode;
        const std::string& text;
        const char* name;  // as the messages name it
    };
    auto sendCode = [&](const Code& c) -> std::optional<std::string> {
        view.SetProgressPos(c.position);
        std::optional<std::string> codeText;
        if (c.mode == 1) {
            // A character above U+00FF stands for no single byte: the
            // reader would get bytes the field does not show.
            codeText = duvid::utf8::ToLatin1(c.text);
            if (!codeText)
                return std::string("The ") + c.name + " has a character out of range.(MAX \\xFF)";
        }
        const auto arg = MakeCodeArgument(c.mode == 1, codeText ? *codeText : std::string());
        if (!arg)
            return std::string("The ") + c.name + " length is out of range.(MAX 10 byte)";
        if (!send(c.position, c.command, arg->argument, arg->code))
            return noAck;
        return std::nullopt;
    };

    if (!send(1, kCmdDallasEnable, onOff(v.enableDallas)))
        return noAck;
    if (auto f = sendCode({2, kCmdSetPrefix, v.prefixMode, v.prefixText, "Prefix"}))
        return f;
    if (auto f = sendCode({3, kCmdSetSuffix, v.suffixMode, v.suffixText, "Suffix"}))
        return f;
    if (!send(4, kCmdRemovalEnable, onOff(v.removalEnable)))
        return noAck;
    if (auto f = sendCode({5, kCmdSetRemovalCode, v.removalMode, v.removalText, "Removal code"}))
        return f;
    if (!send(6, kCmdChecksumEnable, onOff(v.addChecksum)))
        return noAck;
    // Firmware without ASCII mode does not know the command: the bar moves
    // on without it.
    view.SetProgressPos(7);
    if (v.asciiSupported && !send(7, kCmdAsciiMode, v.asciiMode ? kArgOn : kArgAsciiOff))
        return noAck;
    return std::nullopt;
}

} // namespace

SetOutcome WriteDallas(CPorts& port, const DallasConfig& values, IDallasView& view)
{
    view.SetProgressRange(0, kProgressSteps);
    if (controller::OpenControllerPort(port) != 0)
        return SetOutcome::PortFailed;

    if (const auto failure = SendSettings(port, values, view)) {
        // Shown while the bar still stands where the sequence stopped.
        view.Message(*failure);
        view.SetProgressPos(0);
        port.Close();
        return SetOutcome::Failed;
    }
    view.SetProgressPos(kProgressSteps);
    view.Message("Setup complete!");
    view.SetProgressPos(0);
    port.Close();
    view.ShowValues(values);
    return SetOutcome::Completed;
}

} // namespace duvid::dallas
