// The card reader protocol over USB against the simulator's USB card reader
// on the fake HID platform: the search, the settings report read, the write
// sequence inside its setup bracket, and the reader's faults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "progress.h"
#include "tests/support/fake_platform.h"
#include "sim/cardreader_usb.h"
#include "settings_print.h"

namespace {

using namespace duvid::cardreader;
using namespace duvid::hid;
using duvid::sim::CardReaderState;
using duvid::sim::UsbCardReader;

using duvid::testsupport::NoProgress;

// Every call starts from a new set of factory settings, so a test names just the fields that
// differ. The default `change` is empty, and calling an empty std::function throws, hence the
// check.
Settings Factory(std::function<void(Settings&)> change = {})
{
    Settings s = FactorySettings({});
    if (change)
        change(s);
    return s;
}

// The tests change the simulated reader directly through `reader` and reach the same object over
// HID through `handle`, so a change to its state shows in the next read without reconnecting.
class CardReaderUsbAgainstSim : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the interface is registered, because the attributes copy it. The search turns
        // it into the version text: 0x0123 gives "USB 0.123".
        reader.release = 0x0123;
        FakeHidPlatform::Interface i;
        i.path = "card";
        i.attributes = {UsbCardReader::kVendorId, UsbCardReader::kProductId, reader.release};
        i.device = &reader;
        fake.AddInterface(i);
        const HidSearchResult found = FindHidDevice(kCardReaderMatch, path, handle);
        ASSERT_EQ(found.result, 0);
        EXPECT_EQ(found.versionText, "USB 0.123");
        // The tests talk through a handle opened on the path the search filled in, so a failed
        // search ends the setup before this.
        handle = OpenHidDevice(path);
        ASSERT_TRUE(IsValid(handle));
    }
    void TearDown() override { CloseHidDevice(handle); }

    // Declaration order matters: `fake` is given a pointer to `reader`, and `installed` one to
    // `fake`. Members are destroyed in reverse, so each pointer goes before what it points to.
    UsbCardReader reader;
    FakeHidPlatform fake;
    ScopedHidPlatform installed{&fake};
    std::string path;
    HidHandle handle;
    NoProgress progress;
};

TEST_F(CardReaderUsbAgainstSim, ReadsWhatTheReaderKeeps)
{
    Settings s;
    ASSERT_TRUE(ReadUsbSettings(handle, s));
    // The default pair is 1/2, so the return after track 3 is not kept and reads back off, though
    // the factory settings have it on.
    EXPECT_EQ(s, Factory([](Settings& f) { f.cr3 = false; }));

    // Pair 2/3 hides track 1; the carriage return switch follows the
    // pair's two tracks; a sentinel outside 0x20..0x7E shows its default.
    CardReaderState& sim = reader.State();
    sim.pair23 = true;
    // Bit 0 is track 1, which pair 2/3 does not read. The switch therefore reads off although a
    // bit is set, while `cr1` itself still reads on.
    sim.carriageReturns = 0x01;
    // One below the printable range, so the expected settings leave the second end sentinel at its
    // default.
    sim.endSentinels[1] = 0x19;
    sim.startSentinels[2] = '*';
    sim.errorCode = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_TRUE(ReadUsbSettings(handle, s));
    EXPECT_EQ(s, Factory([](Settings& f) {
                  f.trackPair = 1;
                  f.track1 = false;
                  f.useCR = false;
                  f.cr2 = f.cr3 = false;
                  f.startSentinel3 = "*";
                  f.errorCode = "123456789";
              }));
}

