/*
 * Replaces a serial port with state in memory that the test and the reader thread share.
 * FakeDriver gives each line it opens a shared pointer to its one FakeLineState, so the records
 * can still be read after the line is gone. Delivered events queue up until WaitEvent takes one
 * and adds its bytes to the waiting ones, which the line then counts and reads. A single condition
 * variable wakes both sides: the reader for an event or a cancel, the test when the reader is
 * idle. While a reader runs, a test that touches the fields directly must hold the mutex.
 */
#pragma once
// A scripted ISerialLine for driving CPorts and its reader thread
// deterministically: the test hands the reader events (a mask and the bytes
// that arrived with it) one at a time and waits until the reader is back in
// its event wait before it looks at the queue.
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serial/line.h"

// With no bytes, the event reports its mask alone and leaves the count of waiting bytes as it was.
struct FakeEvent {
    uint32_t mask;
    std::vector<uint8_t> bytes;
};

struct FakeLineState {
    std::mutex mutex;
    std::condition_variable changed;

    // Behaviour.
    bool openFails = false;
    // What a failing open says (devicePath is given on every open).
    duvid::serial::OpenFailure openFailure;
    std::string devicePath;
    // A set-up call that is told to fail is still recorded in setup before it returns false.
    bool buffersFail = false;
    bool timeoutsFail = false;
    bool settingsFail = false;
    bool purgeFails = false;
    bool eventMaskFails = false;
    uint32_t lastError = 0;
    // Makes the count -1, which differs from 0 for an empty line.
    bool countFails = false;
    // The next read fails after moving this many bytes (-1: reads succeed).
    int readFailsAfter = -1;
    // A failing write still reports and records the bytes it moved, up to writeLimit.
    bool writeFails = false;
    // A write moves at most this many bytes (a time-out), then succeeds.
    uint32_t writeLimit = UINT32_MAX;

    // What happened.
    int opens = 0;
    // Opening again does not clear this or the other records; they add up over all lines of the
    // driver.
    std::vector<std::string> setup;  // calls before the reader's loop, in order
    // The sizes asked for, not the bytes moved.
    std::vector<uint32_t> readSizes;
    int countCalls = 0;
    int clearErrorCalls = 0;
    std::vector<uint8_t> written;
    int writeCalls = 0;
    int waitCalls = 0;
    bool cancelled = false;
    bool destroyed = false;
    bool destroyedWhileInUse = false;
    // Counts calls inside WaitEvent, the one call that gives up the mutex midway; the destructor
    // could not run in the middle of the others.
    int callsInProgress = 0;

    // The line's state.
    std::deque<FakeEvent> events;
    std::vector<uint8_t> waiting;
    bool inWait = false;

    // Hands the reader one event.
    void Deliver(FakeEvent e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(e));
        changed.notify_all();
    }

    // Waits until the reader has taken every event and sits in its event
    // wait again; false after 10 s.
    bool WaitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Both conditions are needed. Just after Deliver the reader still counts as waiting
        // because it has not woken yet, and an empty queue alone may mean that it is busy with the
        // last event.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return inWait && events.empty(); });
    }
};

