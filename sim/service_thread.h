#pragma once
// What the simulator's socket services (the HID socket, USB/IP) share: the
// thread that serves, with the pipe that ends its poll loop from another
// thread, and a send that writes all of a reply. POSIX.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace duvid::sim {

// Sends all of size bytes on a stream socket, without SIGPIPE; false once
// the peer is gone.
bool SendAll(int fd, const uint8_t* data, size_t size);
inline bool SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    return SendAll(fd, bytes.data(), bytes.size());
}

// The serving thread. Its loop polls WakeFd() for reading beside its own
// descriptors and returns once it is readable.
class ServiceThread {
public:
    ServiceThread() = default;
    ~ServiceThread() { Stop(); }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Makes the wake pipe; false (errno set) when it cannot be made.
    bool Open();
    int WakeFd() const { return m_wake[0]; }
    // Runs loop on the thread, once (nothing when it runs already or the
    // pipe was never made).
    void Start(std::function<void()> loop);
    // Wakes the loop, waits for the thread and closes the pipe.
    void Stop();

private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace duvid::sim
