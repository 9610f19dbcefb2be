#pragma once
// The simulated terminal on an in-process serial line, in virtual time, for
// tests. While the object lives it is the process's serial driver (every
// CPorts::Open reaches it) and its virtual clock is the pause function.
//
// How time works: the clock moves only in duvid::Pause. A frame written by
// the host goes to the controller model at once; the bytes of its answer
// become due at a virtual time a few milliseconds later (the line time at
// 9600 baud), or later still under the late-answer fault. Whatever the
// device sends (answers, key events, the noise stream of the stream fault)
// goes out one byte at a time in the order of the times it was sent. A pause first delivers the bytes that fall due before it
// ends, waits until the port's real reader thread has moved them into
// m_RxQueue and is back waiting for the line, and only then moves the
// clock to its end. So a test sees exactly what the host would see after
// each pause, and a run of the 11 x 600 ms failing version query takes
// milliseconds.
//
// Every open, failed open, close, write and pause is recorded with its
// virtual time, so a test can assert the whole exchange.
//
// Thread use: construct, configure and inspect from the thread that runs
// the exchanges (the test's "window thread"); the port's reader thread
// only touches the line.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/pause.h"
#include "serial/line.h"
#include "sim/controller.h"
#include "sim/dallas.h"

namespace duvid::sim {

struct LineEvent {
    enum class Kind { Open, OpenFailed, Close, Write, Pause };
    Kind kind;
    uint64_t timeUs;  // virtual time; for a pause, when it began
    Bytes bytes;      // Write: the bytes written
    uint32_t ms = 0;  // Pause: its length

    bool operator==(const LineEvent&) const = default;
};

// Shorthands for expected event lists.
LineEvent OpenEvent();
LineEvent OpenFailedEvent();
LineEvent CloseEvent();
LineEvent WriteEvent(Bytes bytes);
LineEvent PauseEvent(uint32_t ms);
// Compares kinds, bytes and pause lengths, not times.
bool SameSteps(const std::vector<LineEvent>& actual, const std::vector<LineEvent>& expected);
std::string Describe(const std::vector<LineEvent>& events);

class VirtualTerminal {
public:
    // One byte at 9600 baud, 8N1: ten bits.
    static constexpr uint64_t kByteTimeUs = 1042;
    // What the controller takes to look at a frame before it answers.
    static constexpr uint64_t kTurnaroundUs = 1000;

    explicit VirtualTerminal(std::string versionText = Controller::kDefaultVersion);
    // Restores the platform driver and the previous pause function. Close
    // every port first.
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    Controller& GetController();

    // The port name served ("COM5"); opening it fails while absent.
    void SetPortPresent(bool present);

    // Answers written bytes with a script instead of the controller model:
    // the function gets each write and gives the bytes to send back. An
    // empty function brings the model back.
    using Responder = std::function<Bytes(const Bytes& written)>;
    void SetResponder(Responder responder);

    // The device sends bytes on its own, starting delayMs from now (after
    // whatever it is still sending then).
    void DeviceSends(const Bytes& bytes, uint32_t delayMs = 0);
    void PressKey(const std::array<uint8_t, 8>& id);
    void RemoveKey();

    uint64_t NowUs() const;
    std::vector<LineEvent> Events() const;
    std::vector<Bytes> Writes() const;
    std::vector<uint32_t> Pauses() const;
    void ClearEvents();
    // The line settings of the last opening.
    serial::LineSettings LastSettings() const;
    bool IsOpen() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<serial::ISerialDriver> m_driver;
    ScopedPauseFunction m_pause;
    ScopedInstall<&serial::SetSerialDriver> m_driverInstall;
};

} // namespace duvid::sim