TEST_F(CardReaderUsbAgainstSim, WhatIsWrittenInsideTheSetupIsKeptAndReadBack)
{
    struct Case {
        const char* name;
        Settings written;
        std::function<void(CardReaderState&)> kept;      // from the reader's defaults
        std::function<void(Settings&)> back;  // from what was written
    };
    const Case cases[] = {
        {"factory", Factory(), [](CardReaderState&) {}, [](Settings& s) { s.cr3 = false; }},
        {"pair 2/3, tracks 2 and 3, return after 3, own sentinels and code",
         Factory([](Settings& s) {
             s.trackPair = 1;
             s.track1 = s.cr1 = s.cr2 = false;
             s.startSentinel2 = "B";
             s.errorCode = "ERR#";
         }),
         [](CardReaderState& s) {
             s.pair23 = true;
             // Bit t-1 stands for track t: 0x06 is tracks 2 and 3, and 0x04 below is track 3
             // alone.
             s.tracks = 0x06;
             s.carriageReturns = 0x04;
             s.startSentinels[1] = 'B';
             s.errorCode = {'E', 'R', 'R', '#'};
         },
         [](Settings&) {}},
        // The report has no switch of its own for the carriage return: with
        // none kept, every per-track flag reads back off.
        {"no tracks, no carriage return, everything off",
         Factory([](Settings& s) {
             s.track1 = s.track2 = s.track3 = false;
             s.useCR = s.useStartSentinel = s.useEndSentinel = s.useErrorCode = false;
         }),
         [](CardReaderState& s) {
             // With the switches off no sentinel or error code is sent, so the characters the
             // reader already had stay at their defaults.
             s.tracks = s.carriageReturns = 0;
             s.startSentinelOn = s.endSentinelOn = s.errorCodeOn = false;
         },
         [](Settings& s) { s.cr1 = s.cr2 = s.cr3 = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `kept` is described as a change from the defaults, so no case may inherit what the one
        // before it wrote.
        reader.State() = CardReaderState{};
        ASSERT_EQ(WriteSettings(handle, c.written, progress), SendOutcome::Completed);
        CardReaderState kept;
        c.kept(kept);
        EXPECT_EQ(reader.State(), kept);
        EXPECT_FALSE(reader.InSetup());
        // Starts from default settings rather than from what was written, so a field the read
        // failed to fill cannot pass by already holding the written value.
        Settings back;
        ASSERT_TRUE(ReadUsbSettings(handle, back));
        Settings expected = c.written;
        c.back(expected);
        EXPECT_EQ(back, expected);
    }
    // The same reader serves the whole loop, so this covers the writes of all the cases: no
    // command arrived outside the setup.
    EXPECT_EQ(reader.IgnoredCommands(), 0);
}

TEST_F(CardReaderUsbAgainstSim, CommandsOutsideTheSetupAreTakenInButNotApplied)
{
    // This is the command that selects pair 2/3, sent without the setup start. True means only
    // that the transfer was accepted, not that the setting changed.
    EXPECT_TRUE(SendCommand(handle, Command{0x07, 0x01, {}}));
    EXPECT_FALSE(reader.State().pair23);
    EXPECT_EQ(reader.IgnoredCommands(), 1);
}

TEST_F(CardReaderUsbAgainstSim, FaultsFailTheReadOrTheWrite)
{
    using Faults = UsbCardReader::Faults;
    struct Case {
        const char* name;
        std::function<void(Faults&)> fault;
        bool readOk;
        SendOutcome write;
        size_t featureWrites;
        bool pairWritten;  // the first setting command reached the settings
    };
    // A full write is 15 reports: the setup start, 13 commands and the setup end. A refused start
    // or end is not retried, hence 1 and 15. Settings apply as their commands arrive, so the pair
    // stays written even when the end is refused.
    const Case cases[] = {
        {"setup start refused", [](Faults& f) { f.refuseSetupStart = true; }, true, SendOutcome::BracketRefused, 1,
         false},
        {"setup end refused", [](Faults& f) { f.refuseSetupEnd = true; }, true, SendOutcome::BracketRefused, 15, true},
        {"read refused", [](Faults& f) { f.refuseRead = true; }, false, SendOutcome::Completed, 15, true},
        {"report id 0x02", [](Faults& f) { f.wrongReportId = true; }, false, SendOutcome::Completed, 15, true},
        // SI, pair, start sentinel, tracks, then four tries of the carriage return.
        {"carriage return refused", [](Faults& f) { f.refuseCode = 0x03; }, true, SendOutcome::NotAcknowledged, 8,
         true},
    };
    // Pair 2/3 differs from the reader's default, so `pair23` shows whether the command took
    // effect.
    const Settings written = Factory([](Settings& s) { s.trackPair = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsbCardReader fresh;
        fresh.release = reader.release;
        // Assigning into the same object keeps the registered pointer and the open handle usable
        // while clearing state, faults and the write log. The fault must be set afterwards, or
        // this would wipe it.
        reader = fresh;
        c.fault(reader.faults);
        // The marker text differs from anything the reader holds, so a failed read that altered
        // the record would show.
        Settings s = Factory([](Settings& f) { f.errorCode = "untouched"; });
        const Settings before = s;
        EXPECT_EQ(ReadUsbSettings(handle, s), c.readOk);
        if (!c.readOk) {
            EXPECT_EQ(s, before);
        }
        EXPECT_EQ(WriteSettings(handle, written, progress), c.write);
        EXPECT_EQ(reader.FeatureWrites().size(), c.featureWrites);
        EXPECT_EQ(reader.State().pair23, c.pairWritten);
    }
}

} // namespace
