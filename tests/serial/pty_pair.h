#pragma once
// A pseudo-terminal pair for the tests: the slave is the port that CPorts
// opens as "COM5" (DUVID_COM5 points at it), the master is the far end.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>
#include <optional>

#include "serial/port_posix.h"
#include "tests/support/scoped_env.h"

class PtyPair {
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_slavePath = name;
        const int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        m_com5.emplace(duvid::serial::kCom5PathVariable, m_slavePath.c_str());
    }
    ~PtyPair()
    {
        m_com5.reset();
        CloseMaster();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slavePath.empty(); }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        // Resetting to -1 makes a second call harmless, such as the destructor's after a test has
        // closed the master itself.
        m_master = -1;
    }

    // Sends bytes from the far end; true when all went.
    bool Send(const std::vector<uint8_t>& bytes) const
    {
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done < bytes.size()) {
            const ssize_t r = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (r > 0) {
                done += static_cast<size_t>(r);
                continue;
            }
            // Checked only when a write makes no progress; partial writes just advance done.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
        return true;
    }

    // What the far end received within the time given, at most want bytes.
    std::vector<uint8_t> Receive(size_t want, std::chrono::milliseconds within) const
    {
        std::vector<uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (got.size() < want) {
            uint8_t buf[4096];
            // With want 5000, the first read takes at most 4096 bytes and the next at most 904 if
            // that one was full.
            const ssize_t r = ::read(m_master, buf, std::min(sizeof buf, want - got.size()));
            if (r > 0) {
                got.insert(got.end(), buf, buf + r);
                continue;
            }
            if (r < 0 && errno == EIO)
                break;  // the slave is closed
            // Reading comes before this check, so bytes already buffered are collected even when
            // within is zero. A remainder under 1 ms truncates to 0 and ends the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return got;
    }

private:
    int m_master = -1;
    std::string m_slavePath;
    // COM5 points at the slave while the pair lives.
    std::optional<duvid::testsupport::ScopedEnv> m_com5;
};
