/*
 * Answers the host's Dallas commands and builds the bytes that key events send, both from one
 * shared DallasState. Register puts a handler for each command code into the controller's table; a
 * handler reads or changes m_state and returns an Answer, which it does not encode itself. KeyRead
 * and KeyRemoved bypass the table and return raw bytes for the caller to put on the line. Since
 * they read the state at the time of the event, a setting command takes effect from the next key
 * on.
 */
#include "sim/dallas.h"

namespace duvid::sim {
namespace {

using wire::kArgQuery;
using wire::NoTrailing;
using wire::Sum;
constexpr uint8_t kArgOn = 0x01;
constexpr uint8_t kArgOff = 0xFF;
// The ASCII switch is turned off with 0x00, not with 0xFF as the other switches are; OnSetAscii
// leaves 0xFF unanswered.
constexpr uint8_t kArgAsciiOff = 0x00;
// Same value as kArgOff and kArgQuery: what 0xFF means depends on the command code it comes with.
constexpr uint8_t kArgDefaultCode = 0xFF;
constexpr uint8_t kArgEmptyCode = 0xEE;
constexpr uint8_t kMaxCode = 10;

// A code-setting command carries its code after the argument when the
// argument is a length 1..10.
size_t CodeTrailing(uint8_t argument)
{
    // Argument 3 announces three more bytes; 0xFF and 0xEE lie outside 1..10 and announce none.
    // The range must match the one in OnSetCode, which stores the announced bytes as the code.
    return argument >= 1 && argument <= kMaxCode ? argument : 0;
}

void PutHex(Bytes& out, uint8_t b)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(static_cast<uint8_t>(kHex[b >> 4]));
    out.push_back(static_cast<uint8_t>(kHex[b & 0x0F]));
}

const char* OnOff(bool b)
{
    return b ? "on" : "off";
}

// "default (10 02)", "user (41 42)", "user (empty)"
std::string CodeDescription(bool isDefault, const Bytes& current)
{
    return std::string(isDefault ? "default" : "user") + " (" +
           (current.empty() ? std::string("empty") : HexBytes(current)) + ")";
}

} // namespace

const Bytes DallasFunction::kDefaultPrefix{wire::kDle, wire::kStx};
const Bytes DallasFunction::kDefaultSuffix{wire::kDle, wire::kEtx};
// One zero byte, not an empty code: with the default in use a removal still sends something.
const Bytes DallasFunction::kDefaultRemoval{0x00};

void DallasFunction::Register(Controller& c)
{
    // Builds the entry for a code query. The inner lambda copies type and the member pointer, as
    // this helper's locals are gone by the time a command arrives. The accessor runs per query, so
    // the reply carries the code in force then, default or user-defined.
    auto query = [this](uint8_t type, const Bytes& (DallasFunction::*code)() const) {
        return CommandEntry{NoTrailing, [this, type, code](const Command& cmd) {
                                if (cmd.argument != kArgQuery)
                                    return Answer::Nothing();
                                return Answer::CodeReply(type, (this->*code)());
                            }};
    };
    c.Register(kQuerySettings, {NoTrailing, [this](const Command& cmd) { return OnQuerySettings(cmd); }});
    c.Register(kQueryPrefix, query('P', &DallasFunction::Prefix));
    c.Register(kQuerySuffix, query('Q', &DallasFunction::Suffix));
    c.Register(kQueryRemoval, query('R', &DallasFunction::Removal));
    // The handlers hold this and pick the field of m_state when they run, so the function object
    // must outlive any call through the table.
    c.Register(kSetEnable, {NoTrailing, [this](const Command& cmd) { return OnSwitch(cmd, m_state.enabled); }});
    c.Register(kSetPrefix, {CodeTrailing, [this](const Command& cmd) {
                                return OnSetCode(cmd, m_state.prefixDefault, m_state.prefix);
                            }});
    c.Register(kSetSuffix, {CodeTrailing, [this](const Command& cmd) {
                                return OnSetCode(cmd, m_state.suffixDefault, m_state.suffix);
                            }});
    c.Register(kSetRemovalEnable,
               {NoTrailing, [this](const Command& cmd) { return OnSwitch(cmd, m_state.removalEnabled); }});
    c.Register(kSetRemoval, {CodeTrailing, [this](const Command& cmd) {
                                 return OnSetCode(cmd, m_state.removalDefault, m_state.removal);
                             }});
    c.Register(kSetChecksum, {NoTrailing, [this](const Command& cmd) { return OnSwitch(cmd, m_state.checksum); }});
    c.Register(kSetAscii, {NoTrailing, [this](const Command& cmd) { return OnSetAscii(cmd); }});
}

