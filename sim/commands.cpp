#include "sim/commands.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace duvid::sim {
namespace {

// Accepts digits only, so a sign is refused and the result is never negative. The limit of nine
// digits caps the value at 999999999, which fits a 32-bit int, so atoi cannot overflow. On failure
// out is left alone.
bool ParseCount(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    out = std::atoi(s.c_str());
    return true;
}

bool ParseHexByte(const std::string& s, uint8_t& out)
{
    if (s.empty() || s.size() > 2)
        return false;
    char* end = nullptr;
    // strtol sets errno on an error but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 16);
    // The end pointer must have reached the terminator: "1G" stops at the G and fails. Two
    // characters can still spell "-1", which the sign test catches.
    if (errno != 0 || *end != '\0' || v < 0 || v > 0xFF)
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Starts from a fresh outcome, so any bytes or text gathered before the mistake are dropped.
CommandOutcome Fail(const std::string& why)
{
    CommandOutcome o;
    o.ok = false;
    o.output = "error: " + why + " (try: help)\n";
    return o;
}

CommandOutcome RunFault(Controller& c, const std::vector<std::string>& w)
{
    Faults& f = c.GetFaults();
    int n = 0;
    uint8_t code = 0;
    if (w.size() == 2 && w[1] == "clear") {
        c.ClearFaults();
    } else if (w.size() == 3 && w[1] == "silence" && (w[2] == "on" || w[2] == "off")) {
        f.silence = w[2] == "on";
    } else if (w.size() == 3 && w[1] == "noise" && ParseCount(w[2], n) &&
               static_cast<uint32_t>(n) <= kMaxNoiseBytes) {
        f.noiseBytes = n;
    } else if (w.size() == 2 && w[1] == "badsum") {
        f.badChecksums = 1;
    } else if (w.size() == 3 && w[1] == "badsum" && ParseCount(w[2], n)) {
        f.badChecksums = n;
    } else if (w.size() == 3 && w[1] == "dropack" && ParseCount(w[2], n)) {
        f.dropAcks = n;
    } else if (w.size() == 3 && w[1] == "stopafter" && ParseCount(w[2], n)) {
        f.stopAfter = n;
    } else if (w.size() == 3 && w[1] == "noack" && ParseHexByte(w[2], code)) {
        f.noAckCode = code;
    } else if (w.size() == 3 && w[1] == "keep" && ParseHexByte(w[2], code)) {
        f.keepCode = code;
    } else if (w.size() == 3 && w[1] == "hangafter" && ParseHexByte(w[2], code)) {
        f.hangAfterCode = code;
    } else if (w.size() == 3 && w[1] == "lateack" && ParseCount(w[2], n) &&
               static_cast<uint32_t>(n) <= kMaxLateAckMs) {
        f.lateAckMs = static_cast<uint32_t>(n);
    } else if (w.size() == 3 && w[1] == "stream" && ParseCount(w[2], n) &&
               static_cast<uint32_t>(n) <= kMaxStreamRate) {
        f.streamRate = static_cast<uint32_t>(n);
    } else {
        return Fail("bad fault command");
    }
    return {};
}

} // namespace

const char* TextCommandHelp()
{
    return "commands:\n"
           "  key HEX16               a key is read (16 hex digits of its id)\n"
           "  remove                  the key is taken away\n"
           "  send HEX...             send raw bytes to the host\n"
           "  show                    print version, faults, the Dallas reader's settings\n"
           "                          and codes, the card reader's settings\n"
           "  code prefix|suffix|removal HEX...  store a user-defined code\n"
           "  fault silence on|off    answer nothing at all\n"
           "  fault noise N           N noise bytes (0x15) before every ACK (0..4096)\n"
           "  fault badsum [N]        the next N reply frames (1) get a wrong checksum\n"
           "  fault dropack N         the next N ACK bytes are not sent\n"
           "  fault stopafter N       answer N more commands, then nothing\n"
           "  fault noack CODE        neither apply nor answer command CODE (hex, e.g. 1B)\n"
           "  fault keep CODE         acknowledge command CODE (hex) but keep what it would change\n"
           "  fault hangafter CODE    apply command CODE (hex), then answer nothing more, its ACK too\n"
           "  fault lateack MS        every answer leaves MS ms late (0..60000)\n"
           "  fault stream RATE       send noise (0x15) at RATE bytes/s (0..960) until cleared\n"
           "  fault clear             no faults\n"
           "  version TEXT            the firmware version text that both readers answer\n"
           "                          (e.g. STD 1.09)\n"
           "  help                    this list\n"
           "  quit                    end the simulator\n";
}

CommandOutcome RunTextCommand(Controller& c, const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    // Extraction skips runs of white space, so no word is empty. A blank line gives no words and
    // counts as a success that does nothing.
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.empty())
        return {};

