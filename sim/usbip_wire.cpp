#include "sim/usbip_wire.h"

#include <algorithm>

namespace duvid::sim::usbip {
namespace {

constexpr int32_t kMaxIsoPackets = 1024;
constexpr size_t kIsoDescriptorLength = 16;
// The packet count of a transfer that is not isochronous.
constexpr uint32_t kNotIsochronous = 0xFFFFFFFF;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t U32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void Put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

void Put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

// A text in a fixed field, cut to leave its terminating zero.
void PutText(Bytes& out, const std::string& text, size_t field)
{
    const size_t n = std::min(text.size(), field - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}

void PutOpHeader(Bytes& out, uint16_t code, uint32_t status)
{
    Put16(out, kVersion);
    Put16(out, code);
    Put32(out, status);
}

void PutDevice(Bytes& out, const ExportedDevice& d)
{
    PutText(out, d.path, kPathLength);
    PutText(out, d.busId, kBusIdLength);
    Put32(out, d.busNumber);
    Put32(out, d.deviceNumber);
    Put32(out, d.speed);
    Put16(out, d.vendorId);
    Put16(out, d.productId);
    Put16(out, d.release);
    // The class is the interfaces': device class, subclass and protocol 0.
    out.insert(out.end(), {0, 0, 0});
    out.push_back(d.configurationValue);
    out.push_back(1);  // one configuration
    out.push_back(static_cast<uint8_t>(d.interfaces.size()));
}

} // namespace

OpHeader ParseOpHeader(const uint8_t bytes[kOpHeaderLength])
{
    return OpHeader{U16(bytes), U16(bytes + 2), U32(bytes + 4)};
}

Bytes DevlistReply(const std::vector<ExportedDevice>& devices)
{
    Bytes out;
    PutOpHeader(out, kOpRepDevlist, 0);
    Put32(out, static_cast<uint32_t>(devices.size()));
    for (const ExportedDevice& d : devices) {
        PutDevice(out, d);
        for (const ExportedDevice::Interface& i : d.interfaces)
            out.insert(out.end(), {i.cls, i.subclass, i.protocol, 0});
    }
    return out;
}

Bytes ImportReply(const ExportedDevice* device)
{
    Bytes out;
    PutOpHeader(out, kOpRepImport, device ? 0 : 1);
    if (device)
        PutDevice(out, *device);
    return out;
}

UrbHeader ParseUrbHeader(const uint8_t bytes[kUrbHeaderLength])
{
    UrbHeader h;
    h.command = U32(bytes);
    h.seqnum = U32(bytes + 4);
    h.devid = U32(bytes + 8);
    h.direction = U32(bytes + 12);
    h.endpoint = U32(bytes + 16);
    if (h.command == kCmdUnlink) {
        h.unlinkSeqnum = U32(bytes + 20);
        return h;
    }
    h.transferFlags = U32(bytes + 20);
    h.transferLength = U32(bytes + 24);
    h.startFrame = static_cast<int32_t>(U32(bytes + 28));
    h.packetCount = static_cast<int32_t>(U32(bytes + 32));
    h.interval = static_cast<int32_t>(U32(bytes + 36));
    std::copy(bytes + 40, bytes + 48, h.setup);
    return h;
}

std::optional<size_t> UrbHeader::FollowingLength() const
{
    if (command == kCmdUnlink)
        return 0;
    if (command != kCmdSubmit || transferLength > kMaxTransferLength || packetCount > kMaxIsoPackets)
        return std::nullopt;
    size_t n = direction == kDirOut ? transferLength : 0;
    if (packetCount > 0)
        n += static_cast<size_t>(packetCount) * kIsoDescriptorLength;
    return n;
}

Bytes SubmitReply(uint32_t seqnum, int32_t status, const Bytes& data, uint32_t actualLength)
{
    Bytes out;
    Put32(out, kRetSubmit);
    Put32(out, seqnum);
    Put32(out, 0);  // devid, direction and endpoint are not sent back
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(status));
    Put32(out, actualLength);
    Put32(out, 0);  // start frame
    Put32(out, kNotIsochronous);
    Put32(out, 0);  // error count
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes UnlinkReply(uint32_t seqnum, int32_t status)
{
    Bytes out;
    Put32(out, kRetUnlink);
    Put32(out, seqnum);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(status));
    out.insert(out.end(), 24, 0);
    return out;
}

} // namespace duvid::sim::usbip
