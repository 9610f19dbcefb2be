#include "sim/controller.h"

#include "sim/recent.h"

#include <cstdio>

#include "sim/cardreader.h"
#include "sim/dallas.h"

namespace duvid::sim {
namespace wire {

// The sum wraps modulo 256: FF and 02 give 01. An empty range gives 0.
uint8_t Sum(std::span<const uint8_t> bytes)
{
    uint8_t s = 0;
    for (uint8_t b : bytes)
        s = static_cast<uint8_t>(s + b);
    return s;
}

} // namespace wire

using wire::kArgQuery;
using wire::NoTrailing;
using wire::Sum;

std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string s;
    // Holds the longest piece: a space, two digits and the terminator. The first byte gets no
    // space, so the text can be joined without trimming.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

// Both letter cases are accepted. On a bad digit the bytes before it have already been written, so
// the caller must not use id after a false return.
bool ParseKeyId(const std::string& hex, std::array<uint8_t, 8>& id)
{
    if (hex.size() != 16)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < 8; ++i) {
        const int hi = value(hex[2 * i]);
        const int lo = value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit of a pair is the high half: "A5" gives 10 * 16 + 5 = 165. The first pair
        // goes to id[0].
        id[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// ---- Controller --------------------------------------------------------------

Controller::Controller(std::string versionText) : m_versionText(std::move(versionText))
{
    // The handler reads m_versionText when the query arrives, so a later change of the text shows
    // in the next reply. It holds this, which ties the table to the controller's address.
    Register(kQueryVersion, {NoTrailing, [this](const Command& cmd) {
                                 if (cmd.argument != kArgQuery)
                                     return Answer::Nothing();
                                 return Answer::Reply('V', Bytes(m_versionText.begin(), m_versionText.end()));
                             }});
    // The functions of the terminal's controller firmware.
    AddFunction(std::make_unique<DallasFunction>(*this));
    AddFunction(std::make_unique<CardReaderFunction>());
}

Controller::~Controller() = default;

DeviceFunction& Controller::AddFunction(std::unique_ptr<DeviceFunction> function)
{
    // Registration must come before the move, which leaves the pointer null. The handlers may keep
    // the object's address, as ownership passes to the list without relocating the object, even
    // when the list grows.
    function->Register(*this);
    m_functions.push_back(std::move(function));
    return *m_functions.back();
}

// Assigning replaces an entry already present, so when two functions claim one code, the one added
// last serves it.
void Controller::Register(uint8_t code, CommandEntry entry)
{
    m_table[code] = std::move(entry);
}

// Reads the last four characters as digit, point, two digits and drops the point: "STD 1.09" gives
// 1 * 100 + 0 * 10 + 9 = 109. Text that is too short or of another form gives 0.
int Controller::VersionNumber() const
{
    if (m_versionText.size() < 4)
        return 0;
    const char* t = m_versionText.c_str() + m_versionText.size() - 4;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(t[0]) || t[1] != '.' || !digit(t[2]) || !digit(t[3]))
        return 0;
    return (t[0] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
}

// The parse state, the partial command and the trailing count are members, so a frame may be split
// across calls at any byte. Several frames in one call are answered in order in the same output.
Bytes Controller::Receive(std::span<const uint8_t> bytes)
{
    Bytes out;
    for (uint8_t b : bytes) {
        switch (m_state) {
        case ParseState::Hunt:
        case ParseState::Dle:
        case ParseState::Enq:
            // Looking for DLE ENQ STX; a DLE always starts over.
            if (b == wire::kDle)
                m_state = ParseState::Dle;
            else if (m_state == ParseState::Dle && b == wire::kEnq)
                m_state = ParseState::Enq;
            else if (m_state == ParseState::Enq && b == wire::kStx)
                m_state = ParseState::Code;
            else
                m_state = ParseState::Hunt;
            break;
        case ParseState::Code:
            // Clears what the previous frame left, since a moved-from command has no dependable
            // contents. From here on a DLE is ordinary data; it restarts the search only while the
            // header is being sought.
            m_partial = Command{};
            m_partial.code = b;
            m_state = ParseState::Argument;
            break;
        case ParseState::Argument: {
            m_partial.argument = b;
            const auto it = m_table.find(m_partial.code);
            // The argument decides how much follows: card reader code 0x0E with argument 3 waits
            // for three more bytes. An unknown code is taken to have none, so it still ends as a
            // frame and is recorded.
            m_trailing = it == m_table.end() ? 0 : it->second.trailing(b);
            if (m_trailing == 0) {
                m_state = ParseState::Hunt;
                OnFrame(std::move(m_partial), out);
            } else {
                m_state = ParseState::Trailing;
            }
            break;
        }
        case ParseState::Trailing:
            m_partial.data.push_back(b);
            if (m_partial.data.size() == m_trailing) {
                m_state = ParseState::Hunt;
                OnFrame(std::move(m_partial), out);
            }
            break;
        }
    }
    return out;
}

void Controller::OnFrame(Command command, Bytes& out)
{
    KeepRecent(m_received, command);
    if (Silent())
        return;
    // Not served at all: it does not count toward stopafter either.
    if (m_faults.noAckCode == command.code)
        return;
    if (m_faults.stopAfter > 0)
        --m_faults.stopAfter;
    if (m_faults.keepCode == command.code) {
        Encode(Answer::Acknowledge(), out);
        return;
    }
    const auto it = m_table.find(command.code);
    if (it == m_table.end())
        return;
    const Answer answer = it->second.handle(command);
    if (m_faults.hangAfterCode == command.code) {
        m_faults.silence = true;
        return;
    }
    Encode(answer, out);
}

void Controller::PutAck(Bytes& out)
{
    // The test matters because a negative count cast to size_t would ask for an enormous insert.
    // The noise is sent even when the ACK after it is dropped.
    out.insert(out.end(), static_cast<size_t>(m_faults.noiseBytes > 0 ? m_faults.noiseBytes : 0),
               wire::kNoise);
    if (m_faults.dropAcks > 0)
        --m_faults.dropAcks;
    else
        out.push_back(wire::kAck);
}

// A reply is the ACK, then DLE STX, type, data, checksum, DLE ETX. Dropping the ACK does not hold
// back the frame behind it.
void Controller::Encode(const Answer& answer, Bytes& out)
{
    if (answer.kind == Answer::Kind::None)
        return;
    PutAck(out);
    if (answer.kind == Answer::Kind::Ack)
        return;
    out.push_back(wire::kDle);
    out.push_back(wire::kStx);
    out.push_back(answer.type);
    // This kind alone carries a length byte. The cast keeps the low eight bits, so the data must
    // not exceed 255 bytes for the length to be true.
    if (answer.kind == Answer::Kind::CodeFrame)
        out.push_back(static_cast<uint8_t>(answer.data.size()));
    out.insert(out.end(), answer.data.begin(), answer.data.end());
    // Covers the data only, not the type or the length byte.
    uint8_t sum = Sum(answer.data);
    // Used up by frames, not by bare ACKs. Flipping the lowest bit always gives a wrong sum; for
    // 0x11 that would be 0x10, a DLE, so bit 1 is flipped instead and 0x13 goes out.
    if (m_faults.badChecksums > 0) {
        --m_faults.badChecksums;
        // Wrong, but not a DLE, which would break the frame another way.
        sum = static_cast<uint8_t>(sum ^ 0x01) == wire::kDle ? static_cast<uint8_t>(sum ^ 0x02)
                                                              : static_cast<uint8_t>(sum ^ 0x01);
    }
    out.push_back(sum);
    out.push_back(wire::kDle);
    out.push_back(wire::kEtx);
}

std::vector<std::string> Controller::Describe() const
{
    std::vector<std::string> lines;
    lines.push_back("version: " + m_versionText);
    std::string faults;
    auto add = [&faults](const std::string& f) { faults += (faults.empty() ? "" : ", ") + f; };
    if (m_faults.silence)
        add("silence");
    if (m_faults.noiseBytes > 0)
        add("noise " + std::to_string(m_faults.noiseBytes));
    if (m_faults.badChecksums > 0)
        add("badsum " + std::to_string(m_faults.badChecksums));
    if (m_faults.dropAcks > 0)
        add("dropack " + std::to_string(m_faults.dropAcks));
    if (m_faults.stopAfter >= 0)
        add("stopafter " + std::to_string(m_faults.stopAfter));
    if (m_faults.noAckCode >= 0) {
        const uint8_t code = static_cast<uint8_t>(m_faults.noAckCode);
        add("noack " + HexBytes(std::span<const uint8_t>(&code, 1)));
    }
    if (m_faults.keepCode >= 0) {
        const uint8_t code = static_cast<uint8_t>(m_faults.keepCode);
        add("keep " + HexBytes(std::span<const uint8_t>(&code, 1)));
    }
    if (m_faults.hangAfterCode >= 0) {
        const uint8_t code = static_cast<uint8_t>(m_faults.hangAfterCode);
        add("hangafter " + HexBytes(std::span<const uint8_t>(&code, 1)));
    }
    if (m_faults.lateAckMs > 0)
        add("lateack " + std::to_string(m_faults.lateAckMs));
    if (m_faults.streamRate > 0)
        add("stream " + std::to_string(m_faults.streamRate));
    lines.push_back("faults: " + (faults.empty() ? std::string("none") : faults));
    for (const auto& f : m_functions)
        for (const std::string& l : f->Describe())
            lines.push_back(l);
    return lines;
}

} // namespace duvid::sim
