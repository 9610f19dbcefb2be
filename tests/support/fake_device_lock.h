#pragma once
// The lock between programs on a device (hid/device_lock.h) in memory, on a
// test's clock: "another program" holds a device's lock until a time the
// test sets, and the test sees whether the code under test holds it now.
// Installed for the object's life; a test that installs it touches no lock
// file, so tests that run at once do not wait for each other.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "hid/device_lock.h"

namespace duvid::hid {

class FakeDeviceLocks {
public:
    explicit FakeDeviceLocks(std::function<uint64_t()> now) : m_now(std::move(now)) {}

    // Another program holds the lock of path until the clock reads t.
    void HeldByAnotherUntil(const std::string& path, uint64_t t) { m_other[path] = t; }
    // No lock can be had for path at all (as with no lock file).
    void Unavailable(const std::string& path) { m_unavailable.insert(path); }

    // The code under test holds the lock of path now.
    bool Held(const std::string& path) const { return m_ours.count(path) != 0; }
    // How many times it was tried for.
    int Tries(const std::string& path) const
    {
        const auto it = m_tries.find(path);
        return it == m_tries.end() ? 0 : it->second;
    }

private:
    class Lock final : public DeviceLock {
    public:
        Lock(std::set<std::string>& ours, std::string path) : m_ours(ours), m_path(std::move(path)) {}
        ~Lock() override { m_ours.erase(m_path); }

    private:
        std::set<std::string>& m_ours;
        std::string m_path;
    };

    std::unique_ptr<DeviceLock> Try(const std::string& path, LockTry& how)
    {
        ++m_tries[path];
        if (m_unavailable.count(path)) {
            how = LockTry::Failed;
            return nullptr;
        }
        const auto other = m_other.find(path);
        // A second lock of the same program is refused, as flock refuses a
        // second open of the node.
        if ((other != m_other.end() && m_now() < other->second) || m_ours.count(path)) {
            how = LockTry::Held;
            return nullptr;
        }
        m_ours.insert(path);
        how = LockTry::Taken;
        return std::make_unique<Lock>(m_ours, path);
    }

    std::function<uint64_t()> m_now;
    std::map<std::string, uint64_t> m_other;
    std::set<std::string> m_unavailable;
    std::set<std::string> m_ours;
    std::map<std::string, int> m_tries;
    ScopedDeviceLockFunction m_installed{[this](const std::string& path, LockTry& how) { return Try(path, how); }};
};

} // namespace duvid::hid
