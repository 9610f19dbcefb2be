/*
 * Reaches HID devices through a server on a Unix stream socket, one request frame and one reply
 * frame at a time. Calls that take a handle first check that it belongs to the live connection,
 * while listing and opening connect on demand. Transfer, Exchange and Ask carry the request down
 * to the framed send and receive, which share one deadline. A failed exchange closes the socket,
 * and the next successful connect gets a new number, so older handles stop matching. The public
 * calls hold m_mutex for the whole exchange, which keeps replies paired with their requests.
 */
#include "hid/socket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace duvid::hid {
namespace {

// A handle given to the page: the connection number in the upper half, the
// server's handle in the lower, so a handle from a broken connection is
// never taken for one of the next.
HidHandle MakeHandle(uint32_t connection, uint32_t serverHandle)
{
    // Connection 2 with server handle 5 gives 0x0000000200000005.
    return HidHandle{static_cast<std::intptr_t>((uint64_t(connection) << 32) | serverHandle)};
}

class SocketSet : public IHidInterfaceSet {
public:
    // The set is a snapshot of one reply: walking it sends nothing more to the server.
    explicit SocketSet(std::vector<wire::EnumeratedInterface> interfaces) : m_interfaces(std::move(interfaces)) {}

    HidPathStep InterfacePath(uint32_t index, std::string& path) override
    {
        if (index >= m_interfaces.size())
            return HidPathStep::End;
        path = m_interfaces[index].path;
        return HidPathStep::Path;
    }

