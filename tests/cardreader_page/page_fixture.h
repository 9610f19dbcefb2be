#pragma once
// The card reader page on the headless window backend, on either link: the
// serial link against a controller on the in-process virtual line, the USB
// link against a HID device on the fake platform. Everything runs on the
// virtual terminal's clock, so the page's pauses and tries are asserted
// exactly and cost nothing.
//
// The controller is scripted here, byte for byte: it answers the three
// queries with the replies below and acknowledges every setting command.
// A test changes what it answers, or answers a write its own way through
// `script`, or lets the simulated controller with its card reader answer
// (UseSimulatedReader). The progress bar is read at each write and each USB report, so
// SET's positions can be followed step by step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cardreader/page.h"
#include "common/pause.h"
#include "hid/device_model.h"
#include "common/clock.h"
#include "tests/support/fake_device_lock.h"
#include "tests/support/fake_platform.h"
#include "hid/hid.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "tests/support/failing_opens.h"
#include "tests/support/frames.h"
#include "tests/support/page_harness.h"
#include "sim/cardreader.h"
#include "sim/virtual_terminal.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

namespace cardreader_page_test {

using duvid::sim::Bytes;
using duvid::sim::CloseEvent;
using duvid::sim::LineEvent;
using duvid::sim::OpenEvent;
using duvid::sim::OpenFailedEvent;
using duvid::sim::PauseEvent;
using duvid::sim::WriteEvent;
using duvid::ui::headless::BoxRecord;
using duvid::ui::headless::ControlState;
using duvid::ui::headless::HeadlessBackend;
using duvid::ui::headless::Window;
using namespace duvid::res;

// A frame as the host writes it, the same command in feature report 1 as
// the USB link writes it, and the controller's reply frames.
using duvid::testsupport::frames::CommandFrame;
using duvid::testsupport::frames::CommandReport;
using duvid::testsupport::frames::FeatureReport;
using duvid::testsupport::frames::ReplyFrame;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Bytes kVersionQuery = CommandFrame(0x10, 0xFF);
const Bytes kErrorCodeQuery = CommandFrame(0x11, 0xFF);
const Bytes kSettingsQuery = CommandFrame(0x0F, 0xFF);

// Pair 1/2, sentinels on, tracks 1 and 2, error report code on, carriage
// returns after tracks 1 and 2, sentinels "%;;" and "???".
const Bytes kSettingsPayload{0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00,
                             0x03, 0x25, 0x3B, 0x3B, 0x3F, 0x3F, 0x3F};

// The USB settings report: id, pair, tracks 1-3, sentinels on/off, the
// carriage return flags, the six sentinels, the error report code.
struct UsbSettings {
    uint8_t pair = 0;
    uint8_t tracks[3] = {1, 1, 0};
    uint8_t startOn = 1, endOn = 1;
    uint8_t cr[3] = {1, 1, 0};
    Bytes sentinels = Text("%;;???");
    uint8_t errorOn = 1;
    uint8_t length = 1;
    Bytes code = Text("E");

    Bytes Bytes32() const
    {
        Bytes r{0x01, pair, tracks[0], tracks[1], tracks[2], startOn, endOn, cr[0], cr[1], cr[2]};
        r.insert(r.end(), sentinels.begin(), sentinels.end());
        r.push_back(errorOn);
        r.push_back(length);
        r.insert(r.end(), code.begin(), code.end());
        return FeatureReport(r);
    }
};

using duvid::testsupport::FailingOpens;

// The USB reader: a scripted device whose feature reports are recorded
// with the progress bar's position at the time; chosen SetFeature calls
// (counted from 1) are refused.
class UsbReader final : public duvid::hid::IHidDeviceModel {
public:
    explicit UsbReader(std::function<int()> progress) : m_progress(std::move(progress)) {}

    bool FeatureReportLength(uint32_t& length) override
    {
        length = declaredLength;
        return true;
    }
    uint32_t LastReadLength(uint32_t length) const override { return given ? std::min(*given, length) : length; }
    bool SetFeature(const uint8_t* report, uint32_t length) override
    {
        ++sets;
        const bool ok = !refuse.count(sets) && !refuseAll;
        sent.emplace_back(report, report + length);
        accepted.push_back(ok);
        lockedAtSet.push_back(locked && locked());
        progressAtSet.push_back(m_progress());
        return ok;
    }
    bool GetFeature(uint8_t* report, uint32_t length) override
    {
        ++gets;
        if (!settings)
            return false;
        const Bytes r = settings->Bytes32();
        std::copy_n(r.begin(), std::min<size_t>(r.size(), length), report);
        return true;
    }
    bool SetOutputReport(const uint8_t*, uint32_t) override { return false; }
    bool GetInputReport(uint8_t*, uint32_t) override { return false; }

