#pragma once
// A model of the terminal controller's firmware, seen from the device side
// of the serial line: it takes the bytes the host writes, finds the command
// frames in them, applies or answers each command, and gives back the bytes
// it sends in answer. Its device functions also send bytes on their own
// (a Dallas key event), and it can misbehave on demand (faults).
//
// The wire values here are written out on their own, not taken from the
// host's headers, so that a wrong constant on one side shows up as a
// failed exchange instead of being mirrored on both.
//
// The controller serves several device functions behind one frame format.
// Each function registers its commands in the controller's dispatch table
// (code -> how many bytes follow the argument, and the handler) and is
// found by its type (Function<T>()): the Dallas reader (sim/dallas.h), and
// beside it the card reader's serial side (sim/cardreader.h). The firmware
// version query (0x10) and the faults belong to the controller itself, as
// every function shares them: the card reader's version is the controller's
// version text.
//
// Not thread-safe: whoever drives it from several threads locks around it.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace duvid::sim {

using Bytes = std::vector<uint8_t>;

namespace wire {
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
// What the model sends as line noise ahead of an ACK, and as the bytes of
// a noise stream (never ACK or DLE).
constexpr uint8_t kNoise = 0x15;
// The argument of a command that asks for a setting rather than sets it.
constexpr uint8_t kArgQuery = 0xFF;

// The check byte of a reply: the sum of its bytes, modulo 256.
uint8_t Sum(std::span<const uint8_t> bytes);
// For commands that carry nothing after their argument.
inline size_t NoTrailing(uint8_t)
{
    return 0;
}
} // namespace wire

// A command frame as the controller received it.
struct Command {
    uint8_t code = 0;
    uint8_t argument = 0;
    Bytes data;  // the bytes after the argument, if the command takes any
};

// What a command handler answers.
struct Answer {
    enum class Kind {
        None,       // nothing at all (unknown or refused command)
        Ack,        // the ACK byte alone
        Frame,      // ACK, DLE STX, type, payload, sum of payload, DLE ETX
        CodeFrame,  // ACK, DLE STX, type, length, code, sum of code, DLE ETX
    };
    Kind kind = Kind::None;
    uint8_t type = 0;
    Bytes data;

    static Answer Nothing() { return {}; }
    static Answer Acknowledge() { return {Kind::Ack, 0, {}}; }
    static Answer Reply(uint8_t type, Bytes payload) { return {Kind::Frame, type, std::move(payload)}; }
    static Answer CodeReply(uint8_t type, Bytes code) { return {Kind::CodeFrame, type, std::move(code)}; }
};

class Controller;

// One entry of the dispatch table.
struct CommandEntry {
    // Bytes that follow the argument in the frame, given the argument.
    std::function<size_t(uint8_t argument)> trailing;
    std::function<Answer(const Command&)> handle;
};

// A device function served by the controller (the Dallas reader, the card
// reader's serial side).
class DeviceFunction {
public:
    virtual ~DeviceFunction() = default;
    virtual const char* Name() const = 0;
    // Puts the function's commands into the controller's table.
    virtual void Register(Controller& controller) = 0;
    // Lines describing the stored settings, for "show".
    virtual std::vector<std::string> Describe() const = 0;
};

// Misbehaviour on demand. Counts run down as they are used.
struct Faults {
    bool silence = false;  // frames are neither applied nor answered
    int noiseBytes = 0;    // noise bytes ahead of every ACK
    int badChecksums = 0;  // the next n reply frames carry a wrong checksum
    int dropAcks = 0;      // the next n ACK bytes are not sent
    // -1: off. Otherwise the controller answers this many more commands and
    // then nothing at all (frames are neither applied nor answered).
    int stopAfter = -1;
    // -1: off. Otherwise frames with this command code are neither applied
    // nor answered; every other command is served as usual.
    int noAckCode = -1;
    // -1: off. Otherwise frames with this command code are acknowledged as
    // usual and not applied: the device keeps what it held.
    int keepCode = -1;
    // -1: off. Otherwise a frame with this command code is applied, and
    // then nothing is answered any more, its ACK included (silence): the
    // line went down just after the command took effect.
    int hangAfterCode = -1;
    // Timing faults: the model gives bytes, the line that carries them
    // (the virtual-time line, the pseudo-terminal service) applies these.
    // Every answer to a frame leaves this many ms later than it would.
    uint32_t lateAckMs = 0;
    // Noise bytes (wire::kNoise) sent on their own at this many bytes a
    // second, for as long as it is set; 0: none.
    uint32_t streamRate = 0;
};

