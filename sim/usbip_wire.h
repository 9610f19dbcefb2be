#pragma once
// The USB/IP protocol (version 1.1.1) as a device server speaks it, the
// messages that the kernel's vhci-hcd and the usbip tool send: the device
// list and the import before a device is attached, then USB request blocks
// (CMD_SUBMIT, CMD_UNLINK) and their answers (RET_SUBMIT, RET_UNLINK).
// Every field is in network byte order; a setup packet keeps the bus's.
//
// Portable: these are bytes only; usbip_service moves them on a socket.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duvid::sim::usbip {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kVersion = 0x0111;
inline constexpr uint16_t kOpReqDevlist = 0x8005;
inline constexpr uint16_t kOpRepDevlist = 0x0005;
inline constexpr uint16_t kOpReqImport = 0x8003;
inline constexpr uint16_t kOpRepImport = 0x0003;

inline constexpr uint32_t kCmdSubmit = 1;
inline constexpr uint32_t kCmdUnlink = 2;
inline constexpr uint32_t kRetSubmit = 3;
inline constexpr uint32_t kRetUnlink = 4;

inline constexpr size_t kOpHeaderLength = 8;
inline constexpr size_t kBusIdLength = 32;
inline constexpr size_t kPathLength = 256;
inline constexpr size_t kUrbHeaderLength = 48;

inline constexpr uint32_t kDirOut = 0;
inline constexpr uint32_t kDirIn = 1;
inline constexpr uint32_t kSpeedFull = 2;

// Linux's errno values, as the kernel reads a URB's status.
inline constexpr int32_t kStatusStall = -32;       // -EPIPE
inline constexpr int32_t kStatusUnlinked = -104;   // -ECONNRESET

// No transfer of ours comes near this; a longer one is a broken peer.
inline constexpr uint32_t kMaxTransferLength = 65536;

// An exported device as the list and the import describe it.
struct ExportedDevice {
    std::string path;   // the server's sysfs path of it (informative)
    std::string busId;  // "1-1"
    uint32_t busNumber = 1;
    uint32_t deviceNumber = 1;
    uint32_t speed = kSpeedFull;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0;
    uint8_t configurationValue = 1;
    // Each interface's class, subclass and protocol.
    struct Interface {
        uint8_t cls = 0, subclass = 0, protocol = 0;
    };
    std::vector<Interface> interfaces;
};

// The 8-byte header of an operation: version, code, status.
struct OpHeader {
    uint16_t version = 0;
    uint16_t code = 0;
    uint32_t status = 0;
};
OpHeader ParseOpHeader(const uint8_t bytes[kOpHeaderLength]);

Bytes DevlistReply(const std::vector<ExportedDevice>& devices);
// status 0 with the device, or 1 (no such device) without it.
Bytes ImportReply(const ExportedDevice* device);

// A request block's 48-byte header, either command.
struct UrbHeader {
    uint32_t command = 0;
    uint32_t seqnum = 0;
    uint32_t devid = 0;
    uint32_t direction = 0;
    uint32_t endpoint = 0;
    // CMD_SUBMIT
    uint32_t transferFlags = 0;
    uint32_t transferLength = 0;
    int32_t startFrame = 0;
    int32_t packetCount = 0;
    int32_t interval = 0;
    uint8_t setup[8] = {};
    // CMD_UNLINK
    uint32_t unlinkSeqnum = 0;

    // The bytes that follow the header on the wire: an OUT submit's data,
    // and for an isochronous one its packet descriptors (16 bytes each),
    // which no device of ours has but whose bytes must still be skipped.
    // nullopt when the header is not a command that a server is sent, or
    // declares more than kMaxTransferLength.
    std::optional<size_t> FollowingLength() const;
};
UrbHeader ParseUrbHeader(const uint8_t bytes[kUrbHeaderLength]);

// RET_SUBMIT: data only for an IN transfer that succeeded.
Bytes SubmitReply(uint32_t seqnum, int32_t status, const Bytes& data, uint32_t actualLength);
Bytes UnlinkReply(uint32_t seqnum, int32_t status);

} // namespace duvid::sim::usbip
