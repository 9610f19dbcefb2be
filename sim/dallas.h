#pragma once
// The Dallas key reader: a device function of the simulated controller,
// beside the card reader's serial side (sim/cardreader.h). Its stored
// settings and codes, its queries and setting commands, and the bytes it
// sends on its own when a key is read or taken away.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace duvid::sim {

// The Dallas reader's stored settings and codes.
struct DallasState {
    bool enabled = true;
    bool prefixDefault = true;
    Bytes prefix;  // the user-defined prefix (may be empty)
    bool suffixDefault = true;
    Bytes suffix;
    bool removalEnabled = true;
    bool removalDefault = true;
    Bytes removal;
    bool checksum = false;
    bool asciiMode = false;
};

class DallasFunction : public DeviceFunction {
public:
    static constexpr uint8_t kQuerySettings = 0x12;
    static constexpr uint8_t kQueryPrefix = 0x13;
    static constexpr uint8_t kQuerySuffix = 0x14;
    static constexpr uint8_t kQueryRemoval = 0x15;
    static constexpr uint8_t kSetEnable = 0x16;
    static constexpr uint8_t kSetPrefix = 0x17;
    static constexpr uint8_t kSetSuffix = 0x18;
    static constexpr uint8_t kSetRemovalEnable = 0x19;
    static constexpr uint8_t kSetRemoval = 0x1A;
    static constexpr uint8_t kSetChecksum = 0x1B;
    static constexpr uint8_t kSetAscii = 0x1C;

    static const Bytes kDefaultPrefix;   // DLE STX
    static const Bytes kDefaultSuffix;   // DLE ETX
    static const Bytes kDefaultRemoval;  // NUL

    explicit DallasFunction(const Controller& controller) : m_controller(controller) {}

    const char* Name() const override { return "dallas"; }
    void Register(Controller& controller) override;
    std::vector<std::string> Describe() const override;

    DallasState& State() { return m_state; }
    const DallasState& State() const { return m_state; }

    // Key events: the bytes the controller sends on its own for them.
    // A key read sends prefix, the key's data, the checksum when it is on,
    // suffix. The data is the 8 id bytes, or in ASCII mode their 16
    // upper-case hexadecimal digits; the checksum is the 8-bit sum of the 8
    // id bytes, in ASCII mode as two hexadecimal digits. Nothing when
    // Dallas reading is off, or the controller is silent (Controller::Silent).
    Bytes KeyRead(const std::array<uint8_t, 8>& id) const;
    // The removal code when a key is taken away; nothing when Dallas reading
    // or the removal code is off, or the controller is silent.
    Bytes KeyRemoved() const;

    const Bytes& Prefix() const { return m_state.prefixDefault ? kDefaultPrefix : m_state.prefix; }
    const Bytes& Suffix() const { return m_state.suffixDefault ? kDefaultSuffix : m_state.suffix; }
    const Bytes& Removal() const { return m_state.removalDefault ? kDefaultRemoval : m_state.removal; }

private:
    Answer OnQuerySettings(const Command& c);
    Answer OnSwitch(const Command& c, bool& flag);
    Answer OnSetAscii(const Command& c);
    Answer OnSetCode(const Command& c, bool& isDefault, Bytes& code);

    const Controller& m_controller;
    DallasState m_state;
};

} // namespace duvid::sim