Answer DallasFunction::OnQuerySettings(const Command& c)
{
    if (c.argument != kArgQuery)
        return Answer::Nothing();
    // A stored ASCII flag counts only while the version text supports the mode. With an older
    // version set it is reported as off but stays stored, and counts again once a newer version is
    // set.
    const bool ascii = m_controller.HasAsciiMode() && m_state.asciiMode;
    // Seven bytes of 0 or 1 in fixed order; a fresh state gives 01 01 01 01 01 00 00.
    return Answer::Reply('D', {m_state.enabled, m_state.prefixDefault, m_state.suffixDefault,
                               m_state.removalEnabled, m_state.removalDefault, m_state.checksum,
                               ascii});
}

// Shared by the enable, removal and checksum commands, with flag naming the setting to change. Any
// argument other than on or off leaves it as it was and gets no ACK.
Answer DallasFunction::OnSwitch(const Command& c, bool& flag)
{
    if (c.argument == kArgOn)
        flag = true;
    else if (c.argument == kArgOff)
        flag = false;
    else
        return Answer::Nothing();
    return Answer::Acknowledge();
}

Answer DallasFunction::OnSetAscii(const Command& c)
{
    // Firmware before ASCII mode does not know the command at all.
    if (!m_controller.HasAsciiMode())
        return Answer::Nothing();
    if (c.argument == kArgOn)
        m_state.asciiMode = true;
    else if (c.argument == kArgAsciiOff)
        m_state.asciiMode = false;
    else
        return Answer::Nothing();
    return Answer::Acknowledge();
}

Answer DallasFunction::OnSetCode(const Command& c, bool& isDefault, Bytes& code)
{
    // Only the selector changes here. The user code stays in place, but Prefix(), Suffix() and
    // Removal() pass over it while the selector is set.
    if (c.argument == kArgDefaultCode) {
        isDefault = true;
    } else if (c.argument == kArgEmptyCode) {
        // An empty user code differs from the default: the accessor then returns no bytes, so that
        // part is simply missing from what a key sends.
        isDefault = false;
        code.clear();
    } else if (c.argument >= 1 && c.argument <= kMaxCode) {
        isDefault = false;
        // CodeTrailing asked for as many bytes as the argument says, so data is taken whole as the
        // new code.
        code = c.data;
    } else {
        return Answer::Nothing();
    }
    return Answer::Acknowledge();
}

// With default codes and the checksum on, id 01 02 03 04 05 06 07 08 sums to 36 (0x24) and gives
// 10 02, the eight id bytes, 24, 10 03: 13 bytes. In ASCII mode the id takes 16 digits and the sum
// goes out as the characters "24", 22 bytes in all; prefix and suffix stay raw in both modes.
Bytes DallasFunction::KeyRead(const std::array<uint8_t, 8>& id) const
{
    Bytes out;
    if (m_controller.Silent() || !m_state.enabled)
        return out;
    const Bytes& prefix = Prefix();
    out.insert(out.end(), prefix.begin(), prefix.end());
    const bool ascii = m_controller.HasAsciiMode() && m_state.asciiMode;
    for (uint8_t b : id) {
        if (ascii)
            PutHex(out, b);
        else
            out.push_back(b);
    }
    if (m_state.checksum) {
        const uint8_t sum = Sum(id);
        if (ascii)
            PutHex(out, sum);
        else
            out.push_back(sum);
    }
    const Bytes& suffix = Suffix();
    out.insert(out.end(), suffix.begin(), suffix.end());
    return out;
}

Bytes DallasFunction::KeyRemoved() const
{
    if (m_controller.Silent() || !m_state.enabled || !m_state.removalEnabled)
        return {};
    // A user code that was set empty gives no bytes here even with removal reporting on.
    return Removal();
}

std::vector<std::string> DallasFunction::Describe() const
{
    std::vector<std::string> lines;
    lines.push_back(std::string("dallas: ") + OnOff(m_state.enabled));
    lines.push_back("prefix: " + CodeDescription(m_state.prefixDefault, Prefix()));
    lines.push_back("suffix: " + CodeDescription(m_state.suffixDefault, Suffix()));
    lines.push_back(std::string("removal code: ") + OnOff(m_state.removalEnabled) + ", " +
                    CodeDescription(m_state.removalDefault, Removal()));
    lines.push_back(std::string("checksum: ") + OnOff(m_state.checksum));
    // Shows the stored flag, not the effective one: it can read "on" beside the note that this
    // version does not support the mode.
    lines.push_back(std::string("ascii mode: ") + OnOff(m_state.asciiMode) +
                    (m_controller.HasAsciiMode() ? "" : " (not supported by this version)"));
    return lines;
}

} // namespace duvid::sim
