// The serial link's throughput and cost: the receive queue between two
// threads (beside a mutex-guarded deque doing the same job), the reader
// thread moving bytes from a pseudo-terminal into the queue, and what an
// open port that receives nothing costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/MyQueue.h"
#include "serial/Ports.h"
#include "common/scoped_install.h"
#include "serial/line.h"
#include "serial/port_posix.h"

namespace {

constexpr uint32_t kBytesPerIteration = 1 << 20;
constexpr uint32_t kChunk = 2048;

// The reader thread's pattern: learn the room, put a chunk that fits.
void ProduceIntoMyQueue(MyQueue& q, uint32_t total)
{
    uint32_t sent = 0;
    while (sent < total) {
        const uint32_t room = MyQueue::kSlots - q.GetCount();
        uint32_t n = std::min(kChunk, total - sent);
        if (n >= room) {
            std::this_thread::yield();
            continue;
        }
        for (uint32_t i = 0; i < n; ++i)
            q.PutByte(static_cast<unsigned char>(sent + i));
        sent += n;
    }
}

void BM_MyQueueTwoThreads(benchmark::State& state)
{
    MyQueue q;
    uint64_t checksum = 0;
    for (auto _ : state) {
        std::thread producer(ProduceIntoMyQueue, std::ref(q), kBytesPerIteration);
        // The pages' pattern: IsEmpty before each GetByte.
        for (uint32_t got = 0; got < kBytesPerIteration;) {
            if (q.IsEmpty()) {
                std::this_thread::yield();
                continue;
            }
            checksum += q.GetByte();
            ++got;
        }
        producer.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytesPerIteration);
}
BENCHMARK(BM_MyQueueTwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same job with a lock: the producer puts a chunk under one lock, the
// consumer takes byte by byte, each under the lock.
class LockedDeque {
public:
    uint32_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32_t>(m_bytes.size());
    }
    void PutChunk(const uint8_t* data, uint32_t n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.insert(m_bytes.end(), data, data + n);
    }
    bool TryGet(uint8_t& b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bytes.empty())
            return false;
        b = m_bytes.front();
        m_bytes.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<uint8_t> m_bytes;
};

void BM_MutexDequeTwoThreads(benchmark::State& state)
{
    LockedDeque q;
    uint64_t checksum = 0;
    for (auto _ : state) {
        std::thread producer([&] {
            uint8_t chunk[kChunk];
            uint32_t sent = 0;
            while (sent < kBytesPerIteration) {
                const uint32_t n = std::min(kChunk, kBytesPerIteration - sent);
                if (n >= MyQueue::kSlots - q.Count()) {
                    std::this_thread::yield();
                    continue;
                }
                for (uint32_t i = 0; i < n; ++i)
                    chunk[i] = static_cast<uint8_t>(sent + i);
                q.PutChunk(chunk, n);
                sent += n;
            }
        });
        for (uint32_t got = 0; got < kBytesPerIteration;) {
            uint8_t b;
            if (!q.TryGet(b)) {
                std::this_thread::yield();
                continue;
            }
            checksum += b;
            ++got;
        }
        producer.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytesPerIteration);
}
BENCHMARK(BM_MutexDequeTwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

// A pseudo-terminal whose slave is COM5 for the port under test.
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0) {
            m_master = -1;
            return;
        }
        ::setenv(duvid::serial::kCom5PathVariable, name, 1);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    int Master() const { return m_master; }

private:
    int m_master = -1;
};

double ThreadCpuSeconds(std::thread& t)
{
    clockid_t clock;
    timespec ts{};
    if (::pthread_getcpuclockid(t.native_handle(), &clock) != 0 || ::clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Bytes from the far end of a pseudo-terminal into m_RxQueue, with a
// consumer draining the queue as the pages do. The sender keeps at most
// 4000 bytes in flight, so the queue never overflows and nothing is lost.
void BM_ReaderThreadOverPty(benchmark::State& state)
{
    Pty pty;
    std::atomic<uint32_t> fullMessages{0};
    duvid::ScopedInstall<&duvid::serial::SetReaderMessageSink> sink([&](const std::string&) { ++fullMessages; });
    CPorts port;
    if (pty.Master() < 0 || port.Open("COM5", 9600, 8, 0, 0, 0) != 1) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    constexpr uint32_t kWindow = 4000;
    const double readerCpuBefore = ThreadCpuSeconds(port.m_hThread);
    uint64_t total = 0;
    for (auto _ : state) {
        std::atomic<uint32_t> received{0};
        std::thread sender([&] {
            uint8_t block[kWindow];
            for (uint32_t i = 0; i < kWindow; ++i)
                block[i] = static_cast<uint8_t>(i);
            uint32_t sent = 0;
            while (sent < kBytesPerIteration) {
                const uint32_t inFlight = sent - received.load(std::memory_order_acquire);
                const uint32_t n = std::min(kWindow - inFlight, kBytesPerIteration - sent);
                if (n == 0) {
                    std::this_thread::yield();
                    continue;
                }
                const ssize_t w = ::write(pty.Master(), block, n);
                if (w > 0) {
                    sent += static_cast<uint32_t>(w);
                } else {
                    pollfd p{pty.Master(), POLLOUT, 0};
                    ::poll(&p, 1, 10);
                }
            }
        });
        uint32_t got = 0;
        while (got < kBytesPerIteration) {
            if (port.m_RxQueue.IsEmpty()) {
                std::this_thread::yield();
                continue;
            }
            benchmark::DoNotOptimize(port.m_RxQueue.GetByte());
            received.store(++got, std::memory_order_release);
        }
        sender.join();
        total += got;
    }
    const double readerCpu = ThreadCpuSeconds(port.m_hThread) - readerCpuBefore;
    port.Close();

    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["reader_cpu_ms_per_MB"] = readerCpu * 1000.0 / (static_cast<double>(total) / (1 << 20));
    state.counters["queue_full"] = fullMessages.load();
}
BENCHMARK(BM_ReaderThreadOverPty)->UseRealTime()->Unit(benchmark::kMillisecond);

// An open port on a line that stays quiet for 2 s: the reader thread should
// sleep in its event wait the whole time.
void BM_IdleOpenPort(benchmark::State& state)
{
    Pty pty;
    CPorts port;
    if (pty.Master() < 0 || port.Open("COM5", 9600, 8, 0, 0, 0) != 1) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double readerCpu = 0;
    double processCpu = 0;
    for (auto _ : state) {
        const double readerBefore = ThreadCpuSeconds(port.m_hThread);
        const double processBefore = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        readerCpu += ThreadCpuSeconds(port.m_hThread) - readerBefore;
        processCpu += ProcessCpuSeconds() - processBefore;
    }
    port.Close();
    state.counters["reader_cpu_ms_per_2s"] = readerCpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["process_cpu_ms_per_2s"] = processCpu * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleOpenPort)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