    CommandOutcome o;
    const std::string& verb = w[0];
    if (verb == "key") {
        // A failed parse may leave this partly filled; it is local and goes to the Dallas function
        // only when the whole id was read.
        std::array<uint8_t, 8> id{};
        if (w.size() != 2 || !ParseKeyId(w[1], id))
            return Fail("key wants 16 hexadecimal digits");
        o.send = c.Function<DallasFunction>().KeyRead(id);
    } else if (verb == "remove" && w.size() == 1) {
        o.send = c.Function<DallasFunction>().KeyRemoved();
    } else if (verb == "send" && w.size() > 1) {
        // All words must be valid for anything to be sent: in "send 06 1G" the 06 is already
        // collected, but the failure returns a new outcome without it.
        for (size_t i = 1; i < w.size(); ++i) {
            uint8_t b = 0;
            if (!ParseHexByte(w[i], b))
                return Fail("send wants hexadecimal bytes");
            o.send.push_back(b);
        }
    } else if (verb == "show" && w.size() == 1) {
        for (const std::string& l : c.Describe())
            o.output += l + "\n";
    } else if (verb == "code" && w.size() >= 3 && (w[1] == "prefix" || w[1] == "suffix" || w[1] == "removal")) {
        // Longer than a page lets the user type, as a reader's firmware may
        // hold such codes; but no longer than the code reply's length byte
        // can tell.
        if (w.size() - 2 > kMaxCodeReplyBytes)
            return Fail("a code holds at most 255 bytes");
        // Collected in full before the state is touched, so a bad byte late in the line keeps the
        // old code. The word count guarantees at least one byte, so this command cannot store an
        // empty code.
        Bytes code;
        for (size_t i = 2; i < w.size(); ++i) {
            uint8_t b = 0;
            if (!ParseHexByte(w[i], b))
                return Fail("code wants hexadecimal bytes");
            code.push_back(b);
        }
        DallasState& s = c.Function<DallasFunction>().State();
        if (w[1] == "prefix") {
            // The default flag and the bytes change together in each of the three branches; a code
            // stored with its flag still set would contradict it.
            s.prefixDefault = false;
            s.prefix = code;
        } else if (w[1] == "suffix") {
            s.suffixDefault = false;
            s.suffix = code;
        } else {
            s.removalDefault = false;
            s.removal = code;
        }
    } else if (verb == "fault" && w.size() >= 2) {
        return RunFault(c, w);
    } else if (verb == "version" && w.size() >= 2) {
        // The rest of the line after the word, inner spaces kept.
        const size_t start = line.find_first_not_of(" \t", line.find("version") + 7);
        // The text is cut from the raw line because the word list has lost its spacing. For
        // "version STD 1.09" start is 8 and end is 15, giving the 8 characters "STD 1.09". Both
        // searches succeed because a second word exists. Trimming '\r' keeps a CR LF line ending
        // out of the version text.
        size_t end = line.find_last_not_of(" \t\r\n");
        c.SetVersionText(line.substr(start, end - start + 1));
    } else if (verb == "help" && w.size() == 1) {
        o.output = TextCommandHelp();
    } else if (verb == "quit" && w.size() == 1) {
        o.quit = true;
    } else {
        // Known verbs with a wrong number of words, such as "show all", arrive here too, which is
        // why the whole line is echoed and not just the verb.
        return Fail("unknown command: " + line);
    }
    return o;
}

} // namespace duvid::sim
