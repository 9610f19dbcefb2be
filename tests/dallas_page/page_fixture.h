#pragma once
// The Dallas page on the headless window backend against the simulated
// terminal on an in-process line, both on one virtual clock: the page's
// protocol pauses and its window timers move the same time, and a message
// box is stamped with the virtual time at which it came up.
//
// Every write the page makes goes through a script first (answer it in a
// test's own way, or let the controller model answer), and the progress bar
// is read at each write, so SET's positions can be followed step by step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/pause.h"
#include "dallas/page.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "tests/support/failing_opens.h"
#include "tests/support/frames.h"
#include "tests/support/open_reports.h"
#include "tests/support/page_harness.h"
#include "sim/virtual_terminal.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

namespace dallas_page_test {

using duvid::sim::Bytes;
using duvid::sim::LineEvent;
using duvid::ui::headless::BoxRecord;
using duvid::ui::headless::ControlState;
using duvid::ui::headless::HeadlessBackend;
using duvid::ui::headless::Window;
using namespace duvid::res;

// Frames as the host writes them, and the controller's answers spelled out
// byte by byte for the tests that script the reader.
using duvid::testsupport::frames::CodeReply;
using duvid::testsupport::frames::CommandFrame;
using duvid::testsupport::frames::ReplyFrame;

inline Bytes VersionReply(const std::string& text)
{
    return ReplyFrame('V', Bytes(text.begin(), text.end()));
}

using duvid::testsupport::FailingOpens;
using duvid::testsupport::OpenReports;

// COM5's device refuses this user; its group may open it.
inline duvid::serial::OpenFailure PermissionRefused()
{
    duvid::serial::OpenFailure f;
    f.reason = duvid::serial::OpenFailureReason::PermissionDenied;
    f.devicePath = "/dev/ttyS4";
    f.error = EACCES;
    f.detail = "dialout";
    return f;
}
inline constexpr const char* kPermissionLine =
    "cannot open COM5 (/dev/ttyS4): permission denied; members of group 'dialout' may open it";

// Every configuration control, in template order, and the page's other
// controls whose enabled state the page manages.
inline const std::vector<int>& ConfigControls()
{
    static const std::vector<int> ids = {
        IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_USER,    IDC_DALLAS_PREFIX_TEXT,
        IDC_DALLAS_SUFFIX_DEFAULT, IDC_DALLAS_SUFFIX_USER,    IDC_DALLAS_SUFFIX_TEXT,
        IDC_DALLAS_REMOVAL_ENABLE, IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER,
        IDC_DALLAS_REMOVAL_TEXT,   IDC_DALLAS_CHECKSUM,       IDC_DALLAS_ASCII,
    };
    return ids;
}

class PageTest : public duvid::testsupport::PageHarness<CDallasDlg> {
protected:
    int Progress() { return C(IDC_DALLAS_PROGRESS).pos; }

    // The line's events without the window loop's waits.
    std::vector<LineEvent> PageEvents() const
    {
        std::vector<LineEvent> out;
        const auto all = term.Events();
        for (size_t i = 0; i < all.size(); ++i)
            if (!loopPauses.count(i))
                out.push_back(all[i]);
        return out;
    }

    void ExpectSteps(const std::vector<LineEvent>& expected) const
    {
        const auto actual = PageEvents();
        EXPECT_TRUE(duvid::sim::SameSteps(actual, expected))
            << "actual:\n" << duvid::sim::Describe(actual) << "expected:\n" << duvid::sim::Describe(expected);
    }

    void ClearEvents()
    {
        term.ClearEvents();
        loopPauses.clear();
        progressAtWrite.clear();
    }

    // Nothing on the page can be used, and the port is closed.
    void ExpectUnknownVersion()
    {
        EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Unknown Version");
        for (int id : ConfigControls())
            EXPECT_FALSE(Enabled(id)) << id;
        for (int id : {IDC_DALLAS_ENABLE, IDC_DALLAS_SET, IDC_DALLAS_READ, IDC_DALLAS_TEST_TEXT})
            EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_FALSE(term.IsOpen());
    }

    duvid::sim::Controller& controller() { return term.GetController(); }
    duvid::sim::DallasState& stored() { return term.GetController().Function<duvid::sim::DallasFunction>().State(); }

    // The window loop's waits between timers are no pauses of the page:
    // noted, to be told apart.
    void LoopWaits() override { loopPauses.insert(term.Events().size()); }

    std::set<size_t> loopPauses;
};

} // namespace dallas_page_test
