// duvid dallas set on the simulated terminal in virtual time: the frames
// are the page's SET, and the progress line is drawn on a terminal only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/app.h"
#include "tests/support/fake_platform.h"
#include "sim/virtual_terminal.h"
#include "duvid_process.h"
#include "common/pause.h"

namespace {

using duvid::sim::Bytes;

using Ran = duvid::testsupport::DuvidResult;

// Runs the command line in-process against a simulated terminal, with output captured in strings.
// Each test gets a fresh fixture, so device state carries over only between runs within one test.
class DuvidOnVirtualTerminal : public testing::Test {
protected:
    Ran Duvid(std::vector<std::string> args, bool terminal)
    {
        // The program name takes the argv[0] slot. It must go in before the pointers below are
        // taken, since they point into the strings of args.
        args.insert(args.begin(), "duvid");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        Ran r;
        r.status = duvid::cli::RunDuvid(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    duvid::sim::VirtualTerminal term{"STD 2.02"};
    duvid::hid::FakeHidPlatform hid;  // no USB device
    // Declared after hid because it holds its address: members are destroyed in reverse order, so
    // the scope ends before the fake does.
    duvid::hid::ScopedHidPlatform hidScope{&hid};
};

TEST_F(DuvidOnVirtualTerminal, SetWritesThePagesSevenFramesAfterItsReading)
{
    auto& dallas = term.GetController().Function<duvid::sim::DallasFunction>();
    // Gives the device a user-defined prefix that the command line doesn't mention. The run has to
    // read it and send it back: two bytes, hence 0x02, 0x10, 0x02 after 0x17 below.
    dallas.State().prefixDefault = false;
    dallas.State().prefix = {0x10, 0x02};
    term.ClearEvents();
    const Ran r = Duvid({"dallas", "set", "--checksum", "on", "--suffix", "", "--no-verify", "--force"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Bytes> writes = term.Writes();
    // The reading (version, settings, the user-defined prefix), then SET
    // with the prefix kept and an empty user-defined suffix.
    const std::vector<Bytes> expected = {
        {0x10, 0x05, 0x02, 0x10, 0xFF}, {0x10, 0x05, 0x02, 0x12, 0xFF}, {0x10, 0x05, 0x02, 0x13, 0xFF},
        {0x10, 0x05, 0x02, 0x16, 0x01}, {0x10, 0x05, 0x02, 0x17, 0x02, 0x10, 0x02},
        {0x10, 0x05, 0x02, 0x18, 0xEE}, {0x10, 0x05, 0x02, 0x19, 0x01}, {0x10, 0x05, 0x02, 0x1A, 0xFF},
        {0x10, 0x05, 0x02, 0x1B, 0x01}, {0x10, 0x05, 0x02, 0x1C, 0x00}};
    // Compares whole vectors, so an extra, missing or reordered frame fails: three reads, then
    // seven writes.
    EXPECT_EQ(writes, expected);
    EXPECT_FALSE(term.IsOpen());
}

TEST_F(DuvidOnVirtualTerminal, TheProgressLineIsDrawnOnATerminalOnly)
{
    Ran r = Duvid({"dallas", "set", "--checksum", "on"}, true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr("\rdallas set 1/8"));
    EXPECT_THAT(r.err, testing::HasSubstr("\rdallas set 8/8"));
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "Setup complete!\nchecksum: off -> on\n");

    r = Duvid({"dallas", "set", "--checksum", "off"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A controller that does not answer keeps a reading waiting for seconds;
// on a terminal the wait says what it waits for, whichever device is read.
// The virtual pauses take a quarter of their length in real time here, so
// that the 6.5 s of tries outlast the second after which the note is due.
TEST_F(DuvidOnVirtualTerminal, AReadingThatWaitsOnASilentControllerSaysSo)
{
    term.GetController().GetFaults().silence = true;
    std::optional<duvid::ScopedPauseFunction> slowed;
    slowed.emplace([&slowed](uint32_t ms) {
        slowed->Replaced()(ms);  // the virtual pause
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 4));
    });
    const struct {
        std::vector<std::string> args;
        const char* reading;
    } cases[] = {
        {{"dallas", "show"}, "the Dallas reader's settings"},
        {{"msr", "show"}, "the card reader's settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Ran r = Duvid(c.args, true);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_THAT(r.err, testing::HasSubstr(std::string("duvid: waiting for the controller on COM5 to answer with ") +
                                              c.reading + " (one that does not is given up after about 6.5 s)\n"));
    }
}

} // namespace
