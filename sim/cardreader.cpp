/*
 * Models the card reader's settings as one plain state that commands change and reports read.
 * ApplyCardReaderCommand validates and stores a setting; the payload, USB report and description
 * functions read the state and leave it unchanged. CardReaderFunction hooks this to the serial
 * controller: for a registered code the controller first asks how many bytes follow the argument,
 * collects them, then calls the handler, which applies the command to m_state and picks the
 * answer. The free functions take the state as a parameter, so the USB model can run them on its
 * own copy.
 */
#include "sim/cardreader.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace duvid::sim {
namespace {

using wire::kArgQuery;

// Compares against the ASCII range directly, so the result does not depend on the locale as
// std::isprint would: 0x20 and 0x7E pass, 0x7F and everything above it do not.
bool IsPrintable(uint8_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Writes the flag only for the two known arguments. On any other value, 0x00 included, the flag
// keeps its setting and the caller can pass the false straight on as a refusal.
bool Switch(uint8_t argument, bool& flag)
{
    if (argument == cardwire::kOn)
        flag = true;
    else if (argument == cardwire::kOff)
        flag = false;
    else
        return false;
    return true;
}

// "1 2 3" for the bits 0..2 that are set.
std::string TrackList(uint8_t mask)
{
    std::string s;
    for (int t = 0; t < 3; ++t) {
        // Bit t stands for track t + 1: mask 0x05 has bits 0 and 2 set and gives "1 3"; mask 0
        // gives an empty string, which callers replace with words of their own.
        if (!(mask & (1u << t)))
            continue;
        if (!s.empty())
            s.push_back(' ');
        s.push_back(static_cast<char>('1' + t));
    }
    return s;
}

// A byte as itself when printable, else as <HH>.
std::string Shown(uint8_t c)
{
    if (IsPrintable(c))
        return std::string(1, static_cast<char>(c));
    // The longest result is four characters, such as "<0D>", plus the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "<%02X>", c);
    return buf;
}

std::string Sentinels(bool on, const std::array<uint8_t, 3>& chars)
{
    return std::string(on ? "on" : "off") + ", " + Shown(chars[0]) + " " + Shown(chars[1]) + " " + Shown(chars[2]);
}

} // namespace

// A length above 9 yields 0, so the frame counts as complete right after its argument and
// ApplyCardReaderCommand then refuses it. Without that limit, a bad length would make the parser
// swallow up to 255 following bytes as data.
size_t CardReaderTrailing(uint8_t code, uint8_t argument)
{
    return code == cardwire::kErrorCode && argument <= cardwire::kMaxErrorCode ? argument : 0;
}

// Each case checks its argument before it writes, which is what keeps the state untouched on a
// false return. A new case must keep that order, since callers take false to mean that nothing
// happened.
bool ApplyCardReaderCommand(CardReaderState& s, uint8_t code, uint8_t argument, const Bytes& data)
{
    using namespace cardwire;
    switch (code) {
    case kStartSentinelOnOff:
        return Switch(argument, s.startSentinelOn);
    case kEndSentinelOnOff:
        return Switch(argument, s.endSentinelOn);
    case kErrorCodeOnOff:
        return Switch(argument, s.errorCodeOn);
    case kTrackPair:
        if (argument != kPair23 && argument != kPair12)
            return false;
        s.pair23 = argument == kPair23;
        return true;
    case kTracks:
        // "No tracks" arrives as 0x80 but is stored as an empty mask, so readers of the state test
        // bits only. A plain 0x00 fails the range test below and is refused.
        if (argument == kNoTracks)
            s.tracks = 0;
        else if (argument >= 0x01 && argument <= 0x07)
            s.tracks = argument;
        else
            return false;
        return true;
    case kCarriageReturns:
        // Unlike the track mask, 0x00 is accepted here: it passes the range test and stores the
        // same empty mask as 0xF0.
        if (argument == kNoCarriageReturn)
            s.carriageReturns = 0;
        else if (argument <= 0x07)
            s.carriageReturns = argument;
        else
            return false;
        return true;
    case kEndSentinel1:
    case kEndSentinel1 + 1:
    case kEndSentinel1 + 2:
        if (!IsPrintable(argument))
            return false;
        // The three codes are consecutive, so the difference is the track index: 0x0A - 0x08 = 2,
        // the entry of track 3.
        s.endSentinels[code - kEndSentinel1] = argument;
        return true;
    case kStartSentinel1:
    case kStartSentinel1 + 1:
    case kStartSentinel1 + 2:
        if (!IsPrintable(argument))
            return false;
        s.startSentinels[code - kStartSentinel1] = argument;
        return true;
    case kErrorCode:
        // The announced length and the bytes delivered must agree, so a stored code is never a
        // partial one and has at most 9 bytes. Length 0 with no data is valid and empties the
        // code.
        if (argument > kMaxErrorCode || data.size() != argument)
            return false;
        s.errorCode = data;
        return true;
    default:
        return false;
    }
}

Bytes CardReaderSettingsPayload(const CardReaderState& s)
{
    // Tracks are spread over one byte each, while the carriage returns stay a mask in a single
    // byte. A track mask of 0x05 gives 1, 0, 1 at indexes 3 to 5. The nine bytes here and two
    // groups of three sentinels make the 15 of the payload.
    const uint8_t head[] = {s.pair23,
                            s.startSentinelOn,
                            s.endSentinelOn,
                            static_cast<uint8_t>((s.tracks & 0x01) != 0),
                            static_cast<uint8_t>((s.tracks & 0x02) != 0),
                            static_cast<uint8_t>((s.tracks & 0x04) != 0),
                            s.errorCodeOn,
                            0x00,
                            s.carriageReturns};
    // Sized once and filled in place: growing it by inserts makes GCC 12
    // at -O3 see copies out of bounds that cannot happen.
    Bytes p(std::size(head) + s.startSentinels.size() + s.endSentinels.size());
    // Each copy returns where the next one starts: start sentinels land at indexes 9 to 11, end
    // sentinels at 12 to 14.
    auto at = std::copy(std::begin(head), std::end(head), p.begin());
    at = std::copy(s.startSentinels.begin(), s.startSentinels.end(), at);
    std::copy(s.endSentinels.begin(), s.endSentinels.end(), at);
    return p;
}

std::array<uint8_t, cardwire::kUsbReportLength> CardReaderUsbReport(const CardReaderState& s)
{
    // Value-initialised, so the bytes after the error code go out as zeros.
    std::array<uint8_t, cardwire::kUsbReportLength> r{};
    r[0] = cardwire::kUsbReportId;
    r[1] = s.pair23;
    for (int t = 0; t < 3; ++t) {
        // Here both masks are unpacked to one byte per track, unlike the serial payload. For t = 2
        // the four writes go to bytes 4, 9, 12 and 15, so the groups do not overlap.
        r[2 + t] = (s.tracks >> t) & 0x01;
        r[7 + t] = (s.carriageReturns >> t) & 0x01;
        r[10 + t] = s.startSentinels[t];
        r[13 + t] = s.endSentinels[t];
    }
    r[5] = s.startSentinelOn;
    r[6] = s.endSentinelOn;
    r[16] = s.errorCodeOn;
    // The command path keeps the code within 9 bytes, but State() hands out a writable reference
    // that could hold a longer one. The clamp keeps the last write at byte 26 of 32.
    const size_t n = s.errorCode.size() < cardwire::kMaxErrorCode ? s.errorCode.size() : cardwire::kMaxErrorCode;
    r[17] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i)
        r[18 + i] = s.errorCode[i];
    return r;
}

