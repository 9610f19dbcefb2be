// The controller's exchanges against the simulated terminal on an
// in-process line in virtual time: the acknowledge wait, the port, the
// repeated command writes and the try loop of a query, with every open,
// close, write and pause asserted exactly.
#include "controller/link.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/pause.h"
#include "serial/Ports.h"
#include "sim/virtual_terminal.h"
#include "tests/support/frames.h"

namespace {

using namespace duvid::controller;
using duvid::sim::Bytes;
using duvid::sim::CloseEvent;
using duvid::sim::LineEvent;
using duvid::sim::OpenEvent;
using duvid::sim::OpenFailedEvent;
using duvid::sim::PauseEvent;
using duvid::sim::VirtualTerminal;
using duvid::sim::WriteEvent;

// Any command of the controller's will do for the acknowledge wait.
constexpr uint8_t kAnyCommand = 0x16;
constexpr uint8_t kAnyArgument = 0x01;

class Link : public testing::Test {
protected:
    void ExpectSteps(const std::vector<LineEvent>& expected)
    {
        const auto actual = term.Events();
        EXPECT_TRUE(duvid::sim::SameSteps(actual, expected))
            << "actual:\n" << duvid::sim::Describe(actual) << "expected:\n" << duvid::sim::Describe(expected);
    }

    duvid::sim::Controller& controller() { return term.GetController(); }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
};

// ---- acknowledge wait ------------------------------------------------------

struct AckCase {
    const char* name;
    Bytes answer;
    int result;
    std::vector<uint32_t> pauses;
    size_t left = 0;  // bytes the wait leaves in the queue
};

class AckWait : public Link, public testing::WithParamInterface<AckCase> {};

TEST_P(AckWait, CostsOnePausePerByteUpToTheAck)
{
    const AckCase& c = GetParam();
    term.SetResponder([&](const Bytes&) { return c.answer; });
    ASSERT_EQ(OpenControllerPort(port), 0);
    const Bytes frame = BuildCommandFrame(kAnyCommand, kAnyArgument);
    port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
    term.ClearEvents();
    EXPECT_EQ(WaitForAck(port), c.result);
    EXPECT_EQ(term.Pauses(), c.pauses);
    EXPECT_EQ(port.m_RxQueue.GetCount(), c.left);
}

Bytes NoiseThenAck(size_t noise)
{
    Bytes b(noise, 0x15);
    b.push_back(0x06);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AckWait,
    testing::Values(AckCase{"AckAlone", {0x06}, 0, {100, 100}},
                    AckCase{"OneByteBeforeTheAck", {0x15, 0x06}, 0, {100, 100, 100}},
                    AckCase{"BytesAfterTheAckCostNothing", {0x06, 0x15, 0x15, 0x10, 0x03}, 0, {100, 100}},
                    AckCase{"NoAnswer", {}, -1, {100}},
                    AckCase{"NoAck", {0x15, 0x15}, -1, {100, 100, 100}},
                    // The ACK must be among the first 17 bytes taken.
                    AckCase{"SixteenBytesBeforeTheAck", NoiseThenAck(16), 0, std::vector<uint32_t>(18, 100)},
                    AckCase{"SeventeenBytesBeforeTheAck", NoiseThenAck(17), -1, std::vector<uint32_t>(18, 100), 1}),
    [](const testing::TestParamInfo<AckCase>& info) { return std::string(info.param.name); });

TEST_F(Link, AnAckAfterTheQueueRanEmptyIsAMiss)
{
    term.SetResponder([](const Bytes&) { return Bytes{}; });
    ASSERT_EQ(OpenControllerPort(port), 0);
    term.DeviceSends({0x06}, 150);
    EXPECT_EQ(WaitForAck(port), -1);
    EXPECT_EQ(term.Pauses(), std::vector<uint32_t>{100});
}

TEST_F(Link, AnAckThatArrivesDuringAPauseForAnotherByteCounts)
{
    term.SetResponder([](const Bytes&) { return Bytes{0x15}; });
    ASSERT_EQ(OpenControllerPort(port), 0);
    const Bytes frame = BuildCommandFrame(kAnyCommand, kAnyArgument);
    port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
    term.DeviceSends({0x06}, 150);  // arrives during the pause for the 0x15
    EXPECT_EQ(WaitForAck(port), 0);
    EXPECT_EQ(term.Pauses(), (std::vector<uint32_t>{100, 100, 100}));
}

// ---- port handling ---------------------------------------------------------------

TEST_F(Link, OpenControllerPortLeavesAnOpenPortAlone)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    ASSERT_EQ(OpenControllerPort(port), 0);
    ExpectSteps({OpenEvent()});
    port.Close();
    term.SetPortPresent(false);
    EXPECT_EQ(OpenControllerPort(port), -1);
    EXPECT_FALSE(port.m_bConnected);
}


