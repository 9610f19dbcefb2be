#include "sim/virtual_terminal.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace duvid::sim {

struct ScheduledByte {
    // When the byte has fully arrived, one byte time after it began.
    uint64_t dueUs;
    uint8_t byte;
};

// Bytes the device means to send from a given time on.
struct PendingSend {
    // The earliest start; a busy wire can push the real one back.
    uint64_t startUs;
    uint64_t order;  // among sends that start at the same time
    Bytes bytes;
};

class VirtualLine;

// One mutex guards all of this. The helpers here expect the caller to hold it, except PauseFor,
// which takes it itself.
struct VirtualTerminal::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;

    uint64_t nowUs = 0;
    std::vector<LineEvent> events;
    Controller controller;
    Responder responder;
    bool portPresent = true;
    serial::LineSettings lastSettings;

    // Sends not yet on the wire. They go out one after the other in the
    // order of their start times: an answer that leaves late does not hold
    // up bytes the device sends before it.
    std::vector<PendingSend> pending;
    uint64_t nextOrder = 0;
    // Bytes on the wire with their arrival times fixed, in order.
    std::deque<ScheduledByte> wire;
    // When the last byte placed so far ends. This can lie beyond the pause that placed it.
    uint64_t wireBusyUntilUs = 0;

    // The noise stream (Faults::streamRate): byte k leaves at
    // streamStartUs + k seconds / rate.
    uint32_t streamRate = 0;
    uint64_t streamStartUs = 0;
    uint64_t streamSent = 0;

    // Not owned. The driver sets it on opening and the line's destructor clears it; null means the
    // port is free.
    VirtualLine* open = nullptr;

    explicit Shared(std::string version) : controller(std::move(version)) {}

    // The device sends bytes from startUs on. Caller holds the mutex.
    void Schedule(const Bytes& bytes, uint64_t startUs)
    {
        if (!bytes.empty())
            pending.push_back({startUs, nextOrder++, bytes});
    }

    // Multiplying before dividing keeps rounding from adding up: at rate 3 the bytes leave after
    // 0, 333333, 666666 and 1000000 us. The rate must not be 0, so PutOnWire tests it first.
    uint64_t StreamByteUs(uint64_t k) const { return streamStartUs + k * 1000000 / streamRate; }

    // Follows a change of the stream fault: a new rate starts now.
    void FollowStream()
    {
        const uint32_t rate = controller.GetFaults().streamRate;
        // An unchanged rate returns here, so the stream keeps its rhythm across pauses instead of
        // starting again at each one.
        if (rate == streamRate)
            return;
        streamRate = rate;
        streamStartUs = nowUs;
        streamSent = 0;
    }

    // Fixes the arrival times of every byte that starts before endUs, one
    // byte time apart, the wire carrying one byte at a time.
    void PutOnWire(uint64_t endUs)
    {
        for (;;) {
            // Finds the earliest start; among equal starts the send scheduled first wins.
            auto next = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (next == pending.end() || it->startUs < next->startUs ||
                    (it->startUs == next->startUs && it->order < next->order))
                    next = it;
            // The comparison is strict, so a pending send goes before a noise byte due at the same
            // moment.
            const bool streamFirst = streamRate > 0 && (next == pending.end() ||
                                                        StreamByteUs(streamSent) < next->startUs);
            // With nothing left to send the start becomes endUs, which makes the test below end
            // the loop.
            const uint64_t startUs = streamFirst ? StreamByteUs(streamSent)
                                     : next != pending.end() ? next->startUs
                                                             : endUs;
            const uint64_t beginUs = startUs > wireBusyUntilUs ? startUs : wireBusyUntilUs;
            // Tests the real beginning, not the planned one: a send planned for 5000 us on a wire
            // busy until 8000 stays pending in a pause that ends at 7000. There a send with an
            // earlier start can still overtake it.
            if (beginUs >= endUs)
                return;
            Bytes bytes;
            if (streamFirst) {
                bytes.push_back(sim::wire::kNoise);
                ++streamSent;
            } else {
                // The bytes are moved out before erase, which invalidates next; the following
                // round searches afresh.
                bytes = std::move(next->bytes);
                pending.erase(next);
            }
            // A send is placed whole once it begins, even past endUs, so noise can't split it.
            // Three bytes beginning at 0 are due at 1042, 2084 and 3126 us.
            uint64_t t = beginUs;
            for (uint8_t b : bytes) {
                t += kByteTimeUs;
                wire.push_back({t, b});
            }
            wireBusyUntilUs = t;
        }
    }

    void Record(LineEvent::Kind kind, Bytes bytes = {}, uint32_t ms = 0)
    {
        events.push_back({kind, nowUs, std::move(bytes), ms});
    }

    void PauseFor(uint32_t ms);
};

