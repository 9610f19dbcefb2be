/*
 * Writes whole buffers to a socket, and runs one loop on a thread that a byte in a pipe wakes.
 * Open has to come before Start, which does nothing without the pipe.
 */
#include "sim/service_thread.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace duvid::sim {

bool SendAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool ServiceThread::Open()
{
    return m_wake[0] >= 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0;
}

void ServiceThread::Start(std::function<void()> loop)
{
    if (m_wake[0] >= 0 && !m_thread.joinable())
        m_thread = std::thread(std::move(loop));
}

void ServiceThread::Stop()
{
    if (m_thread.joinable()) {
        const char b = 1;
        (void)!::write(m_wake[1], &b, 1);
        // The join comes before the closes, so the loop cannot poll a descriptor number already
        // closed or reused.
        m_thread.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace duvid::sim
