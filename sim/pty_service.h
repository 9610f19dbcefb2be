#pragma once
// The simulated terminal in real time on a pseudo-terminal: the host opens
// the slave side (its device path) as its serial port, and the controller
// model answers on the master side as bytes arrive.
//
// Run() serves the line on the calling thread until Stop(). Text commands
// (sim/commands.h) come in as lines on a descriptor (duvid-sim passes its
// standard input); other threads reach the controller through Call(), which
// runs a function on the service thread.
//
// While no host has the slave open, the master reports a hang-up at once on
// every poll; the service then rests kIdleRecheckMs between looks instead
// of spinning, and answers again as soon as a host opens the port.
//
// A pseudo-terminal keeps the slave's exclusive flag (TIOCEXCL) while its
// master is open: a host killed before it could clear the flag would leave
// the port busy for every later host. When the last host goes, the service
// clears a flag left behind (opening the slave past the flag needs root;
// without it the service says so).
//
// The timing faults run on the service's clock: under the late-answer
// fault an answer waits its time in a list, and the noise stream sends
// its bytes as they fall due; the poll's time-out wakes the loop for
// both. Stream bytes that the host does not take in are dropped once
// kMaxBacklog bytes wait to go out, so a stream never grows without bound.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/commands.h"
#include "sim/controller.h"
#include "sim/dallas.h"

namespace duvid::sim {

class PtyService {
public:
    static constexpr int kIdleRecheckMs = 20;
    static constexpr size_t kMaxBacklog = 4096;

    explicit PtyService(std::string versionText = Controller::kDefaultVersion);
    ~PtyService();
    PtyService(const PtyService&) = delete;
    PtyService& operator=(const PtyService&) = delete;

    // Creates the pseudo-terminal in raw mode. False with a reason on failure.
    bool Open(std::string& error);
    // Serves on an existing serial device instead of a new pseudo-terminal:
    // a UART wired to the host's port (in a VM, a second 16550 whose line
    // runs to the port under test). Raw 9600 8N1, no flow control. False
    // with a reason on failure.
    bool OpenLine(const std::string& path, std::string& error);
    // The slave's device path, e.g. /dev/pts/3.
    const std::string& DevicePath() const { return m_devicePath; }

    // Serves until Stop() or a "quit" command. commandFd < 0: no commands.
    // Output of the commands goes to out (may be empty), traffic, when
    // traced, to trace.
    using TextSink = std::function<void(const std::string&)>;
    void Run(int commandFd, TextSink out, TextSink trace = {});

    // Ends Run(). Safe from any thread and from a signal handler.
    void Stop();

    // Runs fn on the service thread (or at once when Run is not running)
    // and waits for it.
    void Call(const std::function<void(Controller&)>& fn);
    // Runs one text command (sim/commands.h) on the service thread, sends
    // its bytes to the host, and gives its output.
    std::string Command(const std::string& line);

    // Commands for other simulated devices (the USB ones): the hook sees
    // every command line first, on the service thread with the controller,
    // and gives an outcome for the lines that are its own, nullopt for the
    // rest. Set before Run.
    using CommandHook = std::function<std::optional<CommandOutcome>(Controller&, const std::string&)>;
    void SetCommandHook(CommandHook hook) { m_hook = std::move(hook); }

private:
    void Send(const Bytes& bytes);
    void ServiceMaster(short revents, const TextSink& trace);
    void Flush();
    void RunPending();
    void HandleCommandInput(int fd, bool& open, const TextSink& out, const TextSink& trace);
    using Clock = std::chrono::steady_clock;
    // Sends what the timing faults hold that is due by now; gives the time
    // until the next such send in ms, or -1 when nothing waits.
    int SendTimed(const TextSink& trace);

    CommandOutcome RunCommand(Controller& c, const std::string& line);

    // After the last host closed the port: clears the exclusive flag that a
    // host which ended without clearing it (killed) left on the slave.
    void ClearStaleExclusive(const TextSink& trace);

    CommandHook m_hook;
    Controller m_controller;
    int m_master = -1;
    int m_wake[2] = {-1, -1};
    std::string m_devicePath;
    Bytes m_outgoing;
    std::string m_commandBuffer;
    std::atomic<bool> m_stop{false};
    bool m_running = false;  // guarded by m_callMutex
    bool m_hungUp = false;
    std::chrono::steady_clock::time_point m_hungUpAt;
    // A host had the port open since the last hang-up.
    bool m_hostSeen = false;

    struct Delayed {
        Clock::time_point due;
        Bytes bytes;
    };
    std::vector<Delayed> m_delayed;  // late answers, in the order they fall due
    uint32_t m_streamRate = 0;
    Clock::time_point m_streamStart;
    uint64_t m_streamSent = 0;

    std::mutex m_callMutex;  // one Call at a time, and the pending list
    std::vector<std::function<void()>> m_pending;
};

} // namespace duvid::sim