// The host's end of the line. Its receive queue and flags are guarded by the shared mutex, because
// PauseFor fills the queue while the reader thread empties it.
class VirtualLine final : public serial::ISerialLine {
public:
    explicit VirtualLine(std::shared_ptr<VirtualTerminal::Shared> shared) : m_shared(std::move(shared)) {}

    ~VirtualLine() override
    {
        std::lock_guard lock(m_shared->mutex);
        // Clearing open and notifying releases a pause that is waiting for this line, so it does
        // not call Drained on a destroyed object.
        if (m_shared->open == this)
            m_shared->open = nullptr;
        m_shared->Record(LineEvent::Kind::Close);
        m_shared->changed.notify_all();
    }

    bool RequestBuffers(uint32_t, uint32_t) override { return true; }
    bool SetTimeouts(uint32_t) override { return true; }
    bool ApplyLineSettings(const serial::LineSettings& s) override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->lastSettings = s;
        return true;
    }
    bool Purge() override
    {
        std::lock_guard lock(m_shared->mutex);
        // Drops only bytes already delivered; those pending or on the wire still arrive later.
        m_rx.clear();
        return true;
    }
    bool SetRxEventMask() override { return true; }

    bool WaitEvent(uint32_t& mask) override
    {
        std::unique_lock lock(m_shared->mutex);
        // Back in the wait with nothing left to read: every byte delivered
        // so far is in the receive queue now.
        m_readerWaiting = true;
        m_shared->changed.notify_all();
        // The reader and the pause wait on the same condition variable, so each side uses
        // notify_all and checks its own condition.
        m_shared->changed.wait(lock, [this] { return m_cancelled || !m_rx.empty(); });
        m_readerWaiting = false;
        // Cancelling wins over bytes still in the queue.
        mask = m_cancelled ? 0 : serial::kEventRxChar;
        return !m_cancelled;
    }

    int32_t ClearErrorAndCountWaiting() override
    {
        std::lock_guard lock(m_shared->mutex);
        return static_cast<int32_t>(m_rx.size());
    }

    void ClearError() override {}

    // Does not block: it hands over what is there, up to n bytes, and an empty queue is a success
    // with moved at 0.
    bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) override
    {
        std::lock_guard lock(m_shared->mutex);
        moved = 0;
        while (moved < n && !m_rx.empty()) {
            buffer[moved++] = m_rx.front();
            m_rx.pop_front();
        }
        return true;
    }

    bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) override
    {
        std::lock_guard lock(m_shared->mutex);
        const Bytes written(data, data + n);
        m_shared->Record(LineEvent::Kind::Write, written);
        // The responder runs with the mutex held, so it must not call VirtualTerminal methods that
        // lock it.
        const Bytes answer = m_shared->responder ? m_shared->responder(written)
                                                 : m_shared->controller.Receive(written);
        // The answer starts once the frame is through and looked at (and
        // as much later as the late-answer fault says).
        const uint64_t lateUs = uint64_t{m_shared->controller.GetFaults().lateAckMs} * 1000;
        // A 5-byte frame written at 0 is answered from 5 * 1042 + 1000 = 6210 us, and the first
        // answer byte is due at 7252. A late fault of 20 ms moves that start to 26210. The delay
        // applies to a responder's answer too.
        m_shared->Schedule(answer, m_shared->nowUs + n * VirtualTerminal::kByteTimeUs +
                                       VirtualTerminal::kTurnaroundUs + lateUs);
        moved = n;
        return true;
    }

    uint32_t LastError() const override { return 0; }

    void Cancel() override
    {
        std::lock_guard lock(m_shared->mutex);
        // Stays set for the life of the line. It ends WaitEvent and also makes Drained true, so a
        // pause doesn't wait for a reader that is leaving.
        m_cancelled = true;
        m_shared->changed.notify_all();
    }

    // With the mutex held.
    void Deliver(uint8_t b)
    {
        if (!m_cancelled)
            m_rx.push_back(b);
    }
    // An empty queue alone is not enough: the reader may have taken the bytes and still be working
    // on them. Being back in WaitEvent shows that it has finished.
    bool Drained() const { return m_cancelled || (m_rx.empty() && m_readerWaiting); }

