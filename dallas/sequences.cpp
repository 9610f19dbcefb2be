#include "dallas/sequences.h"

#include <algorithm>

#include <optional>
#include <span>
#include <vector>

#include "common/pause.h"
#include "common/utf8.h"
#include "dallas/codetext.h"
#include "dallas/protocol.h"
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
};

} // namespace

ReadStep CodeQueryStep(CodeKind kind)
{
    switch (kind) {
    case CodeKind::Prefix:
        return ReadStep::PrefixQuery;
    case CodeKind::Suffix:
        return ReadStep::SuffixQuery;
    case CodeKind::RemovalCode:
        return ReadStep::RemovalCodeQuery;
    }
    return ReadStep::None;
}

std::string CodeQueryFailureMessage(CodeKind kind)
{
    switch (kind) {
    case CodeKind::Prefix:
        return "Communication Error occur during request the dallas prefix";
    case CodeKind::Suffix:
        return "Communication Error occur during request the dallas suffix";
    case CodeKind::RemovalCode:
        return "Communication Error occur during request the dallas removal code";
    }
    return {};
}

ReadResult ReadDallas(CPorts& port, Settings& values, IDallasView& view)
{
    ReadResult result;
    // Whichever way it ends, the record carries the values as they stand.
    auto finish = [&](ReadOutcome outcome) {
        result.outcome = outcome;
        result.values = values;
        return result;
    };

    const controller::VersionQueryResult version = QueryVersion(port);
    if (version.result == QueryResult::PortFailed) {
        result.portFailed = true;
        result.failedStep = ReadStep::VersionQuery;
        view.ShowUnknownVersion();
        return finish(ReadOutcome::UnknownVersion);
    }
    if (version.result == QueryResult::NoReply) {
        result.failedStep = ReadStep::VersionQuery;
        view.Message("Communication ERROR!\nPlease check your device.");
        view.ShowUnknownVersion();
        return finish(ReadOutcome::UnknownVersion);
    }
    // The version text is shown byte for byte, as the code fields are: a
    // byte above 0x7F is no UTF-8 on its own and would empty the text.
    const std::string shownVersion = duvid::utf8::FromLatin1(version.text);
    result.versionText = shownVersion;
    result.versionNumber = version.number;
    // The space ahead of the text is there for the page's label and
    // message, not part of the firmware's name.
    result.firmware = shownVersion.starts_with(' ') ? shownVersion.substr(1) : shownVersion;
    values.asciiSupported = false;
    if (version.number < kMinimumVersion) {
        result.firmwareTooOld = true;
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
        result.failedStep = ReadStep::SettingsQuery;
        view.ShowUnknownVersion();
        return finish(ReadOutcome::NoSettings);
    }
    if (settings.result == QueryResult::Passed) {
        const SettingsFlags& s = settings.settings;
        values.enableDallas = s.dallasEnabled;
        values.prefixMode = s.prefixDefault ? 0 : 1;
        values.suffixMode = s.suffixDefault ? 0 : 1;
        values.removalEnable = s.removalEnabled;
        values.removalMode = s.removalDefault ? 0 : 1;
        values.addChecksum = s.checksum;
        values.asciiMode = s.asciiMode && values.asciiSupported;
        result.settingsRead = true;
        view.ShowValues(values);
    }

    const CodeRead codes[] = {
        {values.prefixMode, CodeKind::Prefix, values.prefixText},
        {values.suffixMode, CodeKind::Suffix, values.suffixText},
        // Queried whether or not the removal code is on.
        {values.removalMode, CodeKind::RemovalCode, values.removalText},
    };
    for (const CodeRead& c : codes) {
        if (c.mode != 1)
            continue;
        if (const auto code = QueryCode(port, c.kind)) {
            c.text = duvid::utf8::FromLatin1(FormatCodeText(*code));
            result.codeBytes[static_cast<size_t>(c.kind)] = *code;
        } else {
            if (result.failedStep == ReadStep::None)
                result.failedStep = CodeQueryStep(c.kind);
            view.Message(CodeQueryFailureMessage(c.kind));
        }
    }

    port.Close();
    view.ShowValues(values);
    view.EnableControls(values);
    return finish(ReadOutcome::Ready);
}

uint8_t SetCommandCode(SetCommand command)
{
    switch (command) {
    case SetCommand::DallasEnable:
        return kCmdDallasEnable;
    case SetCommand::Prefix:
        return kCmdSetPrefix;
    case SetCommand::Suffix:
        return kCmdSetSuffix;
    case SetCommand::RemovalEnable:
        return kCmdRemovalEnable;
    case SetCommand::RemovalCode:
        return kCmdSetRemovalCode;
    case SetCommand::Checksum:
        return kCmdChecksumEnable;
    case SetCommand::AsciiMode:
        return kCmdAsciiMode;
    }
    return 0;
}

