// The HID socket client's side of the simulator protocol: whatever bytes
// the peer sends, read frame after frame from a real stream socket with
// ReceiveFrame, and each payload read as every reply the client reads
// (the interface list, a u32 handle or length) and with wire::Reader.
//
// The input is the byte stream. It is written into one end of a socket
// pair whose writing side is then shut, so every read ends at once: at the
// data, or at its end.
//
// Checks: a frame is taken exactly when its header is whole, its length
// within wire::kMaxPayload and its payload all there; the payload is those
// bytes; a failed frame ends the stream. An interface list that decodes
// encodes back to the same payload. A u32 is its four bytes, little-endian,
// or a failure. The Reader gives what lies at its position, and for any
// read past the end sets Failed, gives zeros and reads nothing more.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hid/socket_client.h"
#include "hid/socket_protocol.h"

namespace {

using namespace duvid::hid;

uint32_t LittleEndian(const uint8_t* p, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void CheckInterfaceList(const wire::Bytes& payload)
{
    std::vector<wire::EnumeratedInterface> list;
    if (!wire::DecodeInterfaces(payload, list))
        return;
    if (wire::EncodeInterfaces(list) != payload)
        __builtin_trap();
}

void CheckU32(const wire::Bytes& payload)
{
    wire::Reader r(payload);
    const uint32_t v = r.U32();
    if (payload.size() < 4) {
        if (!r.Failed() || v != 0)
            __builtin_trap();
    } else if (r.Failed() || v != LittleEndian(payload.data(), 4) || r.AtEnd() != (payload.size() == 4)) {
        __builtin_trap();
    }
}

// A run of reads chosen by the payload's last bytes, read backwards (so
// that the data read and the choice of reads vary apart), against a model
// of the position.
void CheckReader(const wire::Bytes& payload)
{
    wire::Reader r(payload);
    size_t at = 0;
    bool failed = false;
    const size_t steps = std::min<size_t>(payload.size(), 24);
    for (size_t k = 0; k < steps; ++k) {
        const uint8_t choice = payload[payload.size() - 1 - k];
        size_t want = 0;
        uint32_t value = 0;
        wire::Bytes taken;
        bool bytesRead = false;
        switch (choice % 5) {
        case 0:
            want = 1;
            value = r.U8();
            break;
        case 1:
            want = 2;
            value = r.U16();
            break;
        case 2:
            want = 4;
            value = r.U32();
            break;
        case 3:
            want = choice >> 3;
            taken = r.Take(want);
            bytesRead = true;
            break;
        default:
            want = payload.size() - at;
            taken = r.Rest();
            bytesRead = true;
            break;
        }
        const bool fits = !failed && want <= payload.size() - at;
        if (fits) {
            if (r.Failed())
                __builtin_trap();
            if (bytesRead) {
                if (taken.size() != want || !std::equal(taken.begin(), taken.end(), payload.begin() + at))
                    __builtin_trap();
            } else if (value != LittleEndian(payload.data() + at, want)) {
                __builtin_trap();
            }
            at += want;
        } else {
            // Past the end: failed, nothing given, and nothing read later.
            if (!r.Failed() || value != 0 || !taken.empty())
                __builtin_trap();
            failed = true;
        }
        if (!failed && r.AtEnd() != (at == payload.size()))
            __builtin_trap();
    }
}

int g_pair[2] = {-1, -1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pair) != 0)
        __builtin_trap();
    // A socket pair's buffer holds far more than the longest input.
    if (size > 0 && ::send(g_pair[1], data, size, MSG_DONTWAIT) != static_cast<ssize_t>(size))
        __builtin_trap();
    ::shutdown(g_pair[1], SHUT_WR);

    // Never reached: every read ends at the data or at its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t at = 0;
    for (;;) {
        uint8_t kind = 0;
        wire::Bytes payload;
        const bool read = ReceiveFrame(g_pair[0], kind, payload, deadline);

        bool whole = size - at >= wire::kHeaderLength;
        const uint32_t length = whole ? LittleEndian(data + at + 1, 4) : 0;
        whole = whole && length <= wire::kMaxPayload && length <= size - at - wire::kHeaderLength;
        if (read != whole)
            __builtin_trap();
        if (!read)
            break;
        if (kind != data[at] || payload.size() != length ||
            !std::equal(payload.begin(), payload.end(), data + at + wire::kHeaderLength))
            __builtin_trap();
        at += wire::kHeaderLength + length;

        CheckInterfaceList(payload);
        CheckU32(payload);
        CheckReader(payload);
    }
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    return 0;
}
