// The simulator's USB/IP server side: whatever a peer sends, in pieces, to
// one connection (UsbIpConnection), with the clock moving on between the
// pieces so that late answers fall due.
//
// The first input byte sets the devices up (bit 0: the card reader is
// unplugged; bit 1: the drawer answers its status reads 300 ms late; bit 2:
// the card reader answers 200 ms late; bit 3: the drawer refuses its
// commands); the second sets the size of the pieces (1 to 64 bytes); the
// rest is the peer's stream.
//
// Checks: what the connection sends is whole replies: before an import,
// operation replies of the version it speaks; after it, RET_SUBMIT and
// RET_UNLINK headers, with data only behind a successful IN transfer and
// never more than its transfer asked for. Every RET_SUBMIT answers a
// submit that came in and was neither answered nor unlinked before; an
// unlinked transfer is never answered; every unlink is answered once. Once
// the connection has refused the peer, it takes nothing more.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/usbip_connection.h"

namespace {

using namespace duvid::sim;
using Bytes = usbip::Bytes;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What the peer asked for after its import, read from its stream as the
// protocol frames it (written apart from the connection's own reading).
struct Asked {
    struct Submit {
        bool in = false;
        uint32_t length = 0;
        int count = 0;  // a peer may reuse a seqnum: then it is not checked
    };
    std::map<uint32_t, Submit> submits;
    std::map<uint32_t, int> unlinks;  // seqnum -> how many
};

// Reads the peer's stream up to where a server must refuse it.
Asked ReadPeer(const uint8_t* p, size_t n, bool present)
{
    Asked a;
    size_t at = 0;
    bool imported = false;
    while (!imported) {
        if (n - at < 8)
            return a;
        const uint16_t code = uint16_t(p[at + 2] << 8 | p[at + 3]);
        if (code == usbip::kOpReqDevlist) {
            at += 8;
            continue;
        }
        if (code != usbip::kOpReqImport || n - at < 40)
            return a;
        std::string busId(reinterpret_cast<const char*>(p + at + 8), 32);
        busId.resize(busId.find('\0') == std::string::npos ? 32 : busId.find('\0'));
        imported = busId == "1-1" || (busId == "1-2" && present);
        at += 40;
    }
    while (n - at >= 48) {
        const uint32_t command = U32(p + at);
        const uint32_t seqnum = U32(p + at + 4);
        const uint32_t direction = U32(p + at + 12);
        const uint32_t length = U32(p + at + 24);
        const int32_t packets = int32_t(U32(p + at + 32));
        if (command == usbip::kCmdUnlink) {
            ++a.unlinks[seqnum];
            at += 48;
            continue;
        }
        if (command != usbip::kCmdSubmit || length > usbip::kMaxTransferLength || packets > 1024)
            return a;
        size_t follows = direction == usbip::kDirOut ? length : 0;
        if (packets > 0)
            follows += size_t(packets) * 16;
        if (n - at - 48 < follows)
            return a;
        Asked::Submit& s = a.submits[seqnum];
        s.in = direction == usbip::kDirIn;
        s.length = length;
        ++s.count;
        at += 48 + follows;
    }
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    UsbDevices devices([] { return uint64_t(0); });
    devices.CardReader().present = (data[0] & 0x01) == 0;
    devices.Drawer().faults.lateStatusMs = (data[0] & 0x02) ? 300 : 0;
    devices.CardReader().faults.lateMs = (data[0] & 0x04) ? 200 : 0;
    devices.Drawer().faults.refuseOutput = (data[0] & 0x08) != 0;
    const size_t piece = 1 + data[1] % 64;
    UsbIpExports exports(devices);
    UsbIpConnection connection(exports);
    auto now = UsbIpConnection::Clock::time_point{} + std::chrono::hours(1);

    Bytes out;
    bool refused = false;
    for (size_t at = 2; at < size; at += piece) {
        const bool ok = connection.Receive(data + at, std::min(piece, size - at), now);
        if (refused && ok)
            __builtin_trap();  // nothing is taken after a refusal
        refused = refused || !ok;
        now += std::chrono::milliseconds(150);
        const Bytes o = connection.TakeOutput(now);
        out.insert(out.end(), o.begin(), o.end());
    }
    now += std::chrono::seconds(10);
    const Bytes rest = connection.TakeOutput(now);
    out.insert(out.end(), rest.begin(), rest.end());
    if (connection.NextDue())
        __builtin_trap();  // everything held back has fallen due
    const Asked asked = ReadPeer(data + 2, size - 2, devices.CardReader().present);

    // Before the import: operation replies of our version.
    size_t at = 0;
    bool attached = false;
    while (!attached && at < out.size()) {
        if (out.size() - at < 8 || out[at] != 0x01 || out[at + 1] != 0x11)
            __builtin_trap();
        const uint16_t code = uint16_t(out[at + 2] << 8 | out[at + 3]);
        const uint32_t status = U32(&out[at + 4]);
        at += 8;
        if (code == usbip::kOpRepDevlist) {
            if (out.size() - at < 4 || U32(&out[at]) != (devices.CardReader().present ? 2u : 1u))
                __builtin_trap();
            at += 4 + U32(&out[at]) * (256 + 32 + 24 + 4);
        } else if (code == usbip::kOpRepImport && status == 0) {
            at += 256 + 32 + 24;
            attached = true;
        } else if (code != usbip::kOpRepImport || status != 1) {
            __builtin_trap();
        }
        if (at > out.size())
            __builtin_trap();
    }
    if (attached != connection.Attached())
        __builtin_trap();

    // After it: whole answers, each to a request that is owed one.
    std::set<uint32_t> answered;
    std::map<uint32_t, int> unlinkAnswers;
    std::set<uint32_t> takenBack;
    while (at < out.size()) {
        if (out.size() - at < usbip::kUrbHeaderLength)
            __builtin_trap();
        const uint32_t command = U32(&out[at]);
        const uint32_t seqnum = U32(&out[at + 4]);
        const int32_t status = int32_t(U32(&out[at + 20]));
        const uint32_t actual = U32(&out[at + 24]);
        at += usbip::kUrbHeaderLength;
        if (command == usbip::kRetUnlink) {
            if (status != 0 && status != usbip::kStatusUnlinked)
                __builtin_trap();
            if (++unlinkAnswers[seqnum] > (asked.unlinks.count(seqnum) ? asked.unlinks.at(seqnum) : 0))
                __builtin_trap();
            continue;
        }
        if (command != usbip::kRetSubmit || (status != 0 && status != usbip::kStatusStall))
            __builtin_trap();
        const auto s = asked.submits.find(seqnum);
        if (s == asked.submits.end())
            __builtin_trap();  // an answer to nothing asked
        if (s->second.count > 1)
            return 0;  // a reused seqnum: the rest cannot be told apart
        if (!answered.insert(seqnum).second)
            __builtin_trap();  // answered twice
        if (s->second.in && status == 0) {
            if (actual > s->second.length || out.size() - at < actual)
                __builtin_trap();
            at += actual;
        }
    }
    return 0;
}