// ---- the try loop of a query, with another function's limits ------------------

// A query of the kind the card reader's serial side makes: its own command
// and reply type, pre-ACK limit 23, the port closed after every try.
QueryForm OtherFunctionsQuery()
{
    QueryForm form;
    form.frame = BuildCommandFrame(0x0F, kArgQuery);
    form.replyPauseMs = kReplyPauseMs;
    form.preAckLimit = 23;
    form.replyType = 'S';
    form.closeEachTry = true;
    return form;
}

Bytes ReplyAfterNoise(size_t noise, uint8_t type, const Bytes& payload)
{
    Bytes b(noise, 0x15);
    for (const uint8_t x : duvid::testsupport::frames::ReplyFrame(type, payload))
        b.push_back(x);
    return b;
}

TEST_F(Link, AQueryTakesItsOwnPreAckLimitAndReplyType)
{
    struct Case {
        size_t noise;
        uint8_t type;
        QueryResult result;
        size_t writes;
    };
    const Bytes payload{0x00, 0x01, 0x01};
    for (const Case c : {Case{23, 'S', QueryResult::Passed, 1}, Case{24, 'S', QueryResult::NoReply, 11},
                         Case{0, 'V', QueryResult::NoReply, 11}}) {
        term.SetResponder([&](const Bytes&) { return ReplyAfterNoise(c.noise, c.type, payload); });
        term.ClearEvents();
        Bytes taken;
        const QueryResult r = RunQuery(port, OtherFunctionsQuery(), [&](std::span<const uint8_t> p) {
            taken.assign(p.begin(), p.end());
            return true;
        });
        EXPECT_EQ(r, c.result) << c.noise;
        EXPECT_EQ(term.Writes().size(), c.writes) << c.noise;
        EXPECT_EQ(taken, c.result == QueryResult::Passed ? payload : Bytes{}) << c.noise;
        EXPECT_FALSE(port.m_bConnected) << c.noise;
    }
}

TEST_F(Link, EachTryOpensWritesPausesReadsAndClosesWithAPauseBetween)
{
    // The first answer is refused by the caller: its try fails like a bad
    // frame and the next try follows 100 ms later.
    term.SetResponder([](const Bytes&) { return ReplyAfterNoise(0, 'S', {0x41}); });
    int offered = 0;
    const QueryForm form = OtherFunctionsQuery();
    EXPECT_EQ(RunQuery(port, form, [&](std::span<const uint8_t>) { return ++offered == 2; }),
              QueryResult::Passed);
    ExpectSteps({OpenEvent(), WriteEvent(form.frame), PauseEvent(100), CloseEvent(), PauseEvent(100),
                 OpenEvent(), WriteEvent(form.frame), PauseEvent(100), CloseEvent()});
}

TEST_F(Link, AQueryEndsAtOnceWhenThePortCannotBeOpened)
{
    term.SetPortPresent(false);
    bool called = false;
    EXPECT_EQ(RunQuery(port, OtherFunctionsQuery(), [&](std::span<const uint8_t>) { return called = true; }),
              QueryResult::PortFailed);
    EXPECT_FALSE(called);
    ExpectSteps({OpenFailedEvent()});
}

// ---- commands one after the other: ACKs owed by earlier writes ------------------

const Bytes kFirst = BuildCommandFrame(0x16, 0x01);
const Bytes kSecond = BuildCommandFrame(0x17, 0xFF);