std::vector<std::string> DescribeCardReader(const CardReaderState& s, const std::string& who)
{
    std::vector<std::string> lines;
    lines.push_back(who + ": pair " + (s.pair23 ? "2/3" : "1/2") + ", tracks " +
                    (s.tracks ? TrackList(s.tracks) : std::string("none (reading off)")));
    lines.push_back(who + " start sentinels: " + Sentinels(s.startSentinelOn, s.startSentinels));
    lines.push_back(who + " end sentinels: " + Sentinels(s.endSentinelOn, s.endSentinels));
    lines.push_back(who + " carriage return: " +
                    (s.carriageReturns ? "after " + TrackList(s.carriageReturns) : std::string("off")));
    std::string code;
    for (uint8_t c : s.errorCode)
        code += Shown(c);
    lines.push_back(who + " error code: " + (s.errorCodeOn ? "on" : "off") + ", \"" + code + "\"");
    return lines;
}

// ---- The serial side ---------------------------------------------------------

void CardReaderFunction::Register(Controller& c)
{
    // The handlers capture this, so the function object must live as long as the controller's
    // table and stay at its address. The code is captured by value because the loop variable
    // changes and is gone when the handler runs.
    for (uint8_t code = cardwire::kStartSentinelOnOff; code <= cardwire::kErrorCode; ++code) {
        if (code == 0x06)  // not a card reader command
            continue;
        c.Register(code, {[code](uint8_t argument) { return CardReaderTrailing(code, argument); },
                          [this](const Command& cmd) {
                              // A refusal is silence on the serial line: the host gets no negative
                              // answer and has to notice the missing acknowledgement.
                              return ApplyCardReaderCommand(m_state, cmd.code, cmd.argument, cmd.data)
                                         ? Answer::Acknowledge()
                                         : Answer::Nothing();
                          }});
    }
    // The queries have no trailing bytes. An argument other than kArgQuery gets no answer, and the
    // payload is built at the time of the query, so it reflects the settings taken up to then.
    c.Register(cardwire::kQuerySettings, {[](uint8_t) { return size_t{0}; }, [this](const Command& cmd) {
                                              if (cmd.argument != kArgQuery)
                                                  return Answer::Nothing();
                                              return Answer::Reply('S', CardReaderSettingsPayload(m_state));
                                          }});
    c.Register(cardwire::kQueryErrorCode, {[](uint8_t) { return size_t{0}; }, [this](const Command& cmd) {
                                               if (cmd.argument != kArgQuery)
                                                   return Answer::Nothing();
                                               return Answer::Reply('E', m_state.errorCode);
                                           }});
}

std::vector<std::string> CardReaderFunction::Describe() const
{
    return DescribeCardReader(m_state, "card reader");
}

} // namespace duvid::sim