private:
    std::shared_ptr<VirtualTerminal::Shared> m_shared;
    std::deque<uint8_t> m_rx;
    bool m_readerWaiting = false;
    bool m_cancelled = false;
};

// The clock stays at the pause's beginning until the reader has drained the line, so anything
// recorded meanwhile carries the starting time.
void VirtualTerminal::Shared::PauseFor(uint32_t ms)
{
    std::unique_lock lock(mutex);
    Record(LineEvent::Kind::Pause, {}, ms);
    const uint64_t endUs = nowUs + uint64_t{ms} * 1000;
    FollowStream();
    PutOnWire(endUs);
    bool delivered = false;
    // A byte due exactly at the end is still delivered. One that begins at 0 is due at 1042 us, so
    // a pause of 1 ms misses it and one of 2 ms delivers it.
    while (!wire.empty() && wire.front().dueUs <= endUs) {
        // Bytes that reach a closed port are lost, as on a real line.
        if (open)
            open->Deliver(wire.front().byte);
        wire.pop_front();
        delivered = true;
    }
    if (delivered) {
        changed.notify_all();
        // The wait releases the mutex, which the reader needs for Read and WaitEvent. It is
        // skipped when nothing was delivered, as the reader then has nothing new to fetch.
        changed.wait(lock, [this] { return open == nullptr || open->Drained(); });
    }
    nowUs = endUs;
}

namespace {

class VirtualDriver final : public serial::ISerialDriver {
public:
    explicit VirtualDriver(std::shared_ptr<VirtualTerminal::Shared> shared) : m_shared(std::move(shared)) {}

    std::unique_ptr<serial::ISerialLine> Open(const std::string& portName, const std::string&, serial::OpenFailure&) override
    {
        std::lock_guard lock(m_shared->mutex);
        // Exclusive, like the real port: a second opening fails.
        if (!m_shared->portPresent || portName != "COM5" || m_shared->open != nullptr) {
            m_shared->Record(LineEvent::Kind::OpenFailed);
            return nullptr;
        }
        auto line = std::make_unique<VirtualLine>(m_shared);
        m_shared->open = line.get();
        m_shared->Record(LineEvent::Kind::Open);
        return line;
    }

private:
    std::shared_ptr<VirtualTerminal::Shared> m_shared;
};

} // namespace

// The time is 0 in these shorthands because SameSteps ignores it; comparing with == would include
// it.
LineEvent OpenEvent()
{
    return {LineEvent::Kind::Open, 0, {}, 0};
}
LineEvent OpenFailedEvent()
{
    return {LineEvent::Kind::OpenFailed, 0, {}, 0};
}
LineEvent CloseEvent()
{
    return {LineEvent::Kind::Close, 0, {}, 0};
}
LineEvent WriteEvent(Bytes bytes)
{
    return {LineEvent::Kind::Write, 0, std::move(bytes), 0};
}
LineEvent PauseEvent(uint32_t ms)
{
    return {LineEvent::Kind::Pause, 0, {}, ms};
}

