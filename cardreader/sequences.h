#pragma once
// The card reader's sequences, apart from any window: finding the reader on
// USB, reading its settings over the link that was chosen (USB, else the
// controller on the serial port), and writing them back with SET or SET
// DEFAULT. They work on a plain settings record and report everything there
// is to show through ICardReaderView, in the order and at the moment it is
// to be shown: the card reader page implements the view with its controls
// and message boxes. Each returns a record of what happened, in types: the
// command line and the tests read those, never the view's texts.
//
// Texts given to the view, and the text fields of the records given to and
// taken from it, are UTF-8 with one character per reader byte: bytes
// 0x80..0xFF are the characters U+0080..U+00FF, so that an error report
// code read from the reader goes back into it unchanged. (The protocol's
// own record, cardreader/protocol.h, holds the bytes themselves, and so do
// the settings in the result records.)
#include <optional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "hid/hid.h"

class CPorts;

namespace duvid::cardreader {

// The controls of the page whose enabling follows the settings, by the
// role they play.
enum class Item {
    Track1, Track2, Track3,                         // tracks passed on
    StartSentinel1, StartSentinel2, StartSentinel3,  // sentinel fields
    EndSentinel1, EndSentinel2, EndSentinel3,
    Cr1, Cr2, Cr3,                                  // carriage return after a track
    ErrorCode,                                      // the error report code field
    TestWindow,
};

struct ItemState {
    Item item;
    bool enabled;
    bool operator==(const ItemState&) const = default;
};
using Enabling = std::vector<ItemState>;

// The pair's tracks: with 1/2 track 3 is off, with 2/3 track 1 is off.
Enabling PairEnabling(int trackPair);
// The three fields of the start (end) sentinels, on or off together.
Enabling StartSentinelEnabling(bool on);
Enabling EndSentinelEnabling(bool on);
Enabling ErrorCodeEnabling(bool on);
// The carriage return boxes: with useCR those of the pair's two tracks,
// else none.
Enabling CarriageReturnEnabling(bool useCR, int trackPair);
// After the settings came over the serial link: the pair's tracks; the
// fields of a switch that is off are disabled (one that is on leaves them
// as they are); the carriage return boxes by the carriage return switch.
Enabling EnablingAfterSerialRead(const Settings& s);
// After the settings came over USB: the same, except that the carriage
// return boxes follow the pair alone, whatever the switch.
Enabling EnablingAfterUsbRead(const Settings& s);

// Which way the reader is reached: its own USB interface, or the
// controller on COM5.
enum class Link { Usb, Serial };

// The link the page chose when it opened, and what it goes through; it
// does not change afterwards.
struct Connection {
    Link link;
    CPorts& port;           // serial link
    hid::HidHandle device;  // USB link
};

// The questions a sequence asks before it goes on.
enum class Question {
    NoTrackSelected,  // SET with no track on: switch the reader's card reading off?
    FactorySettings,  // SET DEFAULT: every setting back to the factory's?
};

// What a sequence asks to be shown. A message or a question is modal: the
// sequence goes on once it has been answered.
class ICardReaderView {
public:
    virtual ~ICardReaderView() = default;
    // A message to be acknowledged with OK.
    virtual void Message(const std::string& text) = 0;
    // A question with the buttons Yes and No; true for Yes. text is what
    // the page shows for it.
    virtual bool Ask(Question question, const std::string& text) = 0;
    virtual void SetVersionLabel(const std::string& text) = 0;
    // Every control of the page disabled, for good.
    virtual void DisableAll() = 0;
    // The serial port could not be opened: the page's SET button goes off.
    virtual void DisableSet() = 0;
    // The buttons SET, SET DEFAULT and "Clear Test Window", off (locked) or
    // on again.
    virtual void LockButtons(bool locked) = 0;
    virtual void Enable(const Enabling& enabling) = 0;
    virtual void Focus(Item item) = 0;
    // The firmware is too old: the page is to end with the cancel result
    // once the reading sequence has run to its end.
    virtual void RequestCancel() = 0;
    // Show these values (the page: its members in its controls).
    virtual void ShowValues(const Settings& values) = 0;
    // The test window's text is emptied (shown with the next values).
    virtual void ClearTestText() = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
};

// The reader in the record's bytes, as shown (one character per byte) and
// back. A text character that stands for no byte leaves a sentinel empty
// (it is not sent) and makes the error report code unsendable: nothing.
Settings ShownSettings(const Settings& reader);
std::optional<Settings> ReaderSettings(const Settings& shown);

enum class FindOutcome {
    Found,       // found and opened
    NotFound,    // no interface of the reader is present
    // Found, but the working open failed: the page goes on silently with
    // every transfer failing.
    OpenFailed,
};

struct FindResult {
    FindOutcome outcome = FindOutcome::NotFound;
    std::string versionText;     // found: "USB 0.110"
    uint16_t versionNumber = 0;  // found: the release number
};

// Searches the reader on USB. Found: the version label shows its USB
// version text, devicePath holds its path and device is opened (a failed
// open stays unreported to the view; every transfer on it then fails).
// Not found: the label keeps its text and device stays invalid.
FindResult FindCardReader(std::string& devicePath, hid::HidHandle& device, ICardReaderView& view);

enum class ReadOutcome {
    Ready,     // the values are read, as far as the reader answered
    NoReader,  // nothing usable answered: every control is disabled
};

// The query or report at which a reading stopped short of the settings.
enum class ReadStep { None, Version, ErrorCode, Settings, UsbReport };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Ready;
    Link link = Link::Usb;
    // Serial: the firmware's text as it came (one character per byte, as
    // the page shows it, without the space the page's layout puts before
    // it) and its number, once the version query answered. USB: empty (the
    // version comes with the search).
    std::string versionText;
    std::optional<int> versionNumber;
    bool firmwareTooOld = false;
    ReadStep failedStep = ReadStep::None;
    // The serial port could not be opened (at failedStep).
    bool portFailed = false;
    // The settings as the reader gave them, in the reader's bytes
    // (protocol.h), when a settings reply or report came.
    std::optional<Settings> settings;
};

