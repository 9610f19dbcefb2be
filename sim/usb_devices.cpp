#include "sim/usb_devices.h"

namespace duvid::sim {

namespace hidwire = hid::wire;

// The entries point at this object's own members, so a copy would still refer to the old object's
// devices. The releases stored here are only starting values; Enumerate replaces them with the
// current ones.
UsbDevices::UsbDevices(UsbDrawer::Clock now) : m_drawer(std::move(now))
{
    m_entries.push_back(Entry{kDrawerPath, {UsbDrawer::kVendorId, UsbDrawer::kProductId, m_drawer.release}, &m_drawer});
    m_entries.push_back(Entry{kCardReaderPath,
                              {UsbCardReader::kVendorId, UsbCardReader::kProductId, m_cardReader.release},
                              &m_cardReader});
}

// Only the card reader can be absent; a device appended with Add always counts as present.
bool UsbDevices::Present(const Entry& entry) const
{
    return entry.model != &m_cardReader || m_cardReader.present;
}

hidwire::Bytes UsbDevices::Serve(Session& session, uint8_t op, const hidwire::Bytes& payload, uint32_t* lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    hidwire::Status status = hidwire::Status::Ok;
    if (lateMs) {
        // The drawer's own transfers only, whatever their outcome.
        *lateMs = 0;
        const bool input = op == static_cast<uint8_t>(hidwire::Op::GetInputReport);
        const bool output = op == static_cast<uint8_t>(hidwire::Op::SetOutputReport);
        const bool feature = op == static_cast<uint8_t>(hidwire::Op::GetFeature) ||
                             op == static_cast<uint8_t>(hidwire::Op::SetFeature);
        hidwire::Reader r(payload);
        const uint32_t h = r.U32();
        const auto found = session.handles.find(h);
        const hid::IHidDeviceModel* model =
            !r.Failed() && found != session.handles.end() ? m_entries[found->second].model : nullptr;
        if ((input || output) && model == &m_drawer)
            *lateMs = input ? m_drawer.faults.lateStatusMs : m_drawer.faults.lateCommandMs;
        else if (feature && model == &m_cardReader)
            *lateMs = m_cardReader.faults.lateMs;
    }
    const hidwire::Bytes reply = Handle(session, op, payload, status);
    return hidwire::Frame(static_cast<uint8_t>(status), status == hidwire::Status::Ok ? reply : hidwire::Bytes{});
}

hidwire::Bytes UsbDevices::Handle(Session& session, uint8_t op, const hidwire::Bytes& payload, hidwire::Status& status)
{
    hidwire::Reader r(payload);
    hidwire::Bytes reply;
    switch (static_cast<hidwire::Op>(op)) {
    case hidwire::Op::Enumerate: {
        std::vector<hidwire::EnumeratedInterface> list;
        // An absent reader leaves no gap: a device added third moves from index 2 to 1 while the
        // reader is unplugged.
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
        return hidwire::EncodeInterfaces(list);
    }
    case hidwire::Op::Open: {
        // The whole payload is the path, with no length or terminator, and must match exactly.
        const hidwire::Bytes bytes = r.Rest();
        const std::string path(bytes.begin(), bytes.end());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].path == path && Present(m_entries[i])) {
                // Each opening gets its own number, even for the same path: two openings in a new
                // session give 1 and 2.
                const uint32_t h = session.next++;
                session.handles[h] = i;
                hidwire::PutU32(reply, h);
                return reply;
            }
        }
        status = hidwire::Status::Failed;
        return {};
    }
    default:
        break;
    }

    const uint32_t h = r.U32();
    // This range relies on Close and GetInputReport being the lowest and highest operations that
    // take a handle. One added beyond them is refused as BadRequest until the test is widened.
    if (r.Failed() || op < static_cast<uint8_t>(hidwire::Op::Close) || op > static_cast<uint8_t>(hidwire::Op::GetInputReport)) {
        status = hidwire::Status::BadRequest;
        return {};
    }
    const auto found = session.handles.find(h);
    if (found == session.handles.end()) {
        status = hidwire::Status::Failed;
        return {};
    }
    const Entry& entry = m_entries[found->second];
    // A null model makes device operations fail but keeps the handle, so Close still works on an
    // unplugged reader.
    hid::IHidDeviceModel* model = Present(entry) ? entry.model : nullptr;
    hidwire::Bytes report = r.Rest();
    const uint32_t length = static_cast<uint32_t>(report.size());
    bool ok = false;
    switch (static_cast<hidwire::Op>(op)) {
    case hidwire::Op::Close:
        // Returns directly because ok is still false here; falling out of the switch would report
        // a failure.
        session.handles.erase(found);
        return {};
    case hidwire::Op::FeatureLength: {
        uint32_t n = 0;
        ok = model && model->FeatureReportLength(n);
        if (ok)
            hidwire::PutU32(reply, n);
        break;
    }
    case hidwire::Op::SetFeature:
        ok = model && length > 0 && model->SetFeature(report.data(), length);
        break;
    case hidwire::Op::GetFeature:
        // The client's report sets the length, the model works on that buffer in place, and the
        // same buffer becomes the reply. An empty report fails before the model is called.
        ok = model && length > 0 && model->GetFeature(report.data(), length);
        reply = report;
        break;
    case hidwire::Op::SetOutputReport:
        ok = model && length > 0 && model->SetOutputReport(report.data(), length);
        break;
    case hidwire::Op::GetInputReport:
        ok = model && length > 0 && model->GetInputReport(report.data(), length);
        reply = report;
        break;
    default:
        break;
    }
    if (!ok) {
        status = hidwire::Status::Failed;
        return {};
    }
    return reply;
}

} // namespace duvid::sim
