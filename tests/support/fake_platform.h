#pragma once
// An in-memory HID platform for tests: interfaces in a set order, each with
// its attributes or a failure, and the devices behind them served by a
// device model (a scripted one below, or a simulator model). It records
// what the code under test asked of it.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hid/device_model.h"
#include "hid/platform.h"

namespace duvid::hid {

class FakeHidPlatform : public IHidPlatform {
public:
    struct Interface {
        std::string path;
        HidAttributes attributes;
        // How reading its attributes goes; CannotOpen also fails the
        // working open of its path.
        HidProbe probe = HidProbe::Attributes;
        // How asking for its path goes (Path, or a failure of the
        // platform's enumeration at this index).
        HidPathStep pathStep = HidPathStep::Path;
        // The working open fails although the probe worked.
        bool openFails = false;
        // Serves the reports; nullptr: every transfer fails.
        IHidDeviceModel* device = nullptr;
        // Output reports reach the device, and no answer comes back.
        bool outputUnanswered = false;
    };

    enum class Call { SetFeature, GetFeature, SetOutputReport, GetInputReport, FeatureReportLength };
    struct Transfer {
        Call call;
        std::string path;
        std::vector<uint8_t> report;  // the buffer as passed in (before the device fills it)
        uint32_t length;
        bool result;
    };

    // Appends an interface at the next enumeration index.
    void AddInterface(Interface entry) { m_interfaces.push_back(std::move(entry)); }
    // The interface set cannot be had at all.
    void SetSetUnavailable(bool unavailable) { m_setUnavailable = unavailable; }

    // The paths whose attributes were read, in order (each a probe).
    const std::vector<std::string>& Probed() const { return m_probed; }
    // The paths opened for report transfers, in order.
    const std::vector<std::string>& Opened() const { return m_opened; }
    const std::vector<Transfer>& Transfers() const { return m_transfers; }
    // Working handles open now.
    size_t OpenHandles() const { return m_open.size(); }
    // Interface sets made and not yet released.
    int LiveSets() const { return m_liveSets; }
    // Handles passed to Close that were not open (or already closed).
    int BadCloses() const { return m_badCloses; }

    std::unique_ptr<IHidInterfaceSet> PresentInterfaces() override;
    HidHandle Open(const std::string& path) override;
    void Close(HidHandle device) override;
    bool FeatureReportLength(HidHandle device, uint32_t& length) override;
    bool SetFeature(HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetFeature(HidHandle device, uint8_t* report, uint32_t length) override;
    HidSend SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetInputReport(HidHandle device, uint8_t* report, uint32_t length) override;

private:
    class Set;
    const Interface* Find(HidHandle device) const;
    // The transfer's outcome: for a read, the bytes the device gave.
    std::optional<uint32_t> Record(Call call, HidHandle device, uint8_t* report, uint32_t length);

    std::vector<Interface> m_interfaces;
    bool m_setUnavailable = false;
    std::vector<std::string> m_probed;
    std::vector<std::string> m_opened;
    std::vector<Transfer> m_transfers;
    std::map<std::intptr_t, size_t> m_open;  // handle -> interface index
    std::intptr_t m_nextHandle = 100;
    int m_liveSets = 0;
    int m_badCloses = 0;
};

// A device whose answers are scripted: input and feature reports are served
// from queues (the last one repeats once the queue has one left), each
// transfer kind can be refused, and what the host sent is kept.
class ScriptedHidDevice : public IHidDeviceModel {
public:
    // The bytes to copy into the host's buffer, from byte 0 on; a shorter
    // reply leaves the rest of the buffer as it was, a longer one is cut at
    // the host's length.
    void QueueInputReport(std::vector<uint8_t> reply) { m_input.push_back(std::move(reply)); }
    void QueueFeatureReport(std::vector<uint8_t> reply) { m_feature.push_back(std::move(reply)); }

    // The bytes a read gives, report id included (cut at the host's
    // length); unset: the whole buffer the host asked for.
    std::optional<uint32_t> givenLength;

    bool featureLengthKnown = true;
    uint32_t featureLength = 32;
    bool refuseSetFeature = false;
    bool refuseGetFeature = false;
    bool refuseOutput = false;
    bool refuseInput = false;

    std::vector<std::vector<uint8_t>> outputReports;   // as sent
    std::vector<std::vector<uint8_t>> featureReports;  // as sent

    bool FeatureReportLength(uint32_t& length) override;
    bool SetFeature(const uint8_t* report, uint32_t length) override;
    bool GetFeature(uint8_t* report, uint32_t length) override;
    bool SetOutputReport(const uint8_t* report, uint32_t length) override;
    bool GetInputReport(uint8_t* report, uint32_t length) override;
    uint32_t LastReadLength(uint32_t length) const override;

private:
    static bool Serve(std::deque<std::vector<uint8_t>>& queue, uint8_t* report, uint32_t length);
    std::deque<std::vector<uint8_t>> m_input;
    std::deque<std::vector<uint8_t>> m_feature;
};

// Installs a platform for the life of the object.
using ScopedHidPlatform = ScopedInstall<&SetHid>;

} // namespace duvid::hid
