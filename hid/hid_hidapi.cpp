// HID on Linux through hidapi (hidraw). Its enumeration reads each
// interface's ids and release number from sysfs without opening the device,
// so the search opens nothing: most hidraw nodes are root's, and opening
// devices that are not ours is not ours to do. Only the match is opened.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "hid/platform.h"
#include "hid/report_descriptor.h"

namespace duvid::hid {
namespace {

// The longest feature report a page moves (the card reader's 32 bytes).
constexpr uint32_t kReportBufferLength = 32;

bool EnsureInit()
{
    static const bool ok = hid_init() == 0;
    return ok;
}

struct Entry {
    std::string path;
    HidAttributes attributes;
};

class HidapiSet : public IHidInterfaceSet {
public:
    explicit HidapiSet(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    HidPathStep InterfacePath(uint32_t index, std::string& path) override
    {
        if (index >= m_entries.size())
            return HidPathStep::End;
        if (m_entries[index].path.empty())
            return HidPathStep::PassOver;
        path = m_entries[index].path;
        return HidPathStep::Path;
    }

    HidProbe ReadAttributes(uint32_t index, const std::string&, HidAttributes& attributes) override
    {
        attributes = m_entries.at(index).attributes;
        return HidProbe::Attributes;
    }

private:
    std::vector<Entry> m_entries;
};

class HidapiPlatform : public IHidPlatform {
public:
    std::unique_ptr<IHidInterfaceSet> PresentInterfaces() override
    {
        if (!EnsureInit())
            return nullptr;
        std::vector<Entry> entries;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d; d = d->next)
            entries.push_back(Entry{d->path ? d->path : "", {d->vendor_id, d->product_id, d->release_number}});
        hid_free_enumeration(list);
        return std::make_unique<HidapiSet>(std::move(entries));
    }

    HidHandle Open(const std::string& path) override
    {
        if (!EnsureInit())
            return kInvalidHidHandle;
        // hidraw needs a descriptor open for reading and writing for its
        // report ioctls; there is no "access 0" open here.
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev)
            return kInvalidHidHandle;
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::intptr_t h = m_next++;
        m_devices[h] = dev;
        return HidHandle{h};
    }

    void Close(HidHandle device) override
    {
        hid_device* dev = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_devices.find(device.value);
            if (it == m_devices.end())
                return;
            dev = it->second;
            m_devices.erase(it);
        }
        hid_close(dev);
    }

    bool FeatureReportLength(HidHandle device, uint32_t& length) override
    {
        hid_device* dev = Find(device);
        if (!dev)
            return false;
        // hidraw returns what the device sends up to the length asked for,
        // so no read needs more than the 32-byte report buffer: the
        // descriptor's length is taken when it is shorter. hidapi before
        // 0.14 gives no descriptor, and then the buffer's length is used.
        length = kReportBufferLength;
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
        std::vector<uint8_t> descriptor(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
        const int n = hid_get_report_descriptor(dev, descriptor.data(), descriptor.size());
        uint32_t declared = 0;
        if (n > 0 && FeatureReportLengthFromDescriptor(descriptor.data(), static_cast<size_t>(n), declared))
            length = std::min(declared, kReportBufferLength);
#endif
        return true;
    }

    bool SetFeature(HidHandle device, const uint8_t* report, uint32_t length) override
    {
        hid_device* dev = Find(device);
        return dev && hid_send_feature_report(dev, report, length) >= 0;
    }

    std::optional<uint32_t> GetFeature(HidHandle device, uint8_t* report, uint32_t length) override
    {
        hid_device* dev = Find(device);
        if (!dev)
            return std::nullopt;
        return Given(hid_get_feature_report(dev, report, length), length);
    }

    // hidraw hands the report to the USB HID driver, which fails it with
    // EPIPE when the device stalls it (its "no") and with ETIMEDOUT when no
    // answer came; every other failure (the device gone, a broken transfer)
    // leaves open whether it arrived. hidapi leaves write()'s errno as it
    // was; should it not, the failure counts as unanswered, never as a "no".
    HidSend SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length) override
    {
        hid_device* dev = Find(device);
        if (!dev)
            return HidSend::NotSent;
        errno = 0;
        if (hid_write(dev, report, length) >= 0)
            return HidSend::Sent;
        return errno == EPIPE ? HidSend::Refused : HidSend::NoAnswer;
    }

    std::optional<uint32_t> GetInputReport(HidHandle device, uint8_t* report, uint32_t length) override
    {
        hid_device* dev = Find(device);
        if (!dev)
            return std::nullopt;
        return Given(hid_get_input_report(dev, report, length), length);
    }

private:
    // hidapi's read result: -1 on failure, else the bytes read with the
    // report id byte counted.
    static std::optional<uint32_t> Given(int result, uint32_t length)
    {
        if (result < 0)
            return std::nullopt;
        return std::min(static_cast<uint32_t>(result), length);
    }

    hid_device* Find(HidHandle device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(device.value);
        return it == m_devices.end() ? nullptr : it->second;
    }

    std::mutex m_mutex;
    std::map<std::intptr_t, hid_device*> m_devices;
    std::intptr_t m_next = 1;
};

} // namespace

IHidPlatform& PlatformHid()
{
    static HidapiPlatform platform;
    return platform;
}

} // namespace duvid::hid
