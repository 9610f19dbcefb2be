#pragma once
// HID access through the simulator's socket (duvid-sim --hid SOCKET): the
// simulator's USB devices stand in for the platform's, framed as
// hid/socket_protocol.h says, on a local socket or on TCP on the loopback
// (hid/socket_address.h; the socket calls are the platform's,
// hid/socket_io.h). One connection per object, made at the first call and
// made again after it broke; every call waits at most kReplyTimeoutMs for
// its connection and reply, so a simulator that hangs cannot hold the
// window thread for ever. Calls are serialised: any thread may use it.
//
// An output report tells the simulator's refusal (its Failed answer) from
// an answer that did not come in time (NoAnswer: the request went out, and
// the simulator may have carried it out) and from a request that never left
// (NotSent: no connection).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hid/platform.h"
#include "hid/socket_address.h"
#include "hid/socket_io.h"
#include "hid/socket_protocol.h"

namespace duvid::hid {

// Reads one frame from a stream socket: its header, then as many payload
// bytes as the header says, once that length is known to be within
// wire::kMaxPayload. False when the socket fails or ends first, when the
// deadline passes, or when the length is above the bound: the stream is
// then out of step and must be dropped.
bool ReceiveFrame(net::SocketHandle socket, uint8_t& kind, wire::Bytes& payload, net::Deadline deadline);

class SocketHidPlatform : public IHidPlatform {
public:
    static constexpr int kReplyTimeoutMs = 5000;

    // address as DUVID_HID gives it; one that does not read as an address
    // (ParseSocketAddress) reaches nothing.
    explicit SocketHidPlatform(const std::string& address);
    ~SocketHidPlatform() override;
    SocketHidPlatform(const SocketHidPlatform&) = delete;
    SocketHidPlatform& operator=(const SocketHidPlatform&) = delete;

    std::unique_ptr<IHidInterfaceSet> PresentInterfaces() override;
    HidHandle Open(const std::string& path) override;
    void Close(HidHandle device) override;
    bool FeatureReportLength(HidHandle device, uint32_t& length) override;
    bool SetFeature(HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetFeature(HidHandle device, uint8_t* report, uint32_t length) override;
    HidSend SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetInputReport(HidHandle device, uint8_t* report, uint32_t length) override;

private:
    enum class Answer {
        Ok,        // the reply's status is Ok
        Refused,   // a whole reply came, with another status
        NotSent,   // no connection: nothing went out
        Lost,      // the socket failed or the time was up once the request
                   // had begun to go out (the connection is then dropped)
    };
    // One request and its reply.
    Answer Ask(wire::Op op, const wire::Bytes& payload, wire::Bytes& reply);
    // The same, true only for Ok.
    bool Exchange(wire::Op op, const wire::Bytes& payload, wire::Bytes& reply);
    bool Connect(net::Deadline deadline);
    void Disconnect();
    // Whether device is a handle of the connection that is open now.
    bool OfThisConnection(HidHandle device) const;
    bool Transfer(wire::Op op, HidHandle device, const uint8_t* report, uint32_t length, uint8_t* into);

    SocketAddress m_address;
    bool m_addressValid = false;
    std::mutex m_mutex;
    net::SocketHandle m_socket = net::kNoSocket;
    // Handles belong to one connection; after a reconnect the old ones
    // must not reach the new connection's devices.
    uint32_t m_connection = 0;
};

} // namespace duvid::hid
