#include "sim/usbip_connection.h"

#include <algorithm>
#include <cstring>

namespace duvid::sim {

namespace {

UsbFunctionDescription Description(uint16_t vendor, uint16_t product, const char* name, const char* serial,
                                   std::vector<uint8_t> reportDescriptor)
{
    UsbFunctionDescription d;
    d.vendorId = vendor;
    d.productId = product;
    d.manufacturer = "duvid-sim";
    d.product = name;
    d.serialNumber = serial;
    d.reportDescriptor = std::move(reportDescriptor);
    return d;
}

} // namespace

UsbIpExports::UsbIpExports(UsbDevices& devices) : m_devices(devices)
{
    m_functions.push_back(std::make_unique<UsbFunction>(
        Description(UsbDrawer::kVendorId, UsbDrawer::kProductId, "USB cash drawer controller", "SIM-0202",
                    DrawerReportDescriptor()),
        [&devices] { return devices.Drawer().release; }, &devices.Drawer()));
    m_functions.push_back(std::make_unique<UsbFunction>(
        Description(UsbCardReader::kVendorId, UsbCardReader::kProductId, "USB card reader", "SIM-0201",
                    CardReaderReportDescriptor()),
        [&devices] { return devices.CardReader().release; }, &devices.CardReader()));
}

int UsbIpExports::Find(const std::string& busId) const
{
    if (busId == "1-1")
        return kDrawer;
    if (busId == "1-2")
        return kCardReader;
    return -1;
}

bool UsbIpExports::Present(int index)
{
    return index == kDrawer || (index == kCardReader && m_devices.CardReader().present);
}

usbip::ExportedDevice UsbIpExports::Describe(int index)
{
    const UsbFunction& f = Function(index);
    usbip::ExportedDevice d;
    d.busId = index == kDrawer ? "1-1" : "1-2";
    d.path = "/sys/devices/platform/duvid-sim/usb1/" + d.busId;
    d.busNumber = 1;
    d.deviceNumber = static_cast<uint32_t>(index + 2);
    d.vendorId = f.Description().vendorId;
    d.productId = f.Description().productId;
    d.release = f.Release();
    d.configurationValue = UsbFunction::kConfigurationValue;
    d.interfaces.push_back({0x03, 0, 0});  // HID, no boot protocol
    return d;
}

std::vector<usbip::ExportedDevice> UsbIpExports::List()
{
    std::vector<usbip::ExportedDevice> list;
    for (int i : {kDrawer, kCardReader})
        if (Present(i))
            list.push_back(Describe(i));
    return list;
}

uint32_t UsbIpExports::LateMs(int index, const UsbSetupPacket& s)
{
    const uint8_t reportType = static_cast<uint8_t>(s.value >> 8);
    const bool report = (s.requestType == 0xA1 && s.request == 0x01) || (s.requestType == 0x21 && s.request == 0x09);
    if (index == kCardReader)
        return report && reportType == 3 ? m_devices.CardReader().faults.lateMs : 0;
    if (index != kDrawer)
        return 0;
    const UsbDrawer::Faults& faults = m_devices.Drawer().faults;
    if (s.requestType == 0xA1 && s.request == 0x01 && reportType == 1)
        return faults.lateStatusMs;
    if (s.requestType == 0x21 && s.request == 0x09 && reportType == 2)
        return faults.lateCommandMs;
    return 0;
}

bool UsbIpConnection::Receive(const uint8_t* data, size_t length, Clock::time_point now)
{
    if (m_broken)
        return false;
    m_in.insert(m_in.end(), data, data + length);
    for (;;) {
        const size_t before = m_in.size();
        const bool ok = m_device < 0 ? HandleOp() : HandleUrb(now);
        if (!ok) {
            m_broken = true;
            m_in.clear();
            return false;
        }
        if (m_in.size() == before || m_in.empty())
            return true;
    }
}

bool UsbIpConnection::HandleOp()
{
    if (m_in.size() < usbip::kOpHeaderLength)
        return true;
    const usbip::OpHeader h = usbip::ParseOpHeader(m_in.data());
    std::lock_guard<std::mutex> lock(m_exports.Devices().Mutex());
    if (h.code == usbip::kOpReqDevlist) {
        m_in.erase(m_in.begin(), m_in.begin() + usbip::kOpHeaderLength);
        const usbip::Bytes reply = usbip::DevlistReply(m_exports.List());
        m_out.insert(m_out.end(), reply.begin(), reply.end());
        return true;
    }
    if (h.code != usbip::kOpReqImport)
        return false;
    const size_t need = usbip::kOpHeaderLength + usbip::kBusIdLength;
    if (m_in.size() < need)
        return true;
    const char* field = reinterpret_cast<const char*>(m_in.data() + usbip::kOpHeaderLength);
    const std::string busId(field, strnlen(field, usbip::kBusIdLength));
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(need));
    const int index = m_exports.Find(busId);
    const bool found = index >= 0 && m_exports.Present(index);
    usbip::ExportedDevice device;
    if (found)
        device = m_exports.Describe(index);
    const usbip::Bytes reply = usbip::ImportReply(found ? &device : nullptr);
    m_out.insert(m_out.end(), reply.begin(), reply.end());
    if (found)
        m_device = index;
    return true;
}

