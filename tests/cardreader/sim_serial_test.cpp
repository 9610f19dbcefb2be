// The card reader protocol over the serial link against the simulated
// controller's card reader on the virtual terminal: the three queries read
// what the simulator keeps, the write sequence leaves the simulator with
// the settings written, and the controller's faults reach the card reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "progress.h"
#include "common/pause.h"
#include "controller/frames.h"
#include "serial/Ports.h"
#include "sim/cardreader.h"
#include "sim/virtual_terminal.h"
#include "settings_print.h"

namespace {

using namespace duvid::cardreader;
using duvid::controller::QueryResult;
using duvid::sim::Bytes;
using duvid::sim::CardReaderFunction;
using duvid::sim::CardReaderState;
using duvid::sim::Faults;
using duvid::sim::VirtualTerminal;

using duvid::testsupport::NoProgress;

class CardReaderAgainstSim : public testing::Test {
protected:
    CardReaderState& Sim() { return term.GetController().Function<CardReaderFunction>().State(); }

    // The page's serial read: version, error report code, settings, into
    // the record given.
    void Read(Settings& s)
    {
        const SerialQueryResult code = SerialQuery(port, Query::ErrorCode);
        ASSERT_EQ(code.result, QueryResult::Passed);
        const SerialQueryResult settings = SerialQuery(port, Query::Settings);
        ASSERT_EQ(settings.result, QueryResult::Passed);
        s.errorCode = ErrorCodeFromPayload(code.payload);
        ASSERT_TRUE(ApplySettingsPayload(settings.payload, s));
    }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    NoProgress progress;
};

TEST_F(CardReaderAgainstSim, VersionIsTheControllersAndOlderThan110IsRefused)
{
    struct Case {
        const char* version;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"STD 2.02", " STD 2.02", true},
        {"STD 1.10", " STD 1.10", true},
        {"STD 1.09", " STD 1.09", false},
    };
    for (const Case& c : cases) {
        term.GetController().SetVersionText(c.version);
        const SerialQueryResult r = SerialQuery(port, Query::Version);
        ASSERT_EQ(r.result, QueryResult::Passed) << c.version;
        const std::string text = SerialVersionText(r.payload);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(VersionAccepted(duvid::controller::VersionNumber(text)), c.accepted) << c.version;
    }
}

TEST_F(CardReaderAgainstSim, ReadsWhatTheReaderKeeps)
{
    // The simulator starts as SET DEFAULT leaves a reader with pair 1/2:
    // the carriage return after track 3 is not among what it keeps.
    Settings expected = FactorySettings({});
    expected.cr3 = false;
    Settings s;
    Read(s);
    EXPECT_EQ(s, expected);

    // Pair 2/3, track 1 off, no carriage return, a sentinel the page cannot
    // show, no error report code.
    CardReaderState& sim = Sim();
    sim.pair23 = true;
    sim.tracks = 0x06;
    sim.carriageReturns = 0;
    sim.startSentinels[0] = 0x7F;
    sim.endSentinels[2] = '!';
    sim.errorCodeOn = false;
    sim.errorCode.clear();
    s.startSentinel1 = "x";
    s.cr3 = true;
    expected.trackPair = 1;
    expected.track1 = false;
    expected.useCR = false;
    expected.cr3 = true;  // the flags are kept when no carriage return is on
    expected.endSentinel3 = "!";
    expected.useErrorCode = false;
    expected.errorCode = "";
    Read(s);
    EXPECT_EQ(s, expected);
}

