#pragma once
// The Dallas reader's two sequences, apart from any window: reading the
// reader (version, settings, codes) and writing it back (SET). They run on
// a serial port of the caller's, work on a plain record of the values, and
// report everything there is to show through IDallasView, in the order and
// at the moment it is to be shown: the Dallas page implements the view with
// its controls and message boxes. Each also gives back a result record that
// says in types what happened; a caller other than the page (the command
// line) goes by the record alone and never by the texts shown.
//
// Texts given to the view, and the code texts of the record, are UTF-8. A
// code text holds one character per code byte: bytes 0x80..0xFF are the
// characters U+0080..U+00FF, so that a code read from the reader goes back
// into it unchanged.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dallas/protocol.h"

class CPorts;

namespace duvid::dallas {

// The values of the Dallas page: what the reader holds, as shown and edited.
struct Settings {
    bool enableDallas = true;
    int prefixMode = 0;  // 0 the reader's default, 1 user-defined
    int suffixMode = 0;
    bool removalEnable = true;
    int removalMode = 0;
    std::string prefixText;  // code texts (see above)
    std::string suffixText;
    std::string removalText;
    bool addChecksum = true;
    bool asciiSupported = false;  // the firmware has ASCII mode
    bool asciiMode = false;
};

// What a sequence asks to be shown. Each call is made at the moment the
// page has to show it; a message is modal (the sequence goes on when it has
// been acknowledged).
class IDallasView {
public:
    virtual ~IDallasView() = default;
    // A message to be acknowledged with OK.
    virtual void Message(const std::string& text) = 0;
    virtual void SetVersionLabel(const std::string& text) = 0;
    // No usable reader: the version label says "Unknown Version" and every
    // control that could be used is disabled, for good.
    virtual void ShowUnknownVersion() = 0;
    // The firmware is too old: the page is to end with the cancel result
    // once the reading sequence has run to its end.
    virtual void RequestCancel() = 0;
    // Show these values (the page: its members in its controls).
    virtual void ShowValues(const Settings& values) = 0;
    // The reading sequence is done: enable the controls from these values.
    virtual void EnableControls(const Settings& values) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
};

enum class ReadOutcome {
    Ready,            // the values are read (as far as the reader answered)
    UnknownVersion,   // no port, or no version reply: nothing was read
    NoSettings,       // the version came, the settings never did
};

// The steps of the reading sequence that can fail.
enum class ReadStep {
    None,
    VersionQuery,
    SettingsQuery,
    PrefixQuery,       // the user-defined codes' queries
    SuffixQuery,
    RemovalCodeQuery,
};

// The query step of a user-defined code.
ReadStep CodeQueryStep(CodeKind kind);

// What the reading sequence did. Ready says that the sequence ran to its
// end: the firmware may still be too old, a settings query may have failed
// to open the port (settingsRead stays false), a code query may have failed
// (failedStep).
struct ReadResult {
    ReadOutcome outcome = ReadOutcome::UnknownVersion;
    // The port could not be opened for the version query: nothing was
    // sent, and the port's LastOpenFailure says why.
    bool portFailed = false;
    // The firmware's version text as the query gave it (" STD 2.02", with
    // its leading space, UTF-8, one character a byte) and its number; empty
    // and 0 without a version reply.
    std::string versionText;
    int versionNumber = 0;
    // The version as the program names it: the text without the leading
    // space the reply carries for the page's label ("STD 2.02").
    std::string firmware;
    // Older than STD 2.00: reported, and the page ends with cancel once the
    // sequence has run to its end.
    bool firmwareTooOld = false;
    // The settings reply came and its flags are in values.
    bool settingsRead = false;
    // The step that ended the reading (the version or the settings query),
    // or else the first user-defined code query that failed; the reading
    // goes on past a failed code query, and its code keeps the text it had.
    ReadStep failedStep = ReadStep::None;
    // The values as they stand at the end: the initial ones, with what was
    // read over them.
    Settings values;
    // Every byte that each user-defined code's query gave, by CodeKind
    // (prefix, suffix, removal code): the page's field ends at a 0x00, the
    // reader's code does not. Empty for a code not read.
    std::array<std::optional<std::vector<uint8_t>>, 3> codeBytes;
};

// The message shown when a user-defined code's query fails.
std::string CodeQueryFailureMessage(CodeKind kind);

// The reading sequence: the version query (too old firmware is reported
// and the cancel requested, and the reading goes on), a 500 ms pause, the
// settings query, the user-defined codes, then the port closed, the values
// shown and the controls enabled. values holds the initial values and gets
// what was read. The port is closed when it returns.
ReadResult ReadDallas(CPorts& port, Settings& values, IDallasView& view);

enum class SetOutcome {
    Completed,        // every command acknowledged, "Setup complete!" shown
    PortFailed,       // the port could not be opened: nothing sent, nothing shown
    NotAcknowledged,  // a command's fourth write went unanswered too
    CodeDoesNotFit,   // a user-defined code the reader cannot take: not sent
};

// The setting commands of SET, in the order they go out; each moves the
// progress bar to its position (1..7).
enum class SetCommand {
    DallasEnable = 1,
    Prefix,
    Suffix,
    RemovalEnable,
    RemovalCode,
    Checksum,
    AsciiMode,
};

// Its command code (kCmdDallasEnable ... kCmdAsciiMode).
uint8_t SetCommandCode(SetCommand command);

// Why a user-defined code does not fit the reader.
enum class CodeFault {
    None,
    TooLong,        // more than 10 bytes once its escapes are read
    NotSingleByte,  // a character above U+00FF, which stands for no byte
};

struct WriteResult {
    SetOutcome outcome = SetOutcome::PortFailed;
    // The command SET stopped at: unanswered (NotAcknowledged), or whose
    // code did not fit (CodeDoesNotFit). Its frame is not acknowledged.
    std::optional<SetCommand> stoppedAt;
    // With CodeDoesNotFit: which code, and why.
    std::optional<CodeKind> badCode;
    CodeFault codeFault = CodeFault::None;
    // The commands the reader acknowledged, in order: the settings that
    // reached it before SET ended. ASCII mode is absent on firmware without
    // it, where the command is not sent.
    std::vector<SetCommand> acknowledged;
};

// The message shown when SET stops (NotAcknowledged, CodeDoesNotFit);
// empty for the other outcomes.
std::string SetFailureMessage(const WriteResult& result);

// The SET sequence: the progress bar set to 0..8, the port opened, the
// seven setting commands written in order (the last only when the firmware
// has ASCII mode), each acknowledged within 4 writes. A user-defined code
// that does not fit (more than 10 bytes, or a character that is no single
// byte) stops the sequence before its command. The port is closed when it
// returns.
WriteResult WriteDallas(CPorts& port, const Settings& values, IDallasView& view);

// SET with only the chosen setting commands sent, in SET's order, with its
// checks, messages and progress (the bar still passes every position). The
// command line leaves out what the reader already holds; the page always
// sends every command.
WriteResult WriteDallasCommands(CPorts& port, const Settings& values, const std::vector<SetCommand>& commands,
                                      IDallasView& view);

} // namespace duvid::dallas