bool UsbIpConnection::HandleUrb(Clock::time_point now)
{
    if (m_in.size() < usbip::kUrbHeaderLength)
        return true;
    const usbip::UrbHeader h = usbip::ParseUrbHeader(m_in.data());
    const std::optional<size_t> following = h.FollowingLength();
    if (!following)
        return false;
    const size_t whole = usbip::kUrbHeaderLength + *following;
    if (m_in.size() < whole)
        return true;
    const auto dataBegin = m_in.begin() + static_cast<std::ptrdiff_t>(usbip::kUrbHeaderLength);
    const size_t outLength = h.command == usbip::kCmdSubmit && h.direction == usbip::kDirOut ? h.transferLength : 0;
    const usbip::Bytes out(dataBegin, dataBegin + static_cast<std::ptrdiff_t>(outLength));
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(whole));
    if (h.command == usbip::kCmdSubmit)
        Submit(h, out, now);
    else
        Unlink(h);
    return true;
}

void UsbIpConnection::Submit(const usbip::UrbHeader& h, const usbip::Bytes& out, Clock::time_point now)
{
    const uint32_t endpoint = h.endpoint & 0x0F;
    if (endpoint == (UsbFunction::kInterruptInEndpoint & 0x0F) && h.direction == usbip::kDirIn) {
        // Answered when there is an input report to give (TakeOutput), or
        // taken back by the host.
        m_interrupt.emplace_back(h.seqnum, h.transferLength);
        return;
    }
    if (endpoint != 0) {
        Send(h.seqnum, usbip::SubmitReply(h.seqnum, usbip::kStatusStall, {}, 0), now, now);
        return;
    }
    const UsbSetupPacket setup = UsbSetupPacket::FromBytes(h.setup);
    UsbControlResult result;
    uint32_t lateMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_exports.Devices().Mutex());
        // A transfer whose direction is not its setup's is the host's mistake.
        if (setup.DeviceToHost() != (h.direction == usbip::kDirIn))
            result.stalled = true;
        else
            result = m_exports.Function(m_device).Control(setup, out);
        lateMs = m_exports.LateMs(m_device, setup);
    }
    usbip::Bytes reply;
    if (result.stalled) {
        reply = usbip::SubmitReply(h.seqnum, usbip::kStatusStall, {}, 0);
    } else if (h.direction == usbip::kDirIn) {
        if (result.data.size() > h.transferLength)
            result.data.resize(h.transferLength);
        reply = usbip::SubmitReply(h.seqnum, 0, result.data, static_cast<uint32_t>(result.data.size()));
    } else {
        reply = usbip::SubmitReply(h.seqnum, 0, {}, static_cast<uint32_t>(out.size()));
    }
    Send(h.seqnum, std::move(reply), now + std::chrono::milliseconds(lateMs), now);
}

