#include "serial/line.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace duvid::serial {
namespace {

std::atomic<ISerialDriver*> g_installedDriver{nullptr};

// Set before any port opens, read by the window thread as it opens one.

// The sink is installed by the window thread (normally before any port
// opens) and called from reader threads. A mutex keeps the two apart; the
// sink itself runs outside the lock, so a slow sink never holds up an
// install and a sink may even replace itself.
std::mutex g_sinkMutex;
ReaderMessageSink g_sink;

} // namespace

ISerialDriver& CurrentSerialDriver()
{
    ISerialDriver* installed = g_installedDriver.load(std::memory_order_acquire);
    return installed ? *installed : PlatformSerialDriver();
}

ISerialDriver* SetSerialDriver(ISerialDriver* driver)
{
    return g_installedDriver.exchange(driver, std::memory_order_acq_rel);
}

ReaderMessageSink SetReaderMessageSink(ReaderMessageSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return std::exchange(g_sink, std::move(sink));
}

void ShowReaderMessage(const std::string& text)
{
    ReaderMessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(text);
}

} // namespace duvid::serial
