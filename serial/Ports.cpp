#include "serial/Ports.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kDriverBufferBytes = 4086;
constexpr uint32_t kWriteMsPerByte = 100;
constexpr uint32_t kReadChunkBytes = 2048;

// Ids handed to reader threads: nonzero, so that 0 keeps meaning "no reader".
std::atomic<uint32_t> g_lastThreadId{0};

uint32_t NextThreadId()
{
    uint32_t id;
    do {
        id = g_lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (id == 0);
    return id;
}

} // namespace

CPorts::CPorts() : m_dwThreadId(0), m_bConnected(0)
{
    m_RxQueue.Clear();
}

CPorts::CPorts(std::string devicePath) : CPorts()
{
    m_strDevicePath = std::move(devicePath);
}

CPorts::~CPorts()
{
    if (m_hComm)
        Close();
}

int CPorts::Open(const std::string& portName, uint32_t baudRate, uint8_t dataBits,
                 uint8_t stopBits, uint8_t parity, uint8_t flowControl)
{
    if (m_hComm)
        return 0;
    m_bHungUp.store(false);
    m_lastOpenFailure = {};

    duvid::serial::OpenFailure failure;
    std::unique_ptr<duvid::serial::ISerialLine> line = duvid::serial::CurrentSerialDriver().Open(portName, m_strDevicePath, failure);
    if (!line) {
        if (failure.reason == duvid::serial::OpenFailureReason::None)
            failure.reason = duvid::serial::OpenFailureReason::Other;
        return FailOpen(portName, std::move(failure));
    }

    line->RequestBuffers(kDriverBufferBytes, kDriverBufferBytes);
    if (!line->SetTimeouts(kWriteMsPerByte))
        return FailOpenStep(portName, std::move(failure), "line time-outs", static_cast<int>(line->LastError()));

    duvid::serial::LineSettings settings;
    settings.baudRate = baudRate;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    settings.flowControl = flowControl;
    if (!line->ApplyLineSettings(settings))
        return FailOpenStep(portName, std::move(failure), "line settings", static_cast<int>(line->LastError()));

    line->Purge();
    // No byte from an earlier opening survives. Safe: no reader runs now.
    m_RxQueue.Clear();
    m_hComm = std::move(line);

    m_bConnected.store(1);
    // The id is in place before the thread runs, so that a reader that ends
    // at once (failed set-up) cannot have its 0 overwritten afterwards.
    m_dwThreadId.store(NextThreadId());
    try {
        m_hThread = std::thread(&CPorts::ThreadReadComm, this);
    } catch (const std::system_error& e) {
        m_dwThreadId.store(0);
        Close();
        return FailOpenStep(portName, std::move(failure), "reader thread", e.code().value());
    } catch (const std::exception&) {
        m_dwThreadId.store(0);
        Close();
        return FailOpenStep(portName, std::move(failure), "reader thread", 0);
    }

    m_strPortName = portName;
    return 1;
}

int CPorts::FailOpen(const std::string& portName, duvid::serial::OpenFailure failure)
{
    m_lastOpenFailure = std::move(failure);
    duvid::serial::ReportOpenFailure(duvid::serial::DescribeOpenFailure(portName, m_lastOpenFailure));
    return 0;
}

int CPorts::FailOpenStep(const std::string& portName, duvid::serial::OpenFailure failure, const char* step, int error)
{
    failure.reason = duvid::serial::OpenFailureReason::Other;
    failure.error = error;
    failure.detail = step;
    return FailOpen(portName, std::move(failure));
}

int CPorts::Close()
{
    if (!m_hComm)
        return 0;

    m_bConnected.store(0);
    // Ends the reader's pending event wait, as closing the handle does on
    // Windows; the device itself is released below, once no reader uses it.
    m_hComm->Cancel();

    {
        std::unique_lock<std::mutex> lock(m_readerEndMutex);
        m_readerEnded.wait(lock, [this] { return m_dwThreadId.load(std::memory_order_acquire) == 0; });
    }
    if (m_hThread.joinable())
        m_hThread.join();

    m_hComm.reset();
    return 1;
}

uint32_t CPorts::Write(const void* data, uint32_t length)
{
    if (!m_hComm)
        return 0;
    uint32_t moved = 0;
    if (m_hComm->Write(static_cast<const uint8_t*>(data), length, moved))
        return moved;
    m_hComm->ClearError();
    return 0;
}

uint32_t CPorts::Read(void* buffer, uint32_t capacity)
{
    if (!m_hComm)
        return 0;
    duvid::serial::ISerialLine& line = *m_hComm;
    const int32_t waiting = line.ClearErrorAndCountWaiting();
    if (waiting <= 0)
        return 0;
    const uint32_t n = static_cast<uint32_t>(waiting) < capacity ? static_cast<uint32_t>(waiting) : capacity;
    uint32_t moved = 0;
    if (line.Read(static_cast<uint8_t*>(buffer), n, moved))
        return moved;
    line.ClearError();
    return moved;
}

unsigned CPorts::ThreadReadComm(CPorts* port)
{
    duvid::serial::ISerialLine& line = *port->m_hComm;

    if (!line.SetRxEventMask()) {
        char text[64];
        std::snprintf(text, sizeof text, "Error while creating ThreadReadComm(%d)",
                      static_cast<int>(line.LastError()));
        duvid::serial::ShowReaderMessage(text);
        port->EndReaderThread();
        return 0;
    }

    uint8_t chunk[kReadChunkBytes];
    while (port->m_bConnected.load() == 1) {
        uint32_t mask = 0;
        const bool waited = line.WaitEvent(mask);
        if (mask & duvid::serial::kEventHangUp)
            port->m_bHungUp.store(true);
        if (!(mask & duvid::serial::kEventRxChar)) {
            // A wait that failed (it was aborted: the port is closing, or
            // the driver gave up on it) would fail again at once: the next
            // one starts a millisecond later, so that the thread does not
            // spin meanwhile; a byte that came in that time waits no longer.
            if (!waited && port->m_bConnected.load() == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }

        for (;;) {
            const uint32_t n = port->Read(chunk, kReadChunkBytes);
            if (n == 0)
                break;
            const uint32_t room = MyQueue::kSlots - port->m_RxQueue.GetCount();
            if (n < room) {
                for (uint32_t i = 0; i < n; ++i)
                    port->m_RxQueue.PutByte(chunk[i]);
            } else {
                // Taken or dropped whole; what is queued stays as it is.
                duvid::serial::ShowReaderMessage("Receive Queue FULL!");
            }
        }
    }

    port->EndReaderThread();
    return 1;
}

void CPorts::EndReaderThread()
{
    // Close waits for the 0 and then joins this thread, so the object is
    // still there for the notify. The store is made under the lock that
    // Close waits with, so that its check and its wait cannot fall either
    // side of it. (std::atomic::wait was used here once: mingw-w64's
    // libstdc++ 12 builds it on a condition variable and can lose the
    // notify, which left Close waiting for good.)
    std::lock_guard<std::mutex> lock(m_readerEndMutex);
    m_dwThreadId.store(0, std::memory_order_release);
    m_readerEnded.notify_all();
}