// The most a 9600-baud line carries (ten bits a byte): the fastest stream.
constexpr uint32_t kMaxStreamRate = 960;
// The longest answer delay that the late-ACK fault takes, in ms.
constexpr uint32_t kMaxLateAckMs = 60000;
// The most noise bytes the noise fault puts ahead of an ACK: a receive
// queue's worth. Each answer is built whole, so a count typed without a
// bound would be allocated with every ACK.
constexpr uint32_t kMaxNoiseBytes = 4096;
// The longest code a code reply carries: its length is one byte.
constexpr size_t kMaxCodeReplyBytes = 255;

class Controller {
public:
    static constexpr uint8_t kQueryVersion = 0x10;
    static constexpr const char* kDefaultVersion = "STD 2.02";

    explicit Controller(std::string versionText = kDefaultVersion);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Bytes from the host, in any pieces. Gives the bytes the controller
    // sends in answer to the frames they complete, in order.
    Bytes Receive(std::span<const uint8_t> bytes);

    // Adds a device function and lets it register its commands; a later
    // registration of the same code replaces the earlier one.
    DeviceFunction& AddFunction(std::unique_ptr<DeviceFunction> function);
    void Register(uint8_t code, CommandEntry entry);

    // The first device function of type F; nullptr when none was added.
    template <typename F>
    F* FindFunction() const
    {
        for (const auto& f : m_functions)
            if (auto* typed = dynamic_cast<F*>(f.get()))
                return typed;
        return nullptr;
    }
    // The device function of type F, which must have been added.
    template <typename F>
    F& Function() const
    {
        F* f = FindFunction<F>();
        if (!f)
            std::abort();  // a model built without the function it is asked for
        return *f;
    }

    void SetVersionText(std::string text) { m_versionText = std::move(text); }
    const std::string& VersionText() const { return m_versionText; }
    // The model's own reading of its version text ("... 2.02" -> 202; 0 when
    // it does not end in d.dd). Firmware from 2.02 on has ASCII mode.
    int VersionNumber() const;
    bool HasAsciiMode() const { return VersionNumber() >= 202; }

    Faults& GetFaults() { return m_faults; }
    const Faults& GetFaults() const { return m_faults; }
    void ClearFaults() { m_faults = Faults{}; }

    // Whether the controller sends nothing at all, neither answers nor
    // what its functions send on their own (fault silence, or stopafter
    // run down).
    bool Silent() const { return m_faults.silence || m_faults.stopAfter == 0; }

    // The complete frames received, in order (also those not answered):
    // the most recent (sim/recent.h).
    const std::vector<Command>& Received() const { return m_received; }

    // Lines describing the version, faults and every function's settings.
    std::vector<std::string> Describe() const;

private:
    enum class ParseState { Hunt, Dle, Enq, Code, Argument, Trailing };

    void OnFrame(Command command, Bytes& out);
    void Encode(const Answer& answer, Bytes& out);
    void PutAck(Bytes& out);

    std::string m_versionText;
    Faults m_faults;
    std::map<uint8_t, CommandEntry> m_table;
    std::vector<std::unique_ptr<DeviceFunction>> m_functions;
    std::vector<Command> m_received;

    ParseState m_state = ParseState::Hunt;
    Command m_partial;
    size_t m_trailing = 0;
};

// "0123456789ABCDEF" -> the 8 id bytes; false when it is not 16 hex digits.
bool ParseKeyId(const std::string& hex, std::array<uint8_t, 8>& id);
// Bytes as upper-case hexadecimal pairs separated by spaces.
std::string HexBytes(std::span<const uint8_t> bytes);

} // namespace duvid::sim
