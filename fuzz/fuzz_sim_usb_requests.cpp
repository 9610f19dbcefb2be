// The simulator's side of the HID socket: whatever a client sends, split
// into request frames as the socket service does, each answered by
// UsbDevices::Serve over one connection's session.
//
// The first input byte sets the devices up (bit 0: the card reader is
// unplugged; bits 1..3: its read, report id and setup start faults; bit 4:
// the drawer refuses its input reports); the rest is the client's stream.
// The drawer's clock moves on 700 ms at every request.
//
// Checks: every reply is one whole frame of status Ok, Failed or
// BadRequest, with no payload unless Ok. An unknown operation, or a handle
// operation without its handle, is a bad request. The interface list
// decodes and names the present devices. Open hands out a new handle for a
// present device's path and nothing else; a handle the session does not
// hold fails; Close ends a handle. A read reply is as long as the buffer
// sent. The feature report length is the device's. The card reader's
// settings stay what the reader can hold.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hid/socket_protocol.h"
#include "sim/usb_devices.h"

namespace {

using namespace duvid;
namespace wire = hid::wire;

uint64_t g_now = 0;

uint32_t U32At(const wire::Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_now = 1000;
    sim::UsbDevices devices([] { return g_now; });
    sim::UsbCardReader& reader = devices.CardReader();
    reader.present = (data[0] & 0x01) == 0;
    reader.faults.refuseRead = (data[0] & 0x02) != 0;
    reader.faults.wrongReportId = (data[0] & 0x04) != 0;
    reader.faults.refuseSetupStart = (data[0] & 0x08) != 0;
    devices.Drawer().faults.refuseInput = (data[0] & 0x10) != 0;

    sim::UsbDevices::Session session;
    std::map<uint32_t, std::string> open;  // handle -> path
    std::set<uint32_t> given;
    size_t at = 1;
    while (size - at >= wire::kHeaderLength) {
        uint8_t op = 0;
        uint32_t length = 0;
        if (!wire::ParseHeader(data + at, op, length))
            break;  // the service drops the connection
        if (size - at - wire::kHeaderLength < length)
            break;  // waits for the rest
        const wire::Bytes payload(data + at + wire::kHeaderLength, data + at + wire::kHeaderLength + length);
        at += wire::kHeaderLength + length;
        g_now += 700;

        const wire::Bytes frame = devices.Serve(session, op, payload);
        uint8_t status = 0;
        uint32_t replyLength = 0;
        if (frame.size() < wire::kHeaderLength || !wire::ParseHeader(frame.data(), status, replyLength) ||
            replyLength != frame.size() - wire::kHeaderLength)
            __builtin_trap();
        const wire::Bytes reply(frame.begin() + wire::kHeaderLength, frame.end());
        if (status > static_cast<uint8_t>(wire::Status::BadRequest))
            __builtin_trap();
        if (status != static_cast<uint8_t>(wire::Status::Ok) && !reply.empty())
            __builtin_trap();
        const bool ok = status == static_cast<uint8_t>(wire::Status::Ok);
        const bool bad = status == static_cast<uint8_t>(wire::Status::BadRequest);

        const auto kind = static_cast<wire::Op>(op);
        if (op < static_cast<uint8_t>(wire::Op::Enumerate) || op > static_cast<uint8_t>(wire::Op::GetInputReport)) {
            if (!bad)
                __builtin_trap();
            continue;
        }
        if (kind == wire::Op::Enumerate) {
            std::vector<wire::EnumeratedInterface> list;
            if (!ok || !wire::DecodeInterfaces(reply, list) || list.size() != (reader.present ? 2u : 1u) ||
                list[0].path != sim::UsbDevices::kDrawerPath ||
                (reader.present && list[1].path != sim::UsbDevices::kCardReaderPath))
                __builtin_trap();
            continue;
        }
        if (kind == wire::Op::Open) {
            const std::string path(payload.begin(), payload.end());
            const bool known = path == sim::UsbDevices::kDrawerPath ||
                               (reader.present && path == sim::UsbDevices::kCardReaderPath);
            if (ok != known || bad)
                __builtin_trap();
            if (ok) {
                if (reply.size() != 4)
                    __builtin_trap();
                const uint32_t h = U32At(reply, 0);
                if (!given.insert(h).second)
                    __builtin_trap();
                open[h] = path;
            }
            continue;
        }

        // The operations on a handle.
        if (payload.size() < 4) {
            if (!bad)
                __builtin_trap();
            continue;
        }
        const uint32_t h = U32At(payload, 0);
        const auto found = open.find(h);
        if (bad || (found == open.end() && ok))
            __builtin_trap();
        if (found == open.end())
            continue;
        const bool isReader = found->second == sim::UsbDevices::kCardReaderPath;
        const size_t buffer = payload.size() - 4;
        switch (kind) {
        case wire::Op::Close:
            if (!ok)
                __builtin_trap();
            open.erase(found);
            break;
        case wire::Op::FeatureLength:
            if (ok != (!isReader || reader.present))
                __builtin_trap();
            if (ok && (reply.size() != 4 || U32At(reply, 0) != (isReader ? 32u : 0u)))
                __builtin_trap();
            break;
        case wire::Op::GetFeature:
        case wire::Op::GetInputReport:
            if (ok && (buffer == 0 || reply.size() != buffer))
                __builtin_trap();
            break;
        default:
            if (ok && buffer == 0)
                __builtin_trap();
            break;
        }
    }

    const sim::CardReaderState& s = reader.State();
    if (s.errorCode.size() > sim::cardwire::kMaxErrorCode || (s.tracks & ~0x07) != 0 ||
        (s.carriageReturns & ~0x07) != 0)
        __builtin_trap();
    for (const auto* chars : {&s.startSentinels, &s.endSentinels})
        for (uint8_t c : *chars)
            if (c < 0x20 || c > 0x7E)
                __builtin_trap();
    return 0;
}