class FakeLine final : public duvid::serial::ISerialLine {
public:
    explicit FakeLine(std::shared_ptr<FakeLineState> state) : m_state(std::move(state)) {}
    ~FakeLine() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->destroyed = true;
        m_state->destroyedWhileInUse = m_state->callsInProgress != 0;
        m_state->changed.notify_all();
    }

    bool RequestBuffers(uint32_t in, uint32_t out) override
    {
        return Setup("RequestBuffers " + std::to_string(in) + " " + std::to_string(out), m_state->buffersFail);
    }
    bool SetTimeouts(uint32_t ms) override { return Setup("SetTimeouts " + std::to_string(ms), m_state->timeoutsFail); }
    bool ApplyLineSettings(const duvid::serial::LineSettings& s) override
    {
        // For 9600 baud and 8 data bits with the rest 0, the entry is "ApplyLineSettings baud 9600
        // data 8 stop 0 parity 0 flow 0".
        return Setup("ApplyLineSettings baud " + std::to_string(s.baudRate) + " data " + std::to_string(s.dataBits) +
                         " stop " + std::to_string(s.stopBits) + " parity " + std::to_string(s.parity) + " flow " +
                         std::to_string(s.flowControl),
                     m_state->settingsFail);
    }
    bool Purge() override { return Setup("Purge", m_state->purgeFails); }
    bool SetRxEventMask() override { return Setup("SetRxEventMask", m_state->eventMaskFails); }

    bool WaitEvent(uint32_t& mask) override
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // Raised before the wait releases the mutex, so that a destructor running meanwhile sees
        // the call and sets destroyedWhileInUse.
        ++m_state->callsInProgress;
        ++m_state->waitCalls;
        m_state->inWait = true;
        m_state->changed.notify_all();
        // The condition is checked before sleeping, so an event or a cancel that came before this
        // call is not missed.
        m_state->changed.wait(lock, [&] { return m_state->cancelled || !m_state->events.empty(); });
        m_state->inWait = false;
        --m_state->callsInProgress;
        mask = 0;
        // A cancel wins over queued events, which stay in the queue.
        if (m_state->cancelled)
            return false;
        FakeEvent e = std::move(m_state->events.front());
        m_state->events.pop_front();
        // Appended, because bytes that earlier reads left behind come first.
        m_state->waiting.insert(m_state->waiting.end(), e.bytes.begin(), e.bytes.end());
        mask = e.mask;
        return true;
    }

    int32_t ClearErrorAndCountWaiting() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->countCalls;
        if (m_state->countFails)
            return -1;
        return static_cast<int32_t>(m_state->waiting.size());
    }

    void ClearError() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->clearErrorCalls;
    }

    bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->readSizes.push_back(n);
        bool ok = true;
        // Never blocks: with 5 bytes waiting and n = 3 it moves 3 and leaves 2, and with none
        // waiting it succeeds with moved = 0.
        uint32_t take = n < m_state->waiting.size() ? n : static_cast<uint32_t>(m_state->waiting.size());
        if (m_state->readFailsAfter >= 0) {
            take = std::min<uint32_t>(take, static_cast<uint32_t>(m_state->readFailsAfter));
            // Fails one read only. With readFailsAfter = 2, 5 bytes waiting and n = 3, this read
            // moves 2 and returns false; the next finds the other 3 and succeeds.
            m_state->readFailsAfter = -1;
            ok = false;
        }
        std::copy(m_state->waiting.begin(), m_state->waiting.begin() + take, buffer);
        m_state->waiting.erase(m_state->waiting.begin(), m_state->waiting.begin() + take);
        moved = take;
        return ok;
    }

    bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->writeCalls;
        // With a limit of 4, a write of 10 bytes reports 4 and records just those.
        moved = std::min(n, m_state->writeLimit);
        m_state->written.insert(m_state->written.end(), data, data + moved);
        return !m_state->writeFails;
    }

    uint32_t LastError() const override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->lastError;
    }

    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Stays set until the driver's next Open, so a wait that begins after the cancel also
        // returns false at once.
        m_state->cancelled = true;
        m_state->changed.notify_all();
    }

private:
    bool Setup(const std::string& call, bool fails)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->setup.push_back(call);
        m_state->changed.notify_all();
        return !fails;
    }

    std::shared_ptr<FakeLineState> m_state;
};

class FakeDriver final : public duvid::serial::ISerialDriver {
public:
    std::shared_ptr<FakeLineState> state = std::make_shared<FakeLineState>();
    std::string lastPortName;

    std::unique_ptr<duvid::serial::ISerialLine> Open(const std::string& portName, const std::string&,
                                                     duvid::serial::OpenFailure& failure) override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->opens;
        lastPortName = portName;
        // The state outlives its lines: a cancel left from the previous one would end the new
        // reader's first wait at once.
        state->cancelled = false;
        state->destroyed = false;
        failure.devicePath = state->devicePath;
        if (state->openFails) {
            failure = state->openFailure;
            // The assignment above replaced the whole structure, so the path has to be put in
            // again.
            failure.devicePath = state->devicePath;
            return nullptr;
        }
        return std::make_unique<FakeLine>(state);
    }
};