    HidProbe ReadAttributes(uint32_t index, const std::string&, HidAttributes& attributes) override
    {
        // The probe outcome came with the enumeration, so a failure to open is replayed here and
        // attributes stays as it was.
        const wire::EnumeratedInterface& i = m_interfaces.at(index);
        if (i.probe == HidProbe::Attributes)
            attributes = i.attributes;
        return i.probe;
    }

private:
    std::vector<wire::EnumeratedInterface> m_interfaces;
};

// Waits until fd is ready for events or the deadline passes.
bool WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Recomputed on every pass, so a wait interrupted by a signal does not start the time
        // limit again. The cast drops fractions: less than 1 ms left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // poll also returns above zero for a hangup or error; the send or recv that follows then
        // reports it.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

bool SendAll(int fd, const uint8_t* data, size_t n, std::chrono::steady_clock::time_point deadline)
{
    while (n > 0) {
        if (!WaitReady(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT leaves all waiting to WaitReady, so a full socket buffer cannot
        // block past the deadline.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReceiveAll(int fd, uint8_t* data, size_t n, std::chrono::steady_clock::time_point deadline)
{
    while (n > 0) {
        if (!WaitReady(fd, POLLIN, deadline))
            return false;
        const ssize_t r = ::recv(fd, data, n, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Zero means the peer closed the stream, since n is above zero here; a frame cut short is
        // a failure.
        if (r <= 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

} // namespace

bool ReceiveFrame(int fd, uint8_t& kind, wire::Bytes& payload, std::chrono::steady_clock::time_point deadline)
{
    uint8_t header[wire::kHeaderLength];
    uint32_t length = 0;
    if (!ReceiveAll(fd, header, sizeof header, deadline) || !wire::ParseHeader(header, kind, length))
        return false;
    // The payload is replaced even if the read then fails, so its contents count only when this
    // returns true.
    payload.assign(length, 0);
    return length == 0 || ReceiveAll(fd, payload.data(), length, deadline);
}

SocketHidPlatform::SocketHidPlatform(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

SocketHidPlatform::~SocketHidPlatform()
{
    Disconnect();
}

bool SocketHidPlatform::Connect()
{
    // An open connection is reused and keeps its number, which keeps the handles given out on it
    // valid.
    if (m_fd >= 0)
        return true;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero that the copy below includes.
    if (m_socketPath.empty() || m_socketPath.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Counted only after a successful connect; from here on handles of earlier connections no
    // longer match.
    ++m_connection;
    return true;
}

void SocketHidPlatform::Disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

SocketHidPlatform::Answer SocketHidPlatform::Ask(wire::Op op, const wire::Bytes& payload, wire::Bytes& reply)
{
    // NotSent is given only when there is no connection. Once sending has begun, even a partly
    // sent frame ends as Lost, because the server may have acted on it.
    if (!Connect())
        return Answer::NotSent;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    const wire::Bytes frame = wire::Frame(static_cast<uint8_t>(op), payload);
    uint8_t status = 0;
    if (!SendAll(m_fd, frame.data(), frame.size(), deadline) || !ReceiveFrame(m_fd, status, reply, deadline)) {
        // A half-read reply would put every later one out of step.
        Disconnect();
        return Answer::Lost;
    }
    // Any status but Ok is a refusal. The reply was read whole, so the stream is still in step and
    // the connection stays open.
    return status == static_cast<uint8_t>(wire::Status::Ok) ? Answer::Ok : Answer::Refused;
}

bool SocketHidPlatform::Exchange(wire::Op op, const wire::Bytes& payload, wire::Bytes& reply)
{
    return Ask(op, payload, reply) == Answer::Ok;
}

std::unique_ptr<IHidInterfaceSet> SocketHidPlatform::PresentInterfaces()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wire::Bytes reply;
    std::vector<wire::EnumeratedInterface> interfaces;
    if (!Exchange(wire::Op::Enumerate, {}, reply) || !wire::DecodeInterfaces(reply, interfaces))
        return nullptr;
    return std::make_unique<SocketSet>(std::move(interfaces));
}

HidHandle SocketHidPlatform::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wire::Bytes reply;
    // The path travels as bare bytes without a terminating zero; the frame carries its length.
    if (!Exchange(wire::Op::Open, wire::Bytes(path.begin(), path.end()), reply))
        return kInvalidHidHandle;
    wire::Reader r(reply);
    const uint32_t serverHandle = r.U32();
    if (r.Failed())
        return kInvalidHidHandle;
    return MakeHandle(m_connection, serverHandle);
}

void SocketHidPlatform::Close(HidHandle device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A stale handle must not be sent: its lower half may name another device on the present
    // connection. With m_connection at 2, 0x0000000100000005 has upper half 1 and is dropped.
    // Testing m_fd first also keeps a close from opening a new connection.
    if (m_fd < 0 || static_cast<uint32_t>(static_cast<uint64_t>(device.value) >> 32) != m_connection)
        return;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    Exchange(wire::Op::Close, payload, reply);
}

// Shared by the feature transfers and the input read. It takes m_mutex itself, and the mutex is
// not recursive, so callers must not hold it.
bool SocketHidPlatform::Transfer(wire::Op op, HidHandle device, const uint8_t* report, uint32_t length, uint8_t* into)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValid(device) || m_fd < 0 || static_cast<uint32_t>(static_cast<uint64_t>(device.value) >> 32) != m_connection)
        return false;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    // Reads send their buffer too: byte 0 tells the server which report is wanted, and the size
    // how much to return.
    payload.insert(payload.end(), report, report + length);
    if (!Exchange(op, payload, reply))
        return false;
    if (into) {
        // The buffer comes back at the length it went out; anything else
        // is a broken peer, and nothing of it is taken.
        if (reply.size() != length)
            return false;
        std::memcpy(into, reply.data(), length);
    }
    return true;
}

bool SocketHidPlatform::FeatureReportLength(HidHandle device, uint32_t& length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsValid(device) || m_fd < 0 || static_cast<uint32_t>(static_cast<uint64_t>(device.value) >> 32) != m_connection)
        return false;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    if (!Exchange(wire::Op::FeatureLength, payload, reply))
        return false;
    wire::Reader r(reply);
    const uint32_t n = r.U32();
    if (r.Failed())
        return false;
    // Assigned only after the reply decoded, so a failure leaves the caller's value unchanged.
    length = n;
    return true;
}

bool SocketHidPlatform::SetFeature(HidHandle device, const uint8_t* report, uint32_t length)
{
    return Transfer(wire::Op::SetFeature, device, report, length, nullptr);
}

// The same buffer is the request and the destination. The payload holds a copy, and the buffer is
// written only after a full reply has arrived.
std::optional<uint32_t> SocketHidPlatform::GetFeature(HidHandle device, uint8_t* report, uint32_t length)
{
    // The reply is the whole buffer or nothing (Transfer checks its length).
    if (!Transfer(wire::Op::GetFeature, device, report, length, report))
        return std::nullopt;
    return length;
}

// Calls Ask directly instead of Transfer, whose bool would merge a refusal with a lost answer.
HidSend SocketHidPlatform::SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handle of a connection that broke reaches nothing any more.
    if (!IsValid(device) || m_fd < 0 || static_cast<uint32_t>(static_cast<uint64_t>(device.value) >> 32) != m_connection)
        return HidSend::NotSent;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    payload.insert(payload.end(), report, report + length);
    switch (Ask(wire::Op::SetOutputReport, payload, reply)) {
    case Answer::Ok:
        return HidSend::Sent;
    case Answer::Refused:
        return HidSend::Refused;
    case Answer::NotSent:
        return HidSend::NotSent;
    // The request may have been carried out before the connection failed, so this must not be
    // reported as Refused or NotSent.
    case Answer::Lost:
        break;
    }
    return HidSend::NoAnswer;
}

std::optional<uint32_t> SocketHidPlatform::GetInputReport(HidHandle device, uint8_t* report, uint32_t length)
{
    if (!Transfer(wire::Op::GetInputReport, device, report, length, report))
        return std::nullopt;
    return length;
}

} // namespace duvid::hid
