/*
 * Turns one text line into a change to, or a printout of, the simulated drawer or card reader. The
 * line is split at white space, and its first words choose the path: help, the card reader's
 * commands, the drawer's commands, or nullopt for a line that is none of these. Once a line is
 * known to be a device's, a bad argument gives a failed outcome and not nullopt, so no other
 * command set sees it. Device state is read and changed with the devices' mutex held.
 */
#include "sim/usb_commands.h"

#include <sstream>
#include <vector>

namespace duvid::sim {
namespace {

CommandOutcome Failure(const std::string& text)
{
    CommandOutcome o;
    o.output = "error: " + text + " (try: help)\n";
    o.ok = false;
    return o;
}

// Writes on only for the two accepted words; a failed parse leaves the caller's value as it was.
bool ParseOnOff(const std::string& word, bool& on)
{
    if (word == "on" || word == "off") {
        on = word == "on";
        return true;
    }
    return false;
}

// Takes the whole word as an unsigned number no larger than max. value may be written even when
// the result is false, so use it only after true.
bool ParseNumber(const std::string& word, int base, unsigned long max, unsigned long& value)
{
    // Eight characters give at most 99999999 in decimal or FFFFFFFF in hex, which fits even a
    // 32-bit unsigned long.
    if (word.empty() || word.size() > 8)
        return false;
    size_t used = 0;
    try {
        value = std::stoul(word, &used, base);
    } catch (...) {
        return false;
    }
    // stoul stops at the first character that is no digit: 12x gives 12 with used at 2, and fails
    // because the word has 3 characters. It also accepts a sign and would wrap -1 to a huge value,
    // hence the test of the first character.
    return used == word.size() && value <= max && word[0] != '-' && word[0] != '+';
}

// Needs at least one word in w; line serves only for error texts. It takes the devices' lock
// itself, so the caller must not hold it.
CommandOutcome RunCardReaderCommand(UsbDevices& devices, const std::vector<std::string>& w, const std::string& line)
{
    std::lock_guard<std::mutex> lock(devices.Mutex());
    UsbCardReader& r = devices.CardReader();
    CommandOutcome o;
    unsigned long n = 0;
    if (w[0] == "fault") {
        bool on = false;
        // Each card reader fault has exactly three words; this test makes the reads of w[2] below
        // valid.
        if (w.size() != 3)
            return Failure("unknown command: " + line);
        if (w[1] == "usbcard-setup") {
            if (w[2] != "start" && w[2] != "end" && w[2] != "both" && w[2] != "off")
                return Failure("usbcard-setup wants start, end, both or off");
            // Both flags are set from the one word, so a command replaces the earlier setting:
            // start after both leaves only the start refused, and off clears the two.
            r.faults.refuseSetupStart = w[2] == "start" || w[2] == "both";
            r.faults.refuseSetupEnd = w[2] == "end" || w[2] == "both";
        } else if (w[1] == "usbcard-read" && ParseOnOff(w[2], on)) {
            r.faults.refuseRead = on;
        } else if (w[1] == "usbcard-report-id" && ParseOnOff(w[2], on)) {
            r.faults.wrongReportId = on;
        } else if (w[1] == "usbcard-late") {
            if (!ParseNumber(w[2], 10, UsbCardReader::kMaxLateMs, n))
                return Failure("usbcard-late wants milliseconds, 0..600000");
            r.faults.lateMs = static_cast<uint32_t>(n);
        } else if (w[1] == "usbcard-noack") {
            // -1 means that no code is refused, as it lies outside the parsed range 0..255. The
            // word 1F stores 31; 003 is turned down for its length.
            if (w[2] == "off")
                r.faults.refuseCode = -1;
            else if (w[2].size() <= 2 && ParseNumber(w[2], 16, 0xFF, n))
                r.faults.refuseCode = static_cast<int>(n);
            else
                return Failure("usbcard-noack wants a command code in hex, or off");
        } else {
            return Failure("unknown command: " + line);
        }
        return o;
    }
    const std::string verb = w.size() > 1 ? w[1] : "";
    if (verb == "show" && w.size() == 2) {
        for (const std::string& l : r.Describe())
            o.output += l + "\n";
    } else if (verb == "release" && w.size() == 3) {
        if (!ParseNumber(w[2], 16, 0xFFFF, n))
            return Failure("usbcard release wants up to 4 hexadecimal digits");
        // The digits are read as hex, so 0110 stores 272. The limit of 0xFFFF keeps the cast from
        // cutting bits off.
        r.release = static_cast<uint16_t>(n);
    } else if ((verb == "plug" || verb == "unplug") && w.size() == 2) {
        r.present = verb == "plug";
    } else {
        return Failure("unknown command: " + line);
    }
    return o;
}

} // namespace

// The ranges are plain text here and in the failure messages, not built from the kMax constants,
// so a changed limit needs its texts changed too.
const char* UsbCommandHelp()
{
    return "USB device commands (with --hid or --usbip):\n"
           "  drawer show             print the drawer controller's state\n"
           "  drawer close 1|2|all    a drawer is pushed shut\n"
           "  drawer open 1|2         a drawer is opened by hand (no charging)\n"
           "  drawer charging MS      charging lasts MS ms after an open (0..600000)\n"
           "  drawer charge-end       the charge running now ends at once\n"
           "  drawer supply 12|24     the supply voltage setting\n"
           "  drawer release HEX      the release number behind the version (e.g. 0105)\n"
           "  fault drawer-input on|off|N\n"
           "                          refuse every status read (input report), or the next N\n"
           "  fault drawer-open-ignored on|off\n"
           "                          take open commands and do nothing\n"
           "  fault drawer-output on|off\n"
           "                          refuse every command (output report)\n"
           "  fault drawer-charging-forever on|off\n"
           "                          charging never ends\n"
           "  fault drawer-late-status MS\n"
           "                          each status read is answered MS ms late\n"
           "  fault drawer-late-command MS\n"
           "                          each command is carried out at once and\n"
           "                          answered MS ms late (0..600000; 0 on time)\n"
           "  usbcard show            print the USB card reader's state and settings\n"
           "                          (show prints them too)\n"
           "  usbcard release HEX     its release number behind the version (e.g. 0110)\n"
           "  usbcard plug|unplug     plug the card reader in or pull it out\n"
           "  fault usbcard-setup start|end|both|off\n"
           "                          refuse the setup start (SI), end (SO) or both\n"
           "  fault usbcard-read on|off\n"
           "                          refuse every settings report read\n"
           "  fault usbcard-report-id on|off\n"
           "                          the settings report comes with byte 0 = 02\n"
           "  fault usbcard-noack CODE|off\n"
           "                          refuse command CODE's reports (hex, e.g. 03)\n"
           "  fault usbcard-late MS   each feature report is carried out at once and\n"
           "                          answered MS ms late (0..600000; 0 on time)\n";
}

std::optional<CommandOutcome> RunUsbCommand(UsbDevices& devices, const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    // An empty or blank line has no words; leaving here makes w[0] valid below.
    if (w.empty())
        return std::nullopt;

    if (w[0] == "help" && w.size() == 1) {
        CommandOutcome o;
        o.output = std::string(TextCommandHelp()) + UsbCommandHelp();
        return o;
    }
    // rfind from position 0 can match only at the start, so it tests the prefix. This return has
    // to stay above the lock below, because the called function locks the same mutex.
    if (w[0] == "usbcard" || (w[0] == "fault" && w.size() >= 2 && w[1].rfind("usbcard-", 0) == 0))
        return RunCardReaderCommand(devices, w, line);
    const bool isFault = w[0] == "fault" && w.size() >= 2 && w[1].rfind("drawer-", 0) == 0;
    if (w[0] != "drawer" && !isFault)
        return std::nullopt;

    std::lock_guard<std::mutex> lock(devices.Mutex());
    UsbDrawer& d = devices.Drawer();
    CommandOutcome o;
    // These two take a number, so they are handled before the general branch, which accepts only
    // on or off.
    if (isFault && (w[1] == "drawer-late-status" || w[1] == "drawer-late-command")) {
        unsigned long ms = 0;
        if (w.size() != 3 || !ParseNumber(w[2], 10, UsbDrawer::kMaxLateMs, ms))
            return Failure(w[1] + " wants milliseconds, 0..600000");
        (w[1] == "drawer-late-status" ? d.faults.lateStatusMs : d.faults.lateCommandMs) = static_cast<uint32_t>(ms);
        return o;
    }
    // Only the counted form is handled here: drawer-input 3 sets refuseInputs to 3, while on and
    // off go on to the separate refuseInput flag.
    if (isFault && w[1] == "drawer-input" && w.size() == 3 && w[2] != "on" && w[2] != "off") {
        unsigned long n = 0;
        if (!ParseNumber(w[2], 10, UsbDrawer::kMaxRefusedInputs, n))
            return Failure("drawer-input wants on, off or a count of reads, 0..1000000");
        d.faults.refuseInputs = static_cast<uint32_t>(n);
        return o;
    }
    // The value is checked before the fault's name, so an unknown fault with a bad value is
    // reported as wanting on or off.
    if (isFault) {
        bool on = false;
        if (w.size() != 3 || !ParseOnOff(w[2], on))
            return Failure(w[1] + " wants on or off");
        if (w[1] == "drawer-input")
            d.faults.refuseInput = on;
        else if (w[1] == "drawer-output")
            d.faults.refuseOutput = on;
        else if (w[1] == "drawer-charging-forever")
            d.SetChargingForever(on);
        else if (w[1] == "drawer-open-ignored")
            d.faults.ignoreOpens = on;
        else
            return Failure("unknown drawer fault: " + w[1]);
        return o;
    }

    const std::string verb = w.size() > 1 ? w[1] : "";
    unsigned long n = 0;
    if (verb == "show" && w.size() == 2) {
        for (const std::string& l : d.Describe())
            o.output += l + "\n";
    } else if (verb == "close" && w.size() == 3 && (w[2] == "1" || w[2] == "2" || w[2] == "all")) {
        // The word all passes both tests, 1 only the first and 2 only the second.
        if (w[2] != "2")
            d.Close(1);
        if (w[2] != "1")
            d.Close(2);
    } else if (verb == "open" && w.size() == 3 && (w[2] == "1" || w[2] == "2")) {
        d.OpenByHand(w[2] == "1" ? 1 : 2);
    } else if (verb == "charging" && w.size() == 3) {
        if (!ParseNumber(w[2], 10, UsbDrawer::kMaxChargingMs, n))
            return Failure("drawer charging wants milliseconds, 0..600000");
        d.chargingMs = static_cast<uint32_t>(n);
    } else if (verb == "charge-end" && w.size() == 2) {
        d.StopCharging();
    } else if (verb == "supply" && w.size() == 3 && (w[2] == "12" || w[2] == "24")) {
        d.SetSupplyVolts(w[2] == "12" ? 12 : 24);
    } else if (verb == "release" && w.size() == 3) {
        if (!ParseNumber(w[2], 16, 0xFFFF, n))
            return Failure("drawer release wants up to 4 hexadecimal digits");
        d.release = static_cast<uint16_t>(n);
    } else {
        return Failure("unknown command: " + line);
    }
    return o;
}

// Handles only a bare show itself; show with a further word goes on to the other overload, which
// gives nullopt for it.
std::optional<CommandOutcome> RunUsbCommand(UsbDevices& devices, Controller& controller, const std::string& line)
{
    std::istringstream in(line);
    std::string verb, more;
    if (in >> verb && verb == "show" && !(in >> more)) {
        // The controller's command runs before the devices' lock is taken, so the lock covers only
        // the reading of the card reader's lines.
        CommandOutcome o = RunTextCommand(controller, line);
        std::lock_guard<std::mutex> lock(devices.Mutex());
        for (const std::string& l : devices.CardReader().Describe())
            o.output += l + "\n";
        return o;
    }
    return RunUsbCommand(devices, line);
}

} // namespace duvid::sim
