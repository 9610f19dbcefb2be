#pragma once
// The simulator's USB HID devices as a host enumerates and uses them: a list
// of interfaces in a fixed order (the drawer controller, then the card
// reader while it is plugged in), and the request handling of the HID socket
// (hid/socket_protocol.h) over them. Portable: the socket itself is served
// by hid_socket_service (POSIX).
//
// Thread-safe: the socket service and the text commands each take Mutex()
// around what they do with the devices; Serve takes it itself.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hid/device_model.h"
#include "hid/platform.h"
#include "hid/socket_protocol.h"
#include "sim/cardreader_usb.h"
#include "sim/drawer.h"

namespace duvid::sim {

class UsbDevices {
public:
    struct Entry {
        std::string path;
        hid::HidAttributes attributes;
        hid::IHidDeviceModel* model = nullptr;  // not owned
    };

    // The handles of one connection; they end with it.
    struct Session {
        std::map<uint32_t, size_t> handles;  // handle -> entry index
        uint32_t next = 1;
    };

    static constexpr const char* kDrawerPath = "duvid-sim:usb:1c8a:0202";
    static constexpr const char* kCardReaderPath = "duvid-sim:usb:1c8a:0201";

    explicit UsbDevices(UsbDrawer::Clock now = {});
    UsbDevices(const UsbDevices&) = delete;
    UsbDevices& operator=(const UsbDevices&) = delete;

    UsbDrawer& Drawer() { return m_drawer; }
    UsbCardReader& CardReader() { return m_cardReader; }
    std::mutex& Mutex() { return m_mutex; }

    // Appends a device at the next enumeration index (lock held by caller
    // or before serving starts).
    void Add(Entry entry) { m_entries.push_back(std::move(entry)); }

    // Answers one request frame's operation and payload with a whole reply
    // frame. Takes the lock. lateMs, when given, receives how long the
    // device makes the answer wait (the drawer's and the card reader's
    // late-answer faults).
    hid::wire::Bytes Serve(Session& session, uint8_t op, const hid::wire::Bytes& payload, uint32_t* lateMs = nullptr);

private:
    hid::wire::Bytes Handle(Session& session, uint8_t op, const hid::wire::Bytes& payload, hid::wire::Status& status);
    // An unplugged card reader is neither listed, opened nor served.
    bool Present(const Entry& entry) const;

    std::mutex m_mutex;
    UsbDrawer m_drawer;
    UsbCardReader m_cardReader;
    std::vector<Entry> m_entries;
};

} // namespace duvid::sim