// n writes of a frame, each with its wait's first pause, the last also
// with the pause for its ACK byte.
std::vector<LineEvent> WritesUntilAcked(const Bytes& frame, int n)
{
    std::vector<LineEvent> steps;
    for (int i = 0; i < n; ++i)
        steps.insert(steps.end(), {WriteEvent(frame), PauseEvent(100)});
    steps.push_back(PauseEvent(100));
    return steps;
}

std::vector<LineEvent> Join(std::initializer_list<std::vector<LineEvent>> parts)
{
    std::vector<LineEvent> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(Link, AcksOfExtraWritesAreSetAsideBeforeTheNextCommand)
{
    // 310 ms late: writes at 0, 100, 200, 300; the first ACK is taken at
    // 400, the second drained at 500; the two still owed come at 517 and
    // 617, each in a pause of its own before the next command's first write.
    controller().GetFaults().lateAckMs = 310;
    ASSERT_EQ(OpenControllerPort(port), 0);
    term.ClearEvents();
    CommandSender sender(port);
    EXPECT_EQ(sender.Send(kFirst), 0);
    EXPECT_EQ(sender.OwedAcks(), 2);
    EXPECT_EQ(term.NowUs() / 1000, 500u);
    // Unanswered: its ACKs would only come after its fourth wait.
    controller().GetFaults().noAckCode = 0x17;
    EXPECT_EQ(sender.Send(kSecond), -1);
    ExpectSteps(Join({WritesUntilAcked(kFirst, 4), {PauseEvent(100), PauseEvent(100)},
                      {WriteEvent(kSecond), PauseEvent(100), WriteEvent(kSecond), PauseEvent(100),
                       WriteEvent(kSecond), PauseEvent(100), WriteEvent(kSecond), PauseEvent(100)}}));
    EXPECT_EQ(sender.OwedAcks(), 4);
}

TEST_F(Link, OwedAcksAreWaitedForAtMost500ms)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        int owed;              // after the first command
        size_t settlePauses;   // before the second command's write
    };
    const Case cases[] = {
        // Acknowledged at once: the next command follows without a pause.
        {"NothingOwed", [] {}, 0, 0},
        // Three ACKs lost for good: the wait for them gives up after 500 ms.
        {"LostAcks", [this] { controller().GetFaults().dropAcks = 3; }, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().ClearFaults();
        c.fault();
        ASSERT_EQ(OpenControllerPort(port), 0);
        term.ClearEvents();
        CommandSender sender(port);
        ASSERT_EQ(sender.Send(kFirst), 0);
        EXPECT_EQ(sender.OwedAcks(), c.owed);
        ASSERT_EQ(sender.Send(kSecond), 0);
        EXPECT_EQ(sender.OwedAcks(), 0);
        ExpectSteps(Join({WritesUntilAcked(kFirst, c.owed + 1), std::vector<LineEvent>(c.settlePauses, PauseEvent(100)),
                          WritesUntilAcked(kSecond, 1)}));
        port.Close();
    }
}

TEST_F(Link, WhatIsQueuedBeforeTheNextCommandIsSetAside)
{
    // Bytes that come after a command's wait, ACK or not, are no answer to
    // the next command: its wait starts on an empty queue.
    ASSERT_EQ(OpenControllerPort(port), 0);
    CommandSender sender(port);
    ASSERT_EQ(sender.Send(kFirst), 0);
    term.DeviceSends({0x15, 0x06});
    duvid::Pause(50);  // they arrive while the window thread does something else
    controller().GetFaults().silence = true;
    term.ClearEvents();
    EXPECT_EQ(sender.Send(kSecond, 1), -1);
    ExpectSteps({WriteEvent(kSecond), PauseEvent(100)});
}

TEST_F(Link, ACommandIsWrittenAgainUpToTheWritesGiven)
{
    controller().GetFaults().silence = true;
    ASSERT_EQ(OpenControllerPort(port), 0);
    const Bytes frame = BuildCommandFrame(kAnyCommand, kAnyArgument);
    for (int writes : {1, 4}) {
        term.ClearEvents();
        EXPECT_EQ(CommandSender(port).Send(frame, writes), -1);
        EXPECT_EQ(term.Writes(), std::vector<Bytes>(static_cast<size_t>(writes), frame));
    }
}

} // namespace