// The reading sequence on the chosen link. Serial: the version query (too
// old firmware is reported and the cancel requested, and the reading goes
// on), 100 ms, the error report code query, 100 ms, the settings query.
// USB: the settings report. values holds the initial values and gets what
// was read; it is shown at the end unless every control was disabled.
ReadResult ReadCardReader(const Connection& link, Settings& values, ICardReaderView& view);

enum class SetOutcome {
    Completed,        // written; "Setup complete!" shown, buttons unlocked
    Declined,         // no track on and the user chose not to switch the reader off
    BadErrorCode,     // the error report code has a character no byte stands for
    PortFailed,       // the serial port could not be opened; buttons stay locked
    BracketRefused,   // the USB setup bracket was refused; buttons stay locked
    NotAcknowledged,  // a command went unacknowledged; message, buttons stay locked
};

struct WriteResult {
    SetOutcome outcome = SetOutcome::Completed;
    Link link = Link::Usb;
    // The setting commands the reader acknowledged, in the order sent; on
    // a stop, those before it (nothing after a stop was sent).
    std::vector<Command> acknowledged;
    // The command the write stopped at: the unacknowledged setting
    // command, or the refused setup bracket.
    std::optional<Command> stoppedAt;
    bool portFailed = false;
};

// SET with values taken from the page: asks before switching card reading
// off, locks the buttons, writes the settings with the progress bar at
// 0..34, and reports the outcome. The buttons stay locked after any end
// but Completed.
// only, when given: the setting commands to send, out of those SET sends
// for values (see WriteSettings); the page sends them all.
WriteResult SetCardReader(const Connection& link, const Settings& values, ICardReaderView& view,
                        const std::vector<Command>* only = nullptr);

struct FactoryChoice {
    bool chosen = false;  // Yes was answered
    // Chosen: the factory settings in the reader's bytes (the track pair
    // kept).
    Settings settings;
};

// SET DEFAULT's question. Yes: values become the factory settings (the
// track pair kept) and are shown; the caller then runs SET as if its
// button were pressed. No: values untouched.
FactoryChoice ChooseFactorySettings(Settings& values, ICardReaderView& view);

} // namespace duvid::cardreader
