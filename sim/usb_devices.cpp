#include "sim/usb_devices.h"

namespace duvid::sim {

namespace wire = hid::wire;

UsbDevices::UsbDevices(UsbDrawer::Clock now) : m_drawer(std::move(now))
{
    m_entries.push_back(Entry{kDrawerPath, {UsbDrawer::kVendorId, UsbDrawer::kProductId, m_drawer.release}, &m_drawer});
    m_entries.push_back(Entry{kCardReaderPath,
                              {UsbCardReader::kVendorId, UsbCardReader::kProductId, m_cardReader.release},
                              &m_cardReader});
}

bool UsbDevices::Present(const Entry& entry) const
{
    return entry.model != &m_cardReader || m_cardReader.present;
}

wire::Bytes UsbDevices::Serve(Session& session, uint8_t op, const wire::Bytes& payload, uint32_t* lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wire::Status status = wire::Status::Ok;
    if (lateMs) {
        // The drawer's own transfers only, whatever their outcome.
        *lateMs = 0;
        const bool input = op == static_cast<uint8_t>(wire::Op::GetInputReport);
        const bool output = op == static_cast<uint8_t>(wire::Op::SetOutputReport);
        wire::Reader r(payload);
        const uint32_t h = r.U32();
        const auto found = session.handles.find(h);
        if ((input || output) && !r.Failed() && found != session.handles.end() &&
            m_entries[found->second].model == &m_drawer)
            *lateMs = input ? m_drawer.faults.lateStatusMs : m_drawer.faults.lateCommandMs;
    }
    const wire::Bytes reply = Handle(session, op, payload, status);
    return wire::Frame(static_cast<uint8_t>(status), status == wire::Status::Ok ? reply : wire::Bytes{});
}

wire::Bytes UsbDevices::Handle(Session& session, uint8_t op, const wire::Bytes& payload, wire::Status& status)
{
    wire::Reader r(payload);
    wire::Bytes reply;
    switch (static_cast<wire::Op>(op)) {
    case wire::Op::Enumerate: {
        std::vector<wire::EnumeratedInterface> list;
        for (const Entry& e : m_entries) {
            if (!Present(e))
                continue;
            hid::HidAttributes a = e.attributes;
            // The releases follow "drawer release" and "usbcard release" at once.
            if (e.model == &m_drawer)
                a.versionNumber = m_drawer.release;
            else if (e.model == &m_cardReader)
                a.versionNumber = m_cardReader.release;
            list.push_back({hid::HidProbe::Attributes, a, e.path});
        }
        return wire::EncodeInterfaces(list);
    }
    case wire::Op::Open: {
        const wire::Bytes bytes = r.Rest();
        const std::string path(bytes.begin(), bytes.end());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].path == path && Present(m_entries[i])) {
                const uint32_t h = session.next++;
                session.handles[h] = i;
                wire::PutU32(reply, h);
                return reply;
            }
        }
        status = wire::Status::Failed;
        return {};
    }
    default:
        break;
    }

    const uint32_t h = r.U32();
    if (r.Failed() || op < static_cast<uint8_t>(wire::Op::Close) || op > static_cast<uint8_t>(wire::Op::GetInputReport)) {
        status = wire::Status::BadRequest;
        return {};
    }
    const auto found = session.handles.find(h);
    if (found == session.handles.end()) {
        status = wire::Status::Failed;
        return {};
    }
    const Entry& entry = m_entries[found->second];
    hid::IHidDeviceModel* model = Present(entry) ? entry.model : nullptr;
    wire::Bytes report = r.Rest();
    const uint32_t length = static_cast<uint32_t>(report.size());
    bool ok = false;
    switch (static_cast<wire::Op>(op)) {
    case wire::Op::Close:
        session.handles.erase(found);
        return {};
    case wire::Op::FeatureLength: {
        uint32_t n = 0;
        ok = model && model->FeatureReportLength(n);
        if (ok)
            wire::PutU32(reply, n);
        break;
    }
    case wire::Op::SetFeature:
        ok = model && length > 0 && model->SetFeature(report.data(), length);
        break;
    case wire::Op::GetFeature:
        ok = model && length > 0 && model->GetFeature(report.data(), length);
        reply = report;
        break;
    case wire::Op::SetOutputReport:
        ok = model && length > 0 && model->SetOutputReport(report.data(), length);
        break;
    case wire::Op::GetInputReport:
        ok = model && length > 0 && model->GetInputReport(report.data(), length);
        reply = report;
        break;
    default:
        break;
    }
    if (!ok) {
        status = wire::Status::Failed;
        return {};
    }
    return reply;
}

} // namespace duvid::sim