// Order and count must match as well, so one extra pause makes the lists differ.
bool SameSteps(const std::vector<LineEvent>& actual, const std::vector<LineEvent>& expected)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i].kind != expected[i].kind || actual[i].bytes != expected[i].bytes ||
            actual[i].ms != expected[i].ms)
            return false;
    }
    return true;
}

std::string Describe(const std::vector<LineEvent>& events)
{
    std::string s;
    for (const LineEvent& e : events) {
        // Whole milliseconds, rounded down: an event at 1999 us shows as 1ms.
        s += "  @" + std::to_string(e.timeUs / 1000) + "ms ";
        switch (e.kind) {
        case LineEvent::Kind::Open: s += "open"; break;
        case LineEvent::Kind::OpenFailed: s += "open failed"; break;
        case LineEvent::Kind::Close: s += "close"; break;
        case LineEvent::Kind::Write: s += "write " + HexBytes(e.bytes); break;
        case LineEvent::Kind::Pause: s += "pause " + std::to_string(e.ms); break;
        }
        s += "\n";
    }
    return s;
}

// The driver and the pause function each take a share of m_shared, so it must be built first.
// Members are destroyed in reverse, so the driver is uninstalled before it is deleted; keep the
// declaration order.
VirtualTerminal::VirtualTerminal(std::string versionText)
    : m_shared(std::make_shared<Shared>(std::move(versionText))),
      m_driver(std::make_unique<VirtualDriver>(m_shared)),
      m_pause([shared = m_shared](uint32_t ms) { shared->PauseFor(ms); }),
      m_driverInstall(m_driver.get())
{
}

VirtualTerminal::~VirtualTerminal() = default;

// Returns the reference without taking the mutex, so use it only while no other thread is writing
// to the line.
Controller& VirtualTerminal::GetController()
{
    return m_shared->controller;
}

// Affects later openings only; a line already open goes on working.
void VirtualTerminal::SetPortPresent(bool present)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->portPresent = present;
}

void VirtualTerminal::SetResponder(Responder responder)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->responder = std::move(responder);
}

void VirtualTerminal::DeviceSends(const Bytes& bytes, uint32_t delayMs)
{
    std::lock_guard lock(m_shared->mutex);
    // Widening before the multiplication keeps delays above 4294967 ms from wrapping in 32 bits.
    m_shared->Schedule(bytes, m_shared->nowUs + uint64_t{delayMs} * 1000);
}

void VirtualTerminal::PressKey(const std::array<uint8_t, 8>& id)
{
    std::lock_guard lock(m_shared->mutex);
    // The bytes start now but reach the host only in a later pause, as do those of RemoveKey.
    m_shared->Schedule(m_shared->controller.Function<DallasFunction>().KeyRead(id), m_shared->nowUs);
}

void VirtualTerminal::RemoveKey()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->Schedule(m_shared->controller.Function<DallasFunction>().KeyRemoved(), m_shared->nowUs);
}

uint64_t VirtualTerminal::NowUs() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->nowUs;
}

// Returns a copy, so the caller can keep it while the line goes on recording.
std::vector<LineEvent> VirtualTerminal::Events() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->events;
}

std::vector<Bytes> VirtualTerminal::Writes() const
{
    std::lock_guard lock(m_shared->mutex);
    std::vector<Bytes> out;
    for (const LineEvent& e : m_shared->events)
        if (e.kind == LineEvent::Kind::Write)
            out.push_back(e.bytes);
    return out;
}

std::vector<uint32_t> VirtualTerminal::Pauses() const
{
    std::lock_guard lock(m_shared->mutex);
    std::vector<uint32_t> out;
    for (const LineEvent& e : m_shared->events)
        if (e.kind == LineEvent::Kind::Pause)
            out.push_back(e.ms);
    return out;
}

// Clears only the record: the clock runs on and bytes in flight still arrive, so later events
// don't start again from 0.
void VirtualTerminal::ClearEvents()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->events.clear();
}

serial::LineSettings VirtualTerminal::LastSettings() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->lastSettings;
}

bool VirtualTerminal::IsOpen() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->open != nullptr;
}

} // namespace duvid::sim
