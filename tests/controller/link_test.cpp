// The controller's exchanges against the simulated terminal on an
// in-process line in virtual time: the acknowledge wait, the port, the
// repeated command writes and the try loop of a query, with every open,
// close, write and pause asserted exactly.
#include "controller/link.h"

#include <gtest/gtest.h>

#include "common/pause.h"
#include "serial/Ports.h"
#include "sim/virtual_terminal.h"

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
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AckWait,
    testing::Values(AckCase{"AckAlone", {0x06}, 0, {100, 100}},
                    AckCase{"OneByteBeforeTheAck", {0x15, 0x06}, 0, {100, 100, 100}},
                    AckCase{"BytesAfterTheAckCostNothing", {0x06, 0x15, 0x15, 0x10, 0x03}, 0, {100, 100}},
                    AckCase{"NoAnswer", {}, -1, {100}},
                    AckCase{"NoAck", {0x15, 0x15}, -1, {100, 100, 100}}),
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
    b.insert(b.end(), {ACK, DLE, STX, type});
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), {Sum8(payload), DLE, ETX});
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
