/*
 * Lets host code run against HID interfaces held in memory and logs what that code asked for.
 * Enumeration goes through a Set, which reads the interface list by index; Open then turns a path
 * into a handle mapped to an index in the same list. Transfers resolve the handle back to its
 * interface and pass the buffer to the device model behind it. ScriptedHidDevice is one such
 * model, answering reads from queues and keeping what it was sent.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>

namespace duvid::hid {

// Keeps a reference to its owner and counts itself in m_liveSets, so a set must be released before
// the fake is destroyed.
class FakeHidPlatform::Set : public IHidInterfaceSet {
public:
    explicit Set(FakeHidPlatform& owner) : m_owner(owner) { ++m_owner.m_liveSets; }
    ~Set() override { --m_owner.m_liveSets; }

    HidPathStep InterfacePath(uint32_t index, std::string& path) override
    {
        if (index >= m_owner.m_interfaces.size())
            return HidPathStep::End;
        const Interface& it = m_owner.m_interfaces[index];
        if (it.pathStep == HidPathStep::Path)
            path = it.path;
        return it.pathStep;
    }

    HidProbe ReadAttributes(uint32_t index, const std::string& path, HidAttributes& attributes) override
    {
        m_owner.m_probed.push_back(path);
        // at() throws for an index past the list, where InterfacePath answers End, so the index
        // has to come from a successful step.
        const Interface& it = m_owner.m_interfaces.at(index);
        if (it.probe == HidProbe::Attributes)
            attributes = it.attributes;
        return it.probe;
    }

private:
    FakeHidPlatform& m_owner;
};

std::unique_ptr<IHidInterfaceSet> FakeHidPlatform::PresentInterfaces()
{
    if (m_setUnavailable)
        return nullptr;
    return std::make_unique<Set>(*this);
}

HidHandle FakeHidPlatform::Open(const std::string& path)
{
    m_opened.push_back(path);
    for (size_t i = 0; i < m_interfaces.size(); ++i) {
        const Interface& it = m_interfaces[i];
        // With duplicate paths the first one that enumerates decides: if it fails to open, the
        // later ones are not tried.
        if (it.path != path || it.pathStep != HidPathStep::Path)
            continue;
        if (it.probe == HidProbe::CannotOpen || it.openFails)
            return kInvalidHidHandle;
        // Handle values are not used twice, so closing a stale handle cannot hit a newer one and
        // is counted in m_badCloses.
        const std::intptr_t h = m_nextHandle++;
        m_open[h] = i;
        return HidHandle{h};
    }
    return kInvalidHidHandle;
}

void FakeHidPlatform::Close(HidHandle device)
{
    if (m_open.erase(device.value) == 0)
        ++m_badCloses;
}

const FakeHidPlatform::Interface* FakeHidPlatform::Find(HidHandle device) const
{
    const auto it = m_open.find(device.value);
    return it == m_open.end() ? nullptr : &m_interfaces[it->second];
}

std::optional<uint32_t> FakeHidPlatform::Record(Call call, HidHandle device, uint8_t* report, uint32_t length)
{
    const Interface* it = Find(device);
    // Built before the model runs, because a read overwrites the buffer. An unknown handle is
    // logged too, with an empty path and result false.
    Transfer t{call, it ? it->path : std::string(), std::vector<uint8_t>(report, report + length), length, false};
    std::optional<uint32_t> given;
    if (it && it->device) {
        IHidDeviceModel& d = *it->device;
        switch (call) {
        case Call::SetFeature: t.result = d.SetFeature(report, length); break;
        case Call::GetFeature: t.result = d.GetFeature(report, length); break;
        case Call::SetOutputReport: t.result = d.SetOutputReport(report, length); break;
        case Call::GetInputReport: t.result = d.GetInputReport(report, length); break;
        case Call::FeatureReportLength: break;
        }
        // A model claiming 40 bytes for a 32-byte buffer is cut to 32.
        if (t.result)
            given = std::min(d.LastReadLength(length), length);
    }
    m_transfers.push_back(std::move(t));
    return given;
}

bool FakeHidPlatform::FeatureReportLength(HidHandle device, uint32_t& length)
{
    const Interface* it = Find(device);
    const bool ok = it && it->device && it->device->FeatureReportLength(length);
    m_transfers.push_back(Transfer{Call::FeatureReportLength, it ? it->path : std::string(), {}, ok ? length : 0, ok});
    return ok;
}

bool FakeHidPlatform::SetFeature(HidHandle device, const uint8_t* report, uint32_t length)
{
    std::vector<uint8_t> copy(report, report + length);
    return Record(Call::SetFeature, device, copy.data(), length).has_value();
}

std::optional<uint32_t> FakeHidPlatform::GetFeature(HidHandle device, uint8_t* report, uint32_t length)
{
    return Record(Call::GetFeature, device, report, length);
}

HidSend FakeHidPlatform::SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length)
{
    std::vector<uint8_t> copy(report, report + length);
    const Interface* it = Find(device);
    // Recorded before the checks so that an unsent report is logged as well. NoAnswer wins over
    // the model's own answer, since the report has reached it either way.
    const bool taken = Record(Call::SetOutputReport, device, copy.data(), length).has_value();
    if (!it || !it->device)
        return HidSend::NotSent;
    if (it->outputUnanswered)
        return HidSend::NoAnswer;
    return taken ? HidSend::Sent : HidSend::Refused;
}

std::optional<uint32_t> FakeHidPlatform::GetInputReport(HidHandle device, uint8_t* report, uint32_t length)
{
    return Record(Call::GetInputReport, device, report, length);
}

bool ScriptedHidDevice::Serve(std::deque<std::vector<uint8_t>>& queue, uint8_t* report, uint32_t length)
{
    if (queue.empty())
        return false;
    // A reference into the queue, so the copy has to come before pop_front. With replies A and B
    // queued, three reads give A, B, B.
    const std::vector<uint8_t>& reply = queue.front();
    std::copy_n(reply.begin(), std::min<size_t>(reply.size(), length), report);
    if (queue.size() > 1)
        queue.pop_front();
    return true;
}

bool ScriptedHidDevice::FeatureReportLength(uint32_t& length)
{
    if (!featureLengthKnown)
        return false;
    length = featureLength;
    return true;
}

bool ScriptedHidDevice::SetFeature(const uint8_t* report, uint32_t length)
{
    if (refuseSetFeature)
        return false;
    featureReports.emplace_back(report, report + length);
    return true;
}

bool ScriptedHidDevice::GetFeature(uint8_t* report, uint32_t length)
{
    // A refused read does not reach Serve and so uses up no queued reply.
    return !refuseGetFeature && Serve(m_feature, report, length);
}

bool ScriptedHidDevice::SetOutputReport(const uint8_t* report, uint32_t length)
{
    if (refuseOutput)
        return false;
    outputReports.emplace_back(report, report + length);
    return true;
}

bool ScriptedHidDevice::GetInputReport(uint8_t* report, uint32_t length)
{
    return !refuseInput && Serve(m_input, report, length);
}

uint32_t ScriptedHidDevice::LastReadLength(uint32_t length) const
{
    // This sets only the reported length: givenLength 3 on a 32-byte read reports 3, though Serve
    // may have copied more.
    return givenLength ? std::min(*givenLength, length) : length;
}

} // namespace duvid::hid