std::string SetFailureMessage(const WriteResult& result)
{
    if (result.outcome == SetOutcome::NotAcknowledged)
        return "Error communication";
    if (result.outcome != SetOutcome::CodeDoesNotFit || !result.badCode)
        return {};
    // As the messages name the codes.
    const char* name = "";
    switch (*result.badCode) {
    case CodeKind::Prefix:
        name = "Prefix";
        break;
    case CodeKind::Suffix:
        name = "Suffix";
        break;
    case CodeKind::RemovalCode:
        name = "Removal code";
        break;
    }
    if (result.codeFault == CodeFault::NotSingleByte)
        return std::string("The ") + name + " has a character out of range.(MAX \\xFF)";
    return std::string("The ") + name + " length is out of range.(MAX 10 byte)";
}

namespace {

int Position(SetCommand command)
{
    return static_cast<int>(command);
}

// The seven setting commands of SET on the open port, the progress bar
// moved before each. Fills in the record; true when every command was
// acknowledged.
bool SendSettings(CPorts& port, const Settings& v, IDallasView& view, WriteResult& result,
                  const std::vector<SetCommand>* only)
{
    controller::CommandSender sender(port);
    // A command not chosen is passed over where it stands.
    auto chosen = [only](SetCommand command) {
        return !only || std::find(only->begin(), only->end(), command) != only->end();
    };
    auto onOff = [](bool on) { return on ? kArgOn : kArgOff; };
    // One command at its position; false when its fourth write went
    // unanswered too.
    auto send = [&](SetCommand command, uint8_t argument, std::span<const uint8_t> code = {}) {
        view.SetProgressPos(Position(command));
        if (!chosen(command))
            return true;
        if (SendSettingCommand(sender, SetCommandCode(command), argument, code) != 0) {
            result.outcome = SetOutcome::NotAcknowledged;
            result.stoppedAt = command;
            return false;
        }
        result.acknowledged.push_back(command);
        return true;
    };
    // A code-setting command. A code that does not fit the reader stops SET
    // before its frame goes out.
    auto sendCode = [&](SetCommand command, CodeKind kind, int mode, const std::string& text) {
        view.SetProgressPos(Position(command));
        if (!chosen(command))
            return true;
        auto refuse = [&](CodeFault fault) {
            result.outcome = SetOutcome::CodeDoesNotFit;
            result.stoppedAt = command;
            result.badCode = kind;
            result.codeFault = fault;
            return false;
        };
        std::optional<std::string> codeText;
        if (mode == 1) {
            // A character above U+00FF stands for no single byte: the
            // reader would get bytes the field does not show.
            codeText = duvid::utf8::ToLatin1(text);
            if (!codeText)
                return refuse(CodeFault::NotSingleByte);
        }
        const auto arg = MakeCodeArgument(mode == 1, codeText ? *codeText : std::string());
        if (!arg)
            return refuse(CodeFault::TooLong);
        return send(command, arg->argument, arg->code);
    };

    if (!send(SetCommand::DallasEnable, onOff(v.enableDallas)))
        return false;
    if (!sendCode(SetCommand::Prefix, CodeKind::Prefix, v.prefixMode, v.prefixText))
        return false;
    if (!sendCode(SetCommand::Suffix, CodeKind::Suffix, v.suffixMode, v.suffixText))
        return false;
    if (!send(SetCommand::RemovalEnable, onOff(v.removalEnable)))
        return false;
    if (!sendCode(SetCommand::RemovalCode, CodeKind::RemovalCode, v.removalMode, v.removalText))
        return false;
    if (!send(SetCommand::Checksum, onOff(v.addChecksum)))
        return false;
    // Firmware without ASCII mode does not know the command: the bar moves
    // on without it.
    view.SetProgressPos(Position(SetCommand::AsciiMode));
    if (v.asciiSupported && !send(SetCommand::AsciiMode, v.asciiMode ? kArgOn : kArgAsciiOff))
        return false;
    return true;
}

WriteResult WriteChosen(CPorts& port, const Settings& values, IDallasView& view,
                              const std::vector<SetCommand>* only)
{
    WriteResult result;
    view.SetProgressRange(0, kProgressSteps);
    if (controller::OpenControllerPort(port) != 0) {
        result.outcome = SetOutcome::PortFailed;
        return result;
    }

    if (!SendSettings(port, values, view, result, only)) {
        // Shown while the bar still stands where the sequence stopped.
        view.Message(SetFailureMessage(result));
        view.SetProgressPos(0);
        port.Close();
        return result;
    }
    result.outcome = SetOutcome::Completed;
    view.SetProgressPos(kProgressSteps);
    view.Message("Setup complete!");
    view.SetProgressPos(0);
    port.Close();
    view.ShowValues(values);
    return result;
}

} // namespace

WriteResult WriteDallas(CPorts& port, const Settings& values, IDallasView& view)
{
    return WriteChosen(port, values, view, nullptr);
}

WriteResult WriteDallasCommands(CPorts& port, const Settings& values, const std::vector<SetCommand>& commands,
                                      IDallasView& view)
{
    return WriteChosen(port, values, view, &commands);
}

} // namespace duvid::dallas