    std::optional<UsbSettings> settings = UsbSettings{};
    // The feature report length the device declares, and the bytes a read
    // gives (unset: all that were asked for).
    uint32_t declaredLength = 32;
    std::optional<uint32_t> given;
    std::set<int> refuse;
    bool refuseAll = false;
    int sets = 0;
    int gets = 0;
    std::vector<Bytes> sent;
    std::vector<bool> accepted;
    std::vector<int> progressAtSet;
    // Whether the page held the reader's lock between programs at each set.
    std::function<bool()> locked;
    std::vector<bool> lockedAtSet;

private:
    std::function<int()> m_progress;
};

// Every control of the page with an id.
inline const std::vector<int>& AllControls()
{
    static const std::vector<int> ids = {
        IDC_CARD_USE_START_SENTINEL, IDC_CARD_START_SENTINEL1, IDC_CARD_START_SENTINEL2, IDC_CARD_START_SENTINEL3,
        IDC_CARD_USE_END_SENTINEL,   IDC_CARD_END_SENTINEL1,   IDC_CARD_END_SENTINEL2,   IDC_CARD_END_SENTINEL3,
        IDC_CARD_USE_CR,             IDC_CARD_CR1,             IDC_CARD_CR2,             IDC_CARD_CR3,
        IDC_CARD_TRACKPAIR_12,       IDC_CARD_TRACKPAIR_23,    IDC_CARD_TRACK1,          IDC_CARD_TRACK2,
        IDC_CARD_TRACK3,             IDC_CARD_USE_ERROR_CODE,  IDC_CARD_ERROR_CODE,      IDC_CARD_PROGRESS_LABEL,
        IDC_CARD_CLEAR_TEST,         IDC_CARD_TEST_TEXT,       IDC_CARD_SET,             IDC_CARD_PROGRESS,
        IDC_CARD_VERSION,            IDC_CARD_SET_DEFAULT,
    };
    return ids;
}

class CardPageTest : public duvid::testsupport::PageHarness<CVendrelDlg> {
protected:
    ~CardPageTest() override
    {
        // The page (its port and its HID handle) goes before the terminal,
        // the platform and the backend.
        page.reset();
    }

    // Puts the reader on USB with this release number, served by device
    // (the scripted one unless given).
    void PlugUsbReader(uint16_t release = 0x0110, duvid::hid::IHidDeviceModel* device = nullptr)
    {
        duvid::hid::FakeHidPlatform::Interface reader;
        reader.path = "card-reader";
        reader.attributes = {duvid::cardreader::kCardReaderMatch.vendorId, 0x0201, release};
        reader.device = device ? device : &usb;
        usb.locked = [this] { return locks.Held("card-reader"); };
        hid.AddInterface(reader);
    }

    int Progress() { return C(IDC_CARD_PROGRESS).pos; }

    void ExpectSteps(const std::vector<LineEvent>& expected) const
    {
        const auto actual = term.Events();
        EXPECT_TRUE(duvid::sim::SameSteps(actual, expected))
            << "actual:\n" << duvid::sim::Describe(actual) << "expected:\n" << duvid::sim::Describe(expected);
    }

    void ClearEvents()
    {
        term.ClearEvents();
        progressAtWrite.clear();
    }

    // The host's writes since the last ClearEvents.
    std::vector<Bytes> Writes() const { return term.Writes(); }

    // The enabled ids among every control of the page.
    std::set<int> EnabledControls()
    {
        std::set<int> out;
        for (int id : AllControls())
            if (Enabled(id))
                out.insert(id);
        return out;
    }
    std::set<int> AllBut(std::set<int> disabled)
    {
        std::set<int> out;
        for (int id : AllControls())
            if (!disabled.count(id))
                out.insert(id);
        return out;
    }

    // The controller model answers every write (after `script`).
    void UseSimulatedReader() { m_model = true; }
    duvid::sim::Controller& controller() { return term.GetController(); }
    duvid::sim::CardReaderState& stored()
    {
        return term.GetController().Function<duvid::sim::CardReaderFunction>().State();
    }

    // What the controller answers (nothing: no answer at all). Commands
    // other than the queries are acknowledged unless ack is false.
    std::optional<Bytes> versionReply = ReplyFrame('V', Text("STD 1.10"));
    std::optional<Bytes> errorCodeReply = ReplyFrame('E', Text("E"));
    std::optional<Bytes> settingsReply = ReplyFrame('S', kSettingsPayload);
    bool ack = true;

    // The wait for another program's turn is bounded by the clock, which
    // moves with the terminal's pauses.
    duvid::ScopedClockFunction clock{[this] { return term.NowUs() / 1000; }};
    duvid::hid::FakeDeviceLocks locks{[this] { return term.NowUs() / 1000; }};
    duvid::hid::FakeHidPlatform hid;
    duvid::hid::ScopedHidPlatform hidInstalled{&hid};
    UsbReader usb{[this] { return page && page->HasWindow() ? page->m_progress.GetPos() : -1; }};

private:
    bool m_model = false;

    Bytes DefaultAnswer(const Bytes& written) override
    {
        if (m_model)
            return term.GetController().Receive(written);
        if (written == kVersionQuery)
            return versionReply.value_or(Bytes{});
        if (written == kErrorCodeQuery)
            return errorCodeReply.value_or(Bytes{});
        if (written == kSettingsQuery)
            return settingsReply.value_or(Bytes{});
        return ack ? Bytes{0x06} : Bytes{};
    }
};

} // namespace cardreader_page_test
