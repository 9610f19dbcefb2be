#pragma once
// The framing between a program's HID socket client and the simulator's USB
// devices (duvid-sim --hid SOCKET), over a local stream socket.
//
// Every message is a frame: one byte (the request's operation, or the
// reply's status), a 32-bit little-endian payload length, the payload.
// The client sends one request and reads its one reply before the next.
//
//   request            payload                      reply payload (status Ok)
//   Enumerate          -                            u16 count, then per interface:
//                                                   u8 probe (HidProbe), u16 vendor,
//                                                   u16 product, u16 version,
//                                                   u16 path length, path
//   Open               path                         u32 handle
//   Close              u32 handle                   -
//   FeatureLength      u32 handle                   u32 length
//   SetFeature         u32 handle, report           -
//   GetFeature         u32 handle, buffer           the buffer, same length
//   SetOutputReport    u32 handle, report           -
//   GetInputReport     u32 handle, buffer           the buffer, same length
//
// All integers little-endian. A refused transfer or a failed open answers
// status Failed with no payload; a frame the server cannot read answers
// BadRequest. Handles are the server's and live as long as the connection.
#include <cstdint>
#include <string>
#include <vector>

#include "hid/platform.h"

namespace duvid::hid::wire {

using Bytes = std::vector<uint8_t>;

enum class Op : uint8_t {
    Enumerate = 1,
    Open = 2,
    Close = 3,
    FeatureLength = 4,
    SetFeature = 5,
    GetFeature = 6,
    SetOutputReport = 7,
    GetInputReport = 8,
};

enum class Status : uint8_t { Ok = 0, Failed = 1, BadRequest = 2 };

inline constexpr size_t kHeaderLength = 5;
// No frame of ours comes near this; a longer length means a broken peer.
inline constexpr uint32_t kMaxPayload = 1u << 20;

struct EnumeratedInterface {
    HidProbe probe = HidProbe::Attributes;
    HidAttributes attributes;
    std::string path;
};

Bytes Frame(uint8_t kind, const Bytes& payload);
// Reads a header: kind and payload length; false when the length is above
// kMaxPayload.
bool ParseHeader(const uint8_t* header, uint8_t& kind, uint32_t& length);

void PutU16(Bytes& out, uint16_t v);
void PutU32(Bytes& out, uint32_t v);

// Reads integers and byte runs from a payload; any read past its end sets
// failed and gives zeros.
class Reader {
public:
    explicit Reader(const Bytes& payload) : m_p(payload) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    Bytes Take(size_t n);
    Bytes Rest();
    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_at == m_p.size(); }

private:
    const Bytes& m_p;
    size_t m_at = 0;
    bool m_failed = false;
};

Bytes EncodeInterfaces(const std::vector<EnumeratedInterface>& interfaces);
bool DecodeInterfaces(const Bytes& payload, std::vector<EnumeratedInterface>& interfaces);

} // namespace duvid::hid::wire