void UsbIpConnection::Unlink(const usbip::UrbHeader& h)
{
    int32_t status = 0;  // already answered
    const auto queued = std::find_if(m_interrupt.begin(), m_interrupt.end(),
                                     [&](const auto& q) { return q.first == h.unlinkSeqnum; });
    if (queued != m_interrupt.end()) {
        m_interrupt.erase(queued);
        status = usbip::kStatusUnlinked;
    } else {
        const auto held = std::find_if(m_held.begin(), m_held.end(),
                                       [&](const Held& x) { return x.seqnum == h.unlinkSeqnum; });
        if (held != m_held.end()) {
            // The host gave up waiting (its time-out): the answer never goes.
            m_held.erase(held);
            status = usbip::kStatusUnlinked;
        }
    }
    const usbip::Bytes reply = usbip::UnlinkReply(h.seqnum, status);
    // Behind every answer held before it, so that the host never learns
    // of an unlink before the answers it still waits for.
    if (m_held.empty())
        m_out.insert(m_out.end(), reply.begin(), reply.end());
    else
        m_held.push_back(Held{m_held.back().due, h.seqnum, reply});
}

void UsbIpConnection::Send(uint32_t seqnum, usbip::Bytes bytes, Clock::time_point due, Clock::time_point now)
{
    if (due <= now && m_held.empty()) {
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!m_held.empty())
        due = std::max(due, m_held.back().due);
    m_held.push_back(Held{due, seqnum, std::move(bytes)});
}

// The drawer reports its status on the interrupt endpoint when it changes,
// as HID devices do under an idle rate of 0 (the one usbhid sets): the
// first queued transfer after the import gets the status as it is. A host
// that reads input reports from that endpoint (Wine's HID driver answers
// HidD_GetInputReport from the last one) sees what GET_REPORT would give.
// A drawer that refuses its input reports sends none there either. The
// card reader has no input report.
void UsbIpConnection::SendInputReport(Clock::time_point now)
{
    if (m_device != UsbIpExports::kDrawer || m_interrupt.empty())
        return;
    usbip::Bytes report;
    {
        std::lock_guard<std::mutex> lock(m_exports.Devices().Mutex());
        const UsbDrawer& drawer = m_exports.Devices().Drawer();
        if (drawer.faults.refuseInput)
            return;
        report = {drawer.StatusByte(), drawer.SupplyByte()};
    }
    if (m_lastInputReport == report)
        return;
    const auto [seqnum, length] = m_interrupt.front();
    if (length < report.size())
        return;  // a transfer too short for the report waits in vain, as on a bus
    m_interrupt.pop_front();
    m_lastInputReport = report;
    Send(seqnum, usbip::SubmitReply(seqnum, 0, report, static_cast<uint32_t>(report.size())), now, now);
}

usbip::Bytes UsbIpConnection::TakeOutput(Clock::time_point now)
{
    SendInputReport(now);
    while (!m_held.empty() && m_held.front().due <= now) {
        m_out.insert(m_out.end(), m_held.front().bytes.begin(), m_held.front().bytes.end());
        m_held.pop_front();
    }
    usbip::Bytes out;
    out.swap(m_out);
    return out;
}

std::optional<UsbIpConnection::Clock::time_point> UsbIpConnection::NextDue() const
{
    if (m_held.empty())
        return std::nullopt;
    return m_held.front().due;
}

bool UsbIpConnection::DeviceGone()
{
    if (m_device < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_exports.Devices().Mutex());
    return !m_exports.Present(m_device);
}

} // namespace duvid::sim
