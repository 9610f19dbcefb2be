#include "sim/usb_function.h"

#include <algorithm>

namespace duvid::sim {
namespace {

// Standard requests (USB 2.0, chapter 9) and the HID class's.
enum : uint8_t {
    kGetStatus = 0x00,
    kClearFeature = 0x01,
    kSetFeature = 0x03,
    kSetAddress = 0x05,
    kGetDescriptor = 0x06,
    kGetConfiguration = 0x08,
    kSetConfiguration = 0x09,
    kGetInterface = 0x0A,
    kSetInterface = 0x0B,
};
enum : uint8_t {
    kHidGetReport = 0x01,
    kHidGetIdle = 0x02,
    kHidGetProtocol = 0x03,
    kHidSetReport = 0x09,
    kHidSetIdle = 0x0A,
    kHidSetProtocol = 0x0B,
};
enum : uint8_t {
    kDescriptorDevice = 0x01,
    kDescriptorConfiguration = 0x02,
    kDescriptorString = 0x03,
    kDescriptorInterface = 0x04,
    kDescriptorEndpoint = 0x05,
    kDescriptorHid = 0x21,
    kDescriptorReport = 0x22,
};
enum : uint8_t { kReportInput = 1, kReportOutput = 2, kReportFeature = 3 };

constexpr uint8_t kStandardToDevice = 0x00;
constexpr uint8_t kStandardToInterface = 0x01;
constexpr uint8_t kStandardToEndpoint = 0x02;
constexpr uint8_t kStandardFromDevice = 0x80;
constexpr uint8_t kStandardFromInterface = 0x81;
constexpr uint8_t kStandardFromEndpoint = 0x82;
constexpr uint8_t kClassToInterface = 0x21;
constexpr uint8_t kClassFromInterface = 0xA1;

// The longest report a host may move through one control transfer here.
constexpr uint16_t kMaxControlReport = 4096;

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

UsbControlResult Stall()
{
    return UsbControlResult{true, {}};
}

UsbControlResult Data(std::vector<uint8_t> data, uint16_t length)
{
    if (data.size() > length)
        data.resize(length);
    return UsbControlResult{false, std::move(data)};
}

} // namespace

UsbSetupPacket UsbSetupPacket::FromBytes(const uint8_t bytes[8])
{
    UsbSetupPacket s;
    s.requestType = bytes[0];
    s.request = bytes[1];
    s.value = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
    s.index = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
    s.length = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
    return s;
}

UsbFunction::UsbFunction(UsbFunctionDescription description, std::function<uint16_t()> release,
                         hid::IHidDeviceModel* model)
    : m_description(std::move(description)), m_release(std::move(release)), m_model(model)
{
}

std::vector<uint8_t> UsbFunction::DeviceDescriptor() const
{
    std::vector<uint8_t> d;
    d.reserve(18);
    d.insert(d.end(), {18, kDescriptorDevice});
    PutU16(d, 0x0200);             // bcdUSB
    d.insert(d.end(), {0, 0, 0});  // the class is the interface's
    d.push_back(64);               // bMaxPacketSize0
    PutU16(d, m_description.vendorId);
    PutU16(d, m_description.productId);
    PutU16(d, m_release());
    d.insert(d.end(), {1, 2, 3, 1});  // string indexes, one configuration
    return d;
}

std::vector<uint8_t> UsbFunction::HidDescriptor() const
{
    std::vector<uint8_t> d;
    d.reserve(9);
    d.insert(d.end(), {9, kDescriptorHid});
    PutU16(d, 0x0111);  // bcdHID
    d.push_back(0);     // no country
    d.push_back(1);     // one class descriptor: the report descriptor
    d.push_back(kDescriptorReport);
    PutU16(d, static_cast<uint16_t>(m_description.reportDescriptor.size()));
    return d;
}

std::vector<uint8_t> UsbFunction::ConfigurationDescriptor() const
{
    const std::vector<uint8_t> hid = HidDescriptor();
    std::vector<uint8_t> d{9, kDescriptorConfiguration, 0, 0, 1, kConfigurationValue, 0, 0x80, 50};
    // Interface 0: HID, no boot protocol, one endpoint.
    d.insert(d.end(), {9, kDescriptorInterface, 0, 0, 1, 0x03, 0, 0, 0});
    d.insert(d.end(), hid.begin(), hid.end());
    d.insert(d.end(), {7, kDescriptorEndpoint, kInterruptInEndpoint, 0x03});
    PutU16(d, m_description.interruptPacketSize);
    d.push_back(m_description.interruptIntervalMs);
    d[2] = static_cast<uint8_t>(d.size() & 0xFF);
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    return d;
}

std::vector<uint8_t> UsbFunction::StringDescriptor(uint8_t index) const
{
    if (index == 0)
        return {4, kDescriptorString, 0x09, 0x04};  // English (United States)
    const std::string* text = nullptr;
    switch (index) {
    case 1: text = &m_description.manufacturer; break;
    case 2: text = &m_description.product; break;
    case 3: text = &m_description.serialNumber; break;
    default: return {};
    }
    // ASCII texts: each character is one UTF-16 unit.
    std::vector<uint8_t> d{0, kDescriptorString};
    for (const char c : *text)
        PutU16(d, static_cast<uint8_t>(c));
    d[0] = static_cast<uint8_t>(std::min<size_t>(d.size(), 254));
    d.resize(d[0]);
    return d;
}

UsbControlResult UsbFunction::GetReport(uint8_t type, uint8_t id, uint16_t length)
{
    if (!m_model || length == 0 || length > kMaxControlReport)
        return Stall();
    // The model's buffers start with the report id; a device without
    // report ids sends none on the wire.
    const size_t skip = id == 0 ? 1 : 0;
    std::vector<uint8_t> buffer(length + skip, 0);
    buffer[0] = id;
    const uint32_t asked = static_cast<uint32_t>(buffer.size());
    bool ok = false;
    if (type == kReportInput)
        ok = m_model->GetInputReport(buffer.data(), asked);
    else if (type == kReportFeature)
        ok = m_model->GetFeature(buffer.data(), asked);
    if (!ok)
        return Stall();
    const uint32_t given = std::min(m_model->LastReadLength(asked), asked);
    if (given <= skip)
        return Data({}, length);
    return Data(std::vector<uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(skip),
                                     buffer.begin() + static_cast<std::ptrdiff_t>(given)),
                length);
}

