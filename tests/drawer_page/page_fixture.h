#pragma once
// The drawer page on the headless window backend against a HID device on
// the fake platform, all on the backend's virtual clock: the page's window
// timer, its 5 ms pauses in the wait before an open, the clock that bounds
// that wait and the simulated controller's charging period move the same
// time.
//
// Every report the page moves passes through a recorder that stamps it with
// the virtual time, so the timing of polls and opens can be asserted
// exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/pause.h"
#include "drawer/page.h"
#include "hid/device_model.h"
#include "tests/support/fake_device_lock.h"
#include "tests/support/fake_platform.h"
#include "drawer/sequences.h"
#include "hid/hid.h"
#include "resources/resource.h"
#include "sim/drawer.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

namespace drawer_page_test {

using duvid::hid::FakeHidPlatform;
using duvid::hid::IHidDeviceModel;
using duvid::ui::headless::ControlState;
using duvid::ui::headless::HeadlessBackend;
using duvid::ui::headless::Window;
using namespace duvid::res;

// One report transfer as the device saw it.
struct Report {
    enum Kind { Input, Output } kind;
    uint64_t at;
    std::vector<uint8_t> bytes;  // as sent, or as read when the read succeeded
    bool ok;
    bool locked = false;  // the page held the controller's lock between programs
};

// Passes the reports on to a device model and records them. A read can be
// made to take time (as a real transfer does), and chosen reads (counted
// from 1) can be made to fail.
class RecordingDevice final : public IHidDeviceModel {
public:
    RecordingDevice(IHidDeviceModel& inner, HeadlessBackend& ui) : m_inner(inner), m_ui(ui) {}

    bool FeatureReportLength(uint32_t& length) override { return m_inner.FeatureReportLength(length); }
    bool SetFeature(const uint8_t* report, uint32_t length) override { return m_inner.SetFeature(report, length); }
    bool GetFeature(uint8_t* report, uint32_t length) override { return m_inner.GetFeature(report, length); }

    bool SetOutputReport(const uint8_t* report, uint32_t length) override
    {
        const bool ok = m_inner.SetOutputReport(report, length);
        reports.push_back({Report::Output, m_ui.Now(), {report, report + length}, ok, Locked()});
        return ok;
    }

    bool GetInputReport(uint8_t* report, uint32_t length) override
    {
        const uint64_t at = m_ui.Now();
        ++reads;
        bool ok = !failReads.count(reads) && m_inner.GetInputReport(report, length);
        if (readTakesMs)
            m_ui.Advance(readTakesMs);
        reports.push_back({Report::Input, at, ok ? std::vector<uint8_t>(report, report + length)
                                                 : std::vector<uint8_t>{},
                           ok, Locked()});
        return ok;
    }

    std::vector<Report> Of(Report::Kind kind) const
    {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    std::vector<uint64_t> TimesOf(Report::Kind kind) const
    {
        std::vector<uint64_t> out;
        for (const Report& r : Of(kind))
            out.push_back(r.at);
        return out;
    }

    std::vector<Report> reports;
    std::function<bool()> locked;  // whether the page holds the lock now
    std::set<int> failReads;
    int reads = 0;
    uint32_t readTakesMs = 0;

private:
    bool Locked() const { return locked && locked(); }

    IHidDeviceModel& m_inner;
    HeadlessBackend& m_ui;
};

class DrawerPageTest : public testing::Test {
protected:
    DrawerPageTest()
    {
        duvid::res::RegisterProgramResources();
    }

    ~DrawerPageTest() override
    {
        // The page closes its handle on the platform before it goes.
        page.reset();
    }

    // The simulated controller as the only drawer on the bus, behind a
    // device of another vendor with the same product id.
    void AddController(IHidDeviceModel& model, uint16_t release = duvid::sim::UsbDrawer::kDefaultRelease)
    {
        FakeHidPlatform::Interface other;
        other.path = "other-vendor";
        other.attributes = {0x046D, 0x0202, 0x0100};
        hid.AddInterface(other);
        device = std::make_unique<RecordingDevice>(model, ui);
        device->locked = [this] { return locks.Held("drawer"); };
        FakeHidPlatform::Interface drawer;
        drawer.path = "drawer";
        drawer.attributes = {duvid::drawer::kDrawerMatch.vendorId, 0x0202, release};
        drawer.device = device.get();
        drawer.openFails = openFails;
        drawer.outputUnanswered = outputUnanswered;
        hid.AddInterface(drawer);
    }

    // Builds the page and creates its window at the current virtual time.
    Window& CreatePage()
    {
        page = std::make_unique<CDrawerSetupDlg>();
        return ui.Create(*page);
    }

    Window& W() { return *ui.Find(*page); }
    const ControlState& C(int id) { return W().Control(id); }
    std::string Status() { return C(IDC_DRAWER_STATUS).text; }
    std::string Voltage() { return C(IDC_DRAWER_VOLTAGE).text; }
    bool Click(int id) { return ui.Click(*page, id); }
    // Runs the window loop until the virtual clock reads t.
    void RunUntil(uint64_t t) { ui.RunFor(t - ui.Now()); }

    duvid::ScopedInstall<&duvid::ui::SetProgramName> programName{"DuvidSetup"};
    HeadlessBackend ui;
    duvid::ui::ScopedBackend installed{&ui};
    duvid::ScopedPauseFunction pauses{ui.PauseFunction()};
    duvid::ScopedClockFunction clock{[this] { return ui.Now(); }};
    duvid::hid::FakeDeviceLocks locks{[this] { return ui.Now(); }};
    FakeHidPlatform hid;
    duvid::hid::ScopedHidPlatform hidInstalled{&hid};
    duvid::sim::UsbDrawer controller{[this] { return ui.Now(); }};
    bool openFails = false;
    bool outputUnanswered = false;
    std::unique_ptr<RecordingDevice> device;
    std::unique_ptr<CDrawerSetupDlg> page;
};

inline const std::vector<int>& CommandButtons()
{
    static const std::vector<int> ids = {IDC_DRAWER1_OPEN, IDC_DRAWER2_OPEN, IDC_DRAWER_SET_12V, IDC_DRAWER_SET_24V};
    return ids;
}

} // namespace drawer_page_test