TEST_F(CardReaderAgainstSim, WhatIsWrittenIsKeptAndReadBack)
{
    using Change = std::function<void(Settings&)>;
    auto with = [](Change change) {
        Settings s = FactorySettings({});
        change(s);
        return s;
    };
    auto state = [](std::function<void(CardReaderState&)> change) {
        CardReaderState s;
        change(s);
        return s;
    };
    auto same = [](Settings&) {};
    struct Case {
        const char* name;
        Settings written;
        CardReaderState kept;
        Change readBack;  // how what is read back differs from what was written
    };
    const Case cases[] = {
        {"factory", FactorySettings({}), CardReaderState{}, [](Settings& s) { s.cr3 = false; }},
        {"pair 2/3, tracks 2 and 3, return after 3, own sentinels and code",
         with([](Settings& s) {
             s.trackPair = 1;
             s.track1 = false;
             s.cr1 = s.cr2 = false;
             s.startSentinel2 = "B";
             s.endSentinel3 = "Z";
             s.errorCode = "ERR#\\n";
         }),
         state([](CardReaderState& s) {
             s.pair23 = true;
             s.tracks = 0x06;
             s.carriageReturns = 0x04;
             s.startSentinels[1] = 'B';
             s.endSentinels[2] = 'Z';
             s.errorCode = {'E', 'R', 'R', '#', '\\', 'n'};
         }),
         same},
        // 0x80 and 0xF0; sentinels of tracks not passed on are not sent.
        {"no tracks, no carriage return, everything off",
         with([](Settings& s) {
             s.track1 = s.track2 = s.track3 = false;
             s.useCR = s.useStartSentinel = s.useEndSentinel = s.useErrorCode = false;
             s.startSentinel1 = "X";
         }),
         state([](CardReaderState& s) {
             s.tracks = 0;
             s.carriageReturns = 0;
             s.startSentinelOn = s.endSentinelOn = s.errorCodeOn = false;
         }),
         [](Settings& s) { s.startSentinel1 = "%"; }},
        // Only the pair's two tracks count: the return after track 3 alone
        // goes out as 0x00 and reads back as no carriage return.
        {"return after track 3 alone with pair 1/2", with([](Settings& s) { s.cr1 = s.cr2 = false; }),
         state([](CardReaderState& s) { s.carriageReturns = 0; }), [](Settings& s) { s.useCR = false; }},
        {"a code of more than nine characters", with([](Settings& s) { s.errorCode = "0123456789AB"; }),
         state([](CardReaderState& s) { s.errorCode = {'0', '1', '2', '3', '4', '5', '6', '7', '8'}; }),
         [](Settings& s) {
             s.errorCode = "012345678";
             s.cr3 = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim() = CardReaderState{};
        Sim().errorCode = {'o', 'l', 'd'};
        ASSERT_EQ(WriteSettings(port, c.written, progress), SendOutcome::Completed);
        EXPECT_EQ(Sim(), c.kept);
        Settings back = c.written;
        Read(back);
        Settings expected = c.written;
        c.readBack(expected);
        EXPECT_EQ(back, expected);
    }
}

TEST_F(CardReaderAgainstSim, ControllerFaultsReachTheCardReader)
{
    enum class Op { ReadSettings, Write };
    struct Case {
        const char* name;
        std::function<void(Faults&)> fault;
        Op op;
        bool ok;        // the query passed, or the write completed
        size_t writes;  // frames written
    };
    const Case cases[] = {
        {"silence", [](Faults& f) { f.silence = true; }, Op::ReadSettings, false, 11},
        {"23 noise bytes pass", [](Faults& f) { f.noiseBytes = 23; }, Op::ReadSettings, true, 1},
        {"24 noise bytes do not", [](Faults& f) { f.noiseBytes = 24; }, Op::ReadSettings, false, 11},
        {"one bad checksum", [](Faults& f) { f.badChecksums = 1; }, Op::ReadSettings, true, 2},
        {"answers 50 ms late", [](Faults& f) { f.lateAckMs = 50; }, Op::ReadSettings, true, 1},
        {"answers after the port is closed", [](Faults& f) { f.lateAckMs = 150; }, Op::ReadSettings, false, 11},
        // The stream fills the line, yet the answer goes out in its turn:
        // a few noise bytes ahead of the ACK.
        {"noise stream", [](Faults& f) { f.streamRate = duvid::sim::kMaxStreamRate; }, Op::ReadSettings, true, 1},
        // 13 commands; an ACK lost costs one more write.
        {"one ACK dropped", [](Faults& f) { f.dropAcks = 1; }, Op::Write, true, 14},
        {"four ACKs dropped", [](Faults& f) { f.dropAcks = 4; }, Op::Write, false, 4},
        {"stop after three", [](Faults& f) { f.stopAfter = 3; }, Op::Write, false, 7},
        {"carriage return never acknowledged", [](Faults& f) { f.noAckCode = 0x03; }, Op::Write, false, 7},
    };
    Settings written = FactorySettings({});
    written.trackPair = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim() = CardReaderState{};
        term.GetController().ClearFaults();
        c.fault(term.GetController().GetFaults());
        term.ClearEvents();
        if (c.op == Op::ReadSettings)
            EXPECT_EQ(SerialQuery(port, Query::Settings).result == QueryResult::Passed, c.ok);
        else
            EXPECT_EQ(WriteSettings(port, written, progress) == SendOutcome::Completed, c.ok);
        EXPECT_EQ(term.Writes().size(), c.writes);
        // Let whatever is still under way end before the next case.
        term.GetController().ClearFaults();
        duvid::Pause(1000);
    }
    // The last write stopped at the carriage return: the track pair before
    // it stays written, the carriage returns are as they were.
    CardReaderState pairOnly;
    pairOnly.pair23 = true;
    EXPECT_EQ(Sim(), pairOnly);
}

} // namespace