UsbControlResult UsbFunction::SetReport(uint8_t type, uint8_t id, const std::vector<uint8_t>& out)
{
    if (!m_model || out.empty() || out.size() > kMaxControlReport)
        return Stall();
    std::vector<uint8_t> report;
    if (id == 0)
        report.push_back(0);
    report.insert(report.end(), out.begin(), out.end());
    const uint32_t length = static_cast<uint32_t>(report.size());
    bool ok = false;
    if (type == kReportOutput)
        ok = m_model->SetOutputReport(report.data(), length);
    else if (type == kReportFeature)
        ok = m_model->SetFeature(report.data(), length);
    return ok ? UsbControlResult{} : Stall();
}

UsbControlResult UsbFunction::Control(const UsbSetupPacket& s, const std::vector<uint8_t>& out)
{
    const uint8_t descriptorType = static_cast<uint8_t>(s.value >> 8);
    const uint8_t descriptorIndex = static_cast<uint8_t>(s.value & 0xFF);
    switch (s.requestType) {
    case kStandardFromDevice:
        if (s.request == kGetStatus)
            return Data({0, 0}, s.length);
        if (s.request == kGetConfiguration)
            return Data({m_configuration}, s.length);
        if (s.request == kGetDescriptor) {
            if (descriptorType == kDescriptorDevice)
                return Data(DeviceDescriptor(), s.length);
            if (descriptorType == kDescriptorConfiguration && descriptorIndex == 0)
                return Data(ConfigurationDescriptor(), s.length);
            if (descriptorType == kDescriptorString) {
                std::vector<uint8_t> d = StringDescriptor(descriptorIndex);
                return d.empty() ? Stall() : Data(std::move(d), s.length);
            }
        }
        // A full-speed device has no device qualifier: the stall says so.
        return Stall();
    case kStandardFromInterface:
        if (s.index != 0)
            return Stall();
        if (s.request == kGetStatus)
            return Data({0, 0}, s.length);
        if (s.request == kGetInterface)
            return Data({0}, s.length);
        if (s.request == kGetDescriptor && descriptorType == kDescriptorReport)
            return Data(m_description.reportDescriptor, s.length);
        if (s.request == kGetDescriptor && descriptorType == kDescriptorHid)
            return Data(HidDescriptor(), s.length);
        return Stall();
    case kStandardFromEndpoint:
        return s.request == kGetStatus ? Data({0, 0}, s.length) : Stall();
    case kStandardToDevice:
        if (s.request == kSetAddress || s.request == kClearFeature || s.request == kSetFeature)
            return {};
        if (s.request == kSetConfiguration && s.value <= kConfigurationValue) {
            m_configuration = static_cast<uint8_t>(s.value);
            return {};
        }
        return Stall();
    case kStandardToInterface:
        return s.request == kSetInterface && s.value == 0 && s.index == 0 ? UsbControlResult{} : Stall();
    case kStandardToEndpoint:
        return s.request == kClearFeature || s.request == kSetFeature ? UsbControlResult{} : Stall();
    case kClassFromInterface:
        if (s.index != 0)
            return Stall();
        if (s.request == kHidGetReport)
            return GetReport(descriptorType, descriptorIndex, s.length);
        if (s.request == kHidGetIdle)
            return Data({0}, s.length);
        if (s.request == kHidGetProtocol)
            return Data({1}, s.length);  // the report protocol
        return Stall();
    case kClassToInterface:
        if (s.index != 0)
            return Stall();
        if (s.request == kHidSetReport)
            return SetReport(descriptorType, descriptorIndex, out);
        if (s.request == kHidSetIdle || s.request == kHidSetProtocol)
            return {};
        return Stall();
    default:
        return Stall();
    }
}

std::vector<uint8_t> DrawerReportDescriptor()
{
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x02,        //   Report Count (2)
        0x09, 0x02,        //   Usage (2)
        0x81, 0x02,        //   Input (Data, Variable, Absolute): status, supply
        0x95, 0x02,        //   Report Count (2)
        0x09, 0x03,        //   Usage (3)
        0x91, 0x02,        //   Output (Data, Variable, Absolute): the command
        0xC0,              // End Collection
    };
}

std::vector<uint8_t> CardReaderReportDescriptor()
{
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x01,        //   Report ID (1)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x1F,        //   Report Count (31)
        0x09, 0x02,        //   Usage (2)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute): settings, commands
        0xC0,              // End Collection
    };
}

} // namespace duvid::sim
