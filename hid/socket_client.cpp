/*
 * Carries each HID call as one request frame and one reply frame on a stream socket. The methods
 * that take a handle first check that it belongs to the open connection, then send the server's
 * half of it at the head of the payload. All of them go through Ask, which connects when needed
 * and drops the connection when sending or receiving fails. The next search or Open then connects
 * anew under a new number, so devices must be opened again after a break. m_mutex is held through
 * the whole exchange, which keeps requests and replies paired.
 */
#include "hid/socket_client.h"

#include <chrono>
#include <cstring>

#include "hid/socket_io.h"

namespace duvid::hid {
namespace {

// A handle given to the page: the connection number in the upper half, the
// server's handle in the lower, so a handle from a broken connection is
// never taken for one of the next.
HidHandle MakeHandle(uint32_t connection, uint32_t serverHandle)
{
    return HidHandle{static_cast<std::intptr_t>((uint64_t(connection) << 32) | serverHandle)};
}

// A snapshot of one Enumerate reply, attributes included: walking it sends nothing, and it stays
// usable after the connection breaks.
class SocketSet : public IHidInterfaceSet {
public:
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
        // at() throws for an index past the end, so ask only for an index that InterfacePath
        // answered with Path. attributes is written only when the probe succeeded.
        const wire::EnumeratedInterface& i = m_interfaces.at(index);
        if (i.probe == HidProbe::Attributes)
            attributes = i.attributes;
        return i.probe;
    }

private:
    std::vector<wire::EnumeratedInterface> m_interfaces;
};

bool SendAll(net::SocketHandle socket, const uint8_t* data, size_t n, net::Deadline deadline)
{
    while (n > 0) {
        if (!net::WaitReady(socket, net::Direction::Write, deadline))
            return false;
        // A return of 0 means the socket was not ready after all: nothing advances and the loop
        // waits again under the same deadline. With n = 10 and w = 4, the next turn sends the last
        // 6 bytes.
        const std::ptrdiff_t w = net::SendSome(socket, data, n);
        if (w < 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReceiveAll(net::SocketHandle socket, uint8_t* data, size_t n, net::Deadline deadline)
{
    while (n > 0) {
        if (!net::WaitReady(socket, net::Direction::Read, deadline))
            return false;
        const std::ptrdiff_t r = net::ReceiveSome(socket, data, n);
        // The peer ending the stream also comes back as -1, so a reply cut short fails here and
        // does not loop until the deadline.
        if (r < 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

} // namespace

bool ReceiveFrame(net::SocketHandle socket, uint8_t& kind, wire::Bytes& payload, net::Deadline deadline)
{
    uint8_t header[wire::kHeaderLength];
    uint32_t length = 0;
    if (!ReceiveAll(socket, header, sizeof header, deadline) || !wire::ParseHeader(header, kind, length))
        return false;
    // If the read below fails, zeros follow the bytes that did come, so payload is usable only
    // when the result is true.
    payload.assign(length, 0);
    return length == 0 || ReceiveAll(socket, payload.data(), length, deadline);
}

SocketHidPlatform::SocketHidPlatform(const std::string& address)
{
    std::string error;
    // The reason in error is dropped; only the flag stays, and with it false each Ask ends in
    // NotSent.
    m_addressValid = ParseSocketAddress(address, SocketUse::Connect, m_address, error);
}

SocketHidPlatform::~SocketHidPlatform()
{
    Disconnect();
}

bool SocketHidPlatform::Connect(net::Deadline deadline)
{
    // An open socket is not tested: if the peer has gone, the send or receive that follows finds
    // out, and Ask answers Lost.
    if (m_socket != net::kNoSocket)
        return true;
    if (!m_addressValid)
        return false;
    m_socket = net::Connect(m_address, deadline);
    if (m_socket == net::kNoSocket)
        return false;
    // Counted only once connected, so the first connection is number 1.
    ++m_connection;
    return true;
}

void SocketHidPlatform::Disconnect()
{
    net::Close(m_socket);
    // Until Connect succeeds again, OfThisConnection refuses every handle. m_connection keeps its
    // value so that the next connection gets a different one.
    m_socket = net::kNoSocket;
}

bool SocketHidPlatform::OfThisConnection(HidHandle device) const
{
    // On a 64-bit build, server handle 5 of connection 1 is 0x100000005; its upper half, 1, no
    // longer matches once m_connection is 2.
    return m_socket != net::kNoSocket && static_cast<uint32_t>(static_cast<uint64_t>(device.value) >> 32) == m_connection;
}

SocketHidPlatform::Answer SocketHidPlatform::Ask(wire::Op op, const wire::Bytes& payload, wire::Bytes& reply)
{
    // One deadline for connecting, sending and receiving: if connecting takes 2000 ms, 3000 ms are
    // left for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    if (!Connect(deadline))
        return Answer::NotSent;
    const wire::Bytes frame = wire::Frame(static_cast<uint8_t>(op), payload);
    uint8_t status = 0;
    if (!SendAll(m_socket, frame.data(), frame.size(), deadline) || !ReceiveFrame(m_socket, status, reply, deadline)) {
        // A half-read reply would put every later one out of step.
        Disconnect();
        return Answer::Lost;
    }
    // The byte that carried the op in the request carries the status in the reply. A refusal keeps
    // the connection, since its reply was read whole.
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
    // An empty list that decodes still gives a set, whose first InterfacePath answers End; nullptr
    // means that the exchange or the decoding failed.
    if (!Exchange(wire::Op::Enumerate, {}, reply) || !wire::DecodeInterfaces(reply, interfaces))
        return nullptr;
    return std::make_unique<SocketSet>(std::move(interfaces));
}

HidHandle SocketHidPlatform::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wire::Bytes reply;
    if (!Exchange(wire::Op::Open, wire::Bytes(path.begin(), path.end()), reply))
        return kInvalidHidHandle;
    wire::Reader r(reply);
    const uint32_t serverHandle = r.U32();
    if (r.Failed())
        return kInvalidHidHandle;
    // Still under the lock of the exchange, so m_connection is the connection that gave
    // serverHandle.
    return MakeHandle(m_connection, serverHandle);
}

void SocketHidPlatform::Close(HidHandle device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!OfThisConnection(device))
        return;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    // The outcome is ignored, but the reply must be read, or the next request would take it for
    // its own.
    Exchange(wire::Op::Close, payload, reply);
}

bool SocketHidPlatform::Transfer(wire::Op op, HidHandle device, const uint8_t* report, uint32_t length, uint8_t* into)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once this passes, the socket is open and the lock is held, so Ask cannot reconnect and send
    // the handle to another connection.
    if (!IsValid(device) || !OfThisConnection(device))
        return false;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    // Reads send their buffer too, so the caller must set the report id in byte 0 first. This copy
    // also lets into be the same buffer as report.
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
    if (!IsValid(device) || !OfThisConnection(device))
        return false;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    if (!Exchange(wire::Op::FeatureLength, payload, reply))
        return false;
    wire::Reader r(reply);
    const uint32_t n = r.U32();
    if (r.Failed())
        return false;
    // Written only after the whole number was read, so a failure leaves the caller's value alone.
    length = n;
    return true;
}

bool SocketHidPlatform::SetFeature(HidHandle device, const uint8_t* report, uint32_t length)
{
    return Transfer(wire::Op::SetFeature, device, report, length, nullptr);
}

std::optional<uint32_t> SocketHidPlatform::GetFeature(HidHandle device, uint8_t* report, uint32_t length)
{
    // The reply is the whole buffer or nothing (Transfer checks its length).
    if (!Transfer(wire::Op::GetFeature, device, report, length, report))
        return std::nullopt;
    return length;
}

HidSend SocketHidPlatform::SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handle of a connection that broke reaches nothing any more.
    if (!IsValid(device) || !OfThisConnection(device))
        return HidSend::NotSent;
    wire::Bytes payload, reply;
    wire::PutU32(payload, static_cast<uint32_t>(device.value));
    payload.insert(payload.end(), report, report + length);
    // Calls Ask directly, because the bool from Transfer would merge a refusal with a lost answer.
    switch (Ask(wire::Op::SetOutputReport, payload, reply)) {
    case Answer::Ok:
        return HidSend::Sent;
    case Answer::Refused:
        return HidSend::Refused;
    case Answer::NotSent:
        return HidSend::NotSent;
    case Answer::Lost:
        // Lost includes a send that failed part way, so NoAnswer does not show that the request
        // arrived.
        break;
    }
    return HidSend::NoAnswer;
}

std::optional<uint32_t> SocketHidPlatform::GetInputReport(HidHandle device, uint8_t* report, uint32_t length)
{
    if (!Transfer(wire::Op::GetInputReport, device, report, length, report))
        return std::nullopt;
    // Transfer accepts only a reply of exactly length bytes, so a shorter read ends as nullopt,
    // not as a smaller count.
    return length;
}

} // namespace duvid::hid
