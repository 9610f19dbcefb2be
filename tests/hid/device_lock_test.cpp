// The system's lock between programs on a device (flock on Linux, a named
// mutex on Windows): a holder elsewhere (another thread: another open on
// Linux, another owner on Windows) keeps it, its end lets it go, and the
// bounded wait ends on the clock or as soon as the holder lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/pause.h"
#include "hid/device_lock.h"
#include "tests/support/scoped_env.h"

namespace {

using duvid::hid::DeviceLock;
using duvid::hid::LockTry;

// A lock file is left where it was made (removing it would race another
// program's open); a test removes its own.
struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd()
    {
        for (const std::string& p : {path, path + "-other"})
            if (const std::string file = duvid::hid::DeviceLockFile(p); !file.empty())
                std::remove(file.c_str());
    }
};

std::string UniqueName()
{
    return "lock-test-" + std::to_string(std::random_device{}()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

LockTry TryFromAnotherThread(const std::string& path)
{
    LockTry how = LockTry::Failed;
    std::thread([&] { duvid::hid::TrySystemDeviceLock(path, how); }).join();
    return how;
}

TEST(DeviceLock, AHolderKeepsItUntilItsEnd)
{
    const duvid::testsupport::ScopedEnv noSocket("DUVID_HID", nullptr);
    const std::string path = UniqueName();
    const RemovedAtEnd removed{path};
    LockTry how = LockTry::Failed;
    std::unique_ptr<DeviceLock> held = duvid::hid::TrySystemDeviceLock(path, how);
    ASSERT_EQ(how, LockTry::Taken);
    ASSERT_TRUE(held);
    EXPECT_EQ(TryFromAnotherThread(path), LockTry::Held);
    // Another device's lock is another lock.
    EXPECT_EQ(TryFromAnotherThread(path + "-other"), LockTry::Taken);
    held.reset();
    EXPECT_EQ(TryFromAnotherThread(path), LockTry::Taken);
}

// Holds a lock on a thread of its own until told to let go: on Windows a
// mutex is its owning thread's, let go only by it (or abandoned when it
// ends).
class Holder {
public:
    explicit Holder(const std::string& path)
        : m_thread([this, path] {
              std::unique_ptr<DeviceLock> lock = duvid::hid::TrySystemDeviceLock(path, m_how);
              {
                  std::unique_lock<std::mutex> l(m_mutex);
                  m_taken = true;
                  m_changed.notify_all();
                  m_changed.wait(l, [this] { return m_letGo; });
              }
              lock.reset();
              std::lock_guard<std::mutex> l(m_mutex);
              m_released = true;
              m_changed.notify_all();
          })
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_changed.wait(l, [this] { return m_taken; });
    }
    ~Holder()
    {
        LetGo();
        m_thread.join();
    }
    LockTry How() const { return m_how; }
    void LetGo()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
        m_changed.wait(l, [this] { return m_released; });
    }

private:
    LockTry m_how = LockTry::Failed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false, m_letGo = false, m_released = false;
    std::thread m_thread;
};

TEST(DeviceLock, TheWaitEndsOnTheClockOrWhenTheHolderLetsGo)
{
    const duvid::testsupport::ScopedEnv noSocket("DUVID_HID", nullptr);
    const std::string path = UniqueName();
    const RemovedAtEnd removed{path};
    struct Case {
        const char* name;
        uint64_t letGoAt;  // 0: held all the while
        LockTry how;
        uint64_t endsAt;
    };
    for (const Case& c : {Case{"held all the while", 0, LockTry::Held, 1000},
                          Case{"let go after 300 ms", 300, LockTry::Taken, 300}}) {
        SCOPED_TRACE(c.name);
        Holder holder(path);
        ASSERT_EQ(holder.How(), LockTry::Taken);
        uint64_t now = 0;
        const duvid::ScopedClockFunction clock{[&] { return now; }};
        const duvid::ScopedPauseFunction pause{[&](uint32_t ms) {
            now += ms;
            if (c.letGoAt && now >= c.letGoAt)
                holder.LetGo();
        }};
        int told = 0;
        LockTry how = LockTry::Failed;
        const std::unique_ptr<DeviceLock> lock = duvid::hid::LockDeviceWithin(path, 1000, how, [&] { ++told; });
        EXPECT_EQ(how, c.how);
        EXPECT_EQ(static_cast<bool>(lock), c.how == LockTry::Taken);
        EXPECT_EQ(now, c.endsAt);
        EXPECT_EQ(told, 1);
    }
}

} // namespace
