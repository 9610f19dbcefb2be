#pragma once
// The Dallas reader's two sequences, apart from any window: reading the
// reader (version, settings, codes) and writing it back (SET). They run on
// a serial port of the caller's, work on a plain record of the values, and
// report everything there is to show through IDallasView, in the order and
// at the moment it is to be shown: the Dallas page implements the view with
// its controls and message boxes, a command line with its own output.
//
// Texts given to the view, and the code texts of the record, are UTF-8. A
// code text holds one character per code byte: bytes 0x80..0xFF are the
// characters U+0080..U+00FF, so that a code read from the reader goes back
// into it unchanged.
#include <string>

class CPorts;

namespace duvid::dallas {

// The values of the Dallas page: what the reader holds, as shown and edited.
struct DallasConfig {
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
    // The firmware's version text as the query gave it (" STD 2.02", with
    // its leading space, UTF-8) and its number, once the query passed and
    // before it is checked. The page shows it through the label and the
    // messages alone; a command line reports it as it is.
    virtual void FirmwareVersion(const std::string& text, int number)
    {
        (void)text;
        (void)number;
    }
    // No usable reader: the version label says "Unknown Version" and every
    // control that could be used is disabled, for good.
    virtual void ShowUnknownVersion() = 0;
    // The firmware is too old: the page is to end with the cancel result
    // once the reading sequence has run to its end.
    virtual void RequestCancel() = 0;
    // Show these values (the page: its members in its controls).
    virtual void ShowValues(const DallasConfig& values) = 0;
    // The reading sequence is done: enable the controls from these values.
    virtual void EnableControls(const DallasConfig& values) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
};

enum class ReadOutcome {
    Ready,            // the values are read (as far as the reader answered)
    UnknownVersion,   // no port, or no version reply: nothing was read
    NoSettings,       // the version came, the settings never did
};

// The reading sequence: the version query (too old firmware is reported
// and the cancel requested, and the reading goes on), a 500 ms pause, the
// settings query, the user-defined codes, then the port closed, the values
// shown and the controls enabled. values holds the initial values and gets
// what was read. The port is closed when it returns.
ReadOutcome ReadDallas(CPorts& port, DallasConfig& values, IDallasView& view);

enum class SetOutcome {
    Completed,   // every command acknowledged, "Setup complete!" shown
    PortFailed,  // the port could not be opened: nothing sent, nothing shown
    Failed,      // stopped at a command or a code, with its message
};

// The SET sequence: the progress bar set to 0..8, the port opened, the
// seven setting commands written in order (the last only when the firmware
// has ASCII mode), each acknowledged within 4 writes. A user-defined code
// that does not fit (more than 10 bytes, or a character that is no single
// byte) stops the sequence before its command. The port is closed when it
// returns.
SetOutcome WriteDallas(CPorts& port, const DallasConfig& values, IDallasView& view);

} // namespace duvid::dallas
