#pragma once
// The USB cash drawer controller apart from any window: its search, the
// status read, the supply write and the open with its wait before it, over
// its reports (drawer/protocol.h). The drawer page and the command line
// both run them and read their typed results.
#include <cstdint>
#include <optional>
#include <string>

#include "drawer/protocol.h"
#include "hid/hid.h"

namespace duvid::drawer {

// What the page's version label shows when no controller was found.
inline constexpr const char* kNotFoundVersionText = "Unkonwn";

enum class FindOutcome {
    Found,       // found and opened
    NotFound,    // no interface of the controller is present
    OpenFailed,  // found, but the working open failed: every transfer fails
};

struct FindResult {
    FindOutcome outcome = FindOutcome::NotFound;
    std::string path;            // found: the interface's path
    std::string versionText;     // found: "USB 0.100"
    uint16_t versionNumber = 0;  // found: the release number
};

// Searches the controller and opens the match. devicePath is left as it
// was when nothing was found; device is the opened handle, else invalid.
FindResult FindDrawer(std::string& devicePath, hid::HidHandle& device);
// What the page's version label shows after the search: the version text
// once found (opened or not), kNotFoundVersionText when not.
std::string VersionLabel(const FindResult& found);

struct ReadResult {
    bool read = false;  // false: the read failed, and nothing else is known
    uint8_t status = 0;  // the status byte
    bool open = false;
    bool charging = false;
    uint8_t supplyByte = 0;
    Supply supply = Supply::V24;
    InputReport report{};  // as read
};

// One status read. A failed transfer, a report shorter than 3 bytes or one
// with another report id is a failed read.
ReadResult ReadStatus(hid::HidHandle device);

// How a write of the supply ended: as the output report transfer did.
enum class SupplyOutcome {
    Sent,      // the controller took it
    Refused,   // the controller answered that it did not take it
    NotSent,   // it never left the host
    NoAnswer,  // it went out and no answer came: the supply may have changed
};

// Sets the drawers' supply, at once: it can be chosen while the controller
// charges.
SupplyOutcome SetSupplyVoltage(hid::HidHandle device, Supply supply);

// How the wait before an open ended.
enum class ReadyOutcome {
    Ready,       // a status without the charging bit was read in time
    ReadFailed,  // a status read failed in time: nothing more is known
    GaveUp,      // still charging when the wait's time was up
    TooLate,     // the last read came back after the wait's time was up
                 // without a charging status (it failed, or it read ready
                 // too late to act on)
};

// The wait holds the window thread, reading the status every 5 ms while the
// charging bit is set. Charging after an open lasts a moment; a controller
// that still charges 5 s after the wait began is not going to fire a drawer
// soon, and the window must come back to the user. The bound is the clock's
// (duvid::NowMs), not a count of reads: a controller whose answers are slow
// cannot stretch it, and a read that is still running when the time is up
// is the last one.
inline constexpr uint32_t kReadyPollMs = 5;
inline constexpr uint32_t kReadyWaitMs = 5000;

// Reads the status until it shows no charging, a read fails, or the time is
// up. The charging bit alone counts, whatever the status text.
// readAgain: a failed read says nothing of the charge, so the wait reads
// again within the same bound rather than end there; when the time is up
// it ends GaveUp if the last read showed the charge, TooLate if it failed.
// askedAt: when the open was asked for (duvid::NowMs), where the caller
// waited for something else first (the device's lock): the bound runs from
// there, so that what came before does not push the open later. Unset: now.
ReadyOutcome WaitDrawerReady(hid::HidHandle device, bool readAgain = false, std::optional<uint64_t> askedAt = {});

// How an open of a drawer ended.
enum class OpenOutcome {
    Sent,             // the controller took the open (after a ready status)
    SentUnchecked,    // a status read failed; the open went out all the same
    DroppedCharging,  // still charging when the wait's time was up: nothing sent
    DroppedLate,      // the wait's time was up before a status came back
                      // that allowed the open: nothing sent
    Refused,          // the controller answered that it did not take the open
    NotSent,          // the open never left the host (no link to the controller)
    NoAnswer,         // the open went out and no answer came, or the transfer
                      // failed without telling why: the drawer may have opened
};

// Opens drawer 1 or 2: waits while the controller charges, then sends the
// open. After a failed status read nothing speaks against the open, and it
// goes out as it would without the wait. Once the wait's time is up it is
// dropped: a cash drawer is a lock, and an open that the controller cannot
// act on now, left for it to act on later, could spring the drawer when
// nobody who asked for it is there any more.
OpenOutcome OpenDrawer(hid::HidHandle device, uint8_t drawer, std::optional<uint64_t> askedAt = {});

// The open as the command line makes it, which must not tell "opened" of an
// open that the controller did not act on: only a status that shows no
// charging lets the open go (a failed read is read again, within the
// wait's bound), and the status is read after it until it shows that the
// controller acted, for kActedWaitMs at most.
inline constexpr uint32_t kActedWaitMs = 500;
struct CheckedOpen {
    OpenOutcome outcome = OpenOutcome::NotSent;
    // Sent: the status read after the open, when the read worked. The
    // controller acted when it shows the drawer open or the charge begun.
    std::optional<ReadResult> after;
    bool Acted() const { return after && (after->open || after->charging); }
};
CheckedOpen OpenDrawerChecked(hid::HidHandle device, uint8_t drawer, std::optional<uint64_t> askedAt = {});

} // namespace duvid::drawer
