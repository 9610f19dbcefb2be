// The card reader over the serial link, against a scripted controller on
// the virtual terminal: the three queries with their frames, pauses,
// pre-ACK limits and tries, and the write sequence with its frames, ACK
// tries and progress positions.
#include "cardreader/protocol.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "serial/Ports.h"
#include "tests/support/frames.h"
#include "sim/virtual_terminal.h"

namespace {

using namespace duvid::cardreader;
using duvid::controller::QueryResult;
using duvid::sim::Bytes;
using duvid::sim::CloseEvent;
using duvid::sim::LineEvent;
using duvid::sim::OpenEvent;
using duvid::sim::OpenFailedEvent;
using duvid::sim::PauseEvent;
using duvid::sim::VirtualTerminal;
using duvid::sim::WriteEvent;

// A reply frame after `noise` other bytes.
Bytes Reply(uint8_t type, const Bytes& payload, int noise = 0)
{
    // The filler 0x55 differs from the ACK, 0x06, so each of these bytes counts as one that came
    // before the ACK.
    Bytes out(static_cast<size_t>(noise), 0x55);
    for (const uint8_t b : duvid::testsupport::frames::ReplyFrame(type, payload))
        out.push_back(b);
    return out;
}

// The same 15 bytes as the example reply in records_test.cpp: pair 1/2 with tracks 1 and 2 on. The
// bad replies below are made from it by changing one thing at a time.
const Bytes kSettingsPayload{0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00,
                             0x03, 0x25, 0x3B, 0x3B, 0x3F, 0x3F, 0x3F};

using duvid::testsupport::RecordingProgress;

class CardReaderSerial : public testing::Test {
protected:
    // The lists are compared without times, and both are printed in full on a failure, because a
    // single missing pause shifts everything after it.
    void ExpectSteps(const std::vector<LineEvent>& expected)
    {
        const auto actual = term.Events();
        EXPECT_TRUE(duvid::sim::SameSteps(actual, expected))
            << "actual:\n" << duvid::sim::Describe(actual) << "expected:\n" << duvid::sim::Describe(expected);
    }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    RecordingProgress progress;
};

TEST_F(CardReaderSerial, QueriesGoOutWithTheirFramesAndPauses)
{
    struct Case {
        Query query;
        Bytes frame;
        uint32_t pause;
        Bytes reply;
        Bytes payload;
    };
    // The replies are ACK, 0x10 0x02, a type letter, the payload, a checksum and 0x10 0x03. The
    // checksum is the low byte of the sum of the payload without the letter: "STD 1.10" adds up to
    // 459, or 0x1CB, which gives 0xCB, and the settings add up to 352, or 0x160, which gives 0x60.
    // The error code already comes back cut at its zero byte, so the "Z" is gone.
    const Case cases[] = {
        {Query::Version, {0x10, 0x05, 0x02, 0x10, 0xFF}, 500,
         {0x06, 0x10, 0x02, 0x56, 0x53, 0x54, 0x44, 0x20, 0x31, 0x2E, 0x31, 0x30, 0xCB, 0x10, 0x03},
         {'S', 'T', 'D', ' ', '1', '.', '1', '0'}},
        {Query::ErrorCode, {0x10, 0x05, 0x02, 0x11, 0xFF}, 100, Reply('E', {'E', '#', 0x00, 'Z'}), {'E', '#'}},
        {Query::Settings, {0x10, 0x05, 0x02, 0x0F, 0xFF}, 100,
         {0x06, 0x10, 0x02, 0x53, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x03, 0x25, 0x3B, 0x3B, 0x3F,
          0x3F, 0x3F, 0x60, 0x10, 0x03},
         kSettingsPayload},
    };
    for (const Case& c : cases) {
        term.SetResponder([&](const Bytes&) { return c.reply; });
        term.ClearEvents();
        const SerialQueryResult r = SerialQuery(port, c.query);
        EXPECT_EQ(r.result, QueryResult::Passed);
        EXPECT_EQ(r.payload, c.payload);
        // One try is one opening: open, write, a single pause, close. The 22 bytes of the settings
        // reply need about 23 ms at 1042 us each, well inside the pause of 100 ms.
        ExpectSteps({OpenEvent(), WriteEvent(c.frame), PauseEvent(c.pause), CloseEvent()});
        EXPECT_FALSE(port.m_bConnected);
    }
    EXPECT_EQ(term.LastSettings().baudRate, 9600u);
}

TEST_F(CardReaderSerial, PreAckLimitsAreTwentyAndTwentyThree)
{
    struct Case {
        Query query;
        uint8_t type;
        Bytes payload;
        int noise;
        QueryResult result;
        size_t writes;
    };
    // Each query has a pair of rows around its limit. One byte more turns a pass at the first
    // write into NoReply after eleven, since each try gets the same reply.
    const Case cases[] = {
        {Query::Version, 'V', {'S', 'T', 'D', ' ', '1', '.', '1', '0'}, 20, QueryResult::Passed, 1},
        {Query::Version, 'V', {'S', 'T', 'D', ' ', '1', '.', '1', '0'}, 21, QueryResult::NoReply, 11},
        {Query::ErrorCode, 'E', {'E'}, 20, QueryResult::Passed, 1},
        {Query::ErrorCode, 'E', {'E'}, 21, QueryResult::NoReply, 11},
        {Query::Settings, 'S', kSettingsPayload, 23, QueryResult::Passed, 1},
        {Query::Settings, 'S', kSettingsPayload, 24, QueryResult::NoReply, 11},
    };
    for (const Case& c : cases) {
        const Bytes reply = Reply(c.type, c.payload, c.noise);
        term.SetResponder([&](const Bytes&) { return reply; });
        term.ClearEvents();
        EXPECT_EQ(SerialQuery(port, c.query).result, c.result) << c.type << " " << c.noise;
        EXPECT_EQ(term.Writes().size(), c.writes) << c.type << " " << c.noise;
    }
}

TEST_F(CardReaderSerial, ElevenTriesWithTheirPausesThenNoReply)
{
    term.SetResponder([](const Bytes&) { return Bytes{}; });
    const Bytes frame{0x10, 0x05, 0x02, 0x10, 0xFF};
    // The 100 ms pause stands between two tries, so the first try has none before it and the last
    // none after it. In all this is 500 + 10 x 600 = 6500 ms of virtual time.
    std::vector<LineEvent> expected = {OpenEvent(), WriteEvent(frame), PauseEvent(500), CloseEvent()};
    for (int i = 1; i < 11; ++i)
        expected.insert(expected.end(), {PauseEvent(100), OpenEvent(), WriteEvent(frame), PauseEvent(500), CloseEvent()});
    const SerialQueryResult r = SerialQuery(port, Query::Version);
    EXPECT_EQ(r.result, QueryResult::NoReply);
    EXPECT_TRUE(r.payload.empty());
    ExpectSteps(expected);
}

TEST_F(CardReaderSerial, BadRepliesFailTheirTryAndALaterGoodOnePasses)
{
    // A wrong type letter, a bad checksum, a short settings payload, then the reply.
    Bytes badSum = Reply('S', kSettingsPayload);
    // The checksum is the third byte from the end, in front of 0x10 0x03. Flipping one bit leaves
    // the framing whole, so only the sum is wrong.
    badSum[badSum.size() - 3] ^= 0x01;
    // The short reply gets its own correct checksum from ReplyFrame, so it can fail only for
    // having 14 bytes of payload instead of 15.
    const std::vector<Bytes> replies = {Reply('E', kSettingsPayload), badSum,
                                        Reply('S', Bytes(kSettingsPayload.begin(), kSettingsPayload.end() - 1)),
                                        Reply('S', kSettingsPayload)};
    size_t next = 0;
    // Each write takes the next reply. A fifth write would make at() throw, so the query has to
    // stop at the good reply.
    term.SetResponder([&](const Bytes&) { return replies.at(next++); });
    const SerialQueryResult r = SerialQuery(port, Query::Settings);
    EXPECT_EQ(r.result, QueryResult::Passed);
    EXPECT_EQ(r.payload, kSettingsPayload);
    EXPECT_EQ(term.Writes().size(), 4u);
}

TEST_F(CardReaderSerial, NoPortEndsAQueryOrTheWriteAtOnce)
{
    term.SetPortPresent(false);
    for (Query q : {Query::Version, Query::ErrorCode, Query::Settings}) {
        term.ClearEvents();
        // A port that does not open is not tried again: one failed opening and no pause, in
        // contrast to the eleven tries of a silent line.
        EXPECT_EQ(SerialQuery(port, q).result, QueryResult::PortFailed);
        ExpectSteps({OpenFailedEvent()});
    }
    term.ClearEvents();
    EXPECT_EQ(WriteSettings(port, FactorySettings({}), progress), SendOutcome::PortFailed);
    ExpectSteps({OpenFailedEvent()});
    // The port is opened before the first step shows its position, so the bar does not move at
    // all.
    EXPECT_TRUE(progress.positions.empty());
}

// ---- writing ---------------------------------------------------------------

TEST_F(CardReaderSerial, FactorySettingsGoOutInOrderWithEveryProgressPosition)
{
    term.SetResponder([](const Bytes&) { return Bytes{0x06}; });
    Settings s = FactorySettings({});
    // Pair 2/3 changes two frames: the pair goes out as 0x01, and the carriage returns as 0x06,
    // because cr1 is outside the pair.
    s.trackPair = 1;
    EXPECT_EQ(WriteSettings(port, s, progress), SendOutcome::Completed);
    EXPECT_EQ(term.Writes(), (std::vector<Bytes>{
                                 {0x10, 0x05, 0x02, 0x07, 0x01},
                                 {0x10, 0x05, 0x02, 0x01, 0x01},
                                 {0x10, 0x05, 0x02, 0x02, 0x07},
                                 {0x10, 0x05, 0x02, 0x03, 0x06},
                                 {0x10, 0x05, 0x02, 0x04, 0x01},
                                 {0x10, 0x05, 0x02, 0x05, 0x01},
                                 {0x10, 0x05, 0x02, 0x0B, '%'},
                                 {0x10, 0x05, 0x02, 0x0C, ';'},
                                 {0x10, 0x05, 0x02, 0x0D, ';'},
                                 {0x10, 0x05, 0x02, 0x08, '?'},
                                 {0x10, 0x05, 0x02, 0x09, '?'},
                                 {0x10, 0x05, 0x02, 0x0A, '?'},
                                 {0x10, 0x05, 0x02, 0x0E, 0x01, 0x45},
                             }));
    // The 1 comes twice because the first two steps both show it. The steps end at 33; the 34
    // belongs to no step and comes when the whole sequence is done.
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                    33, 34}));
    // One opening for the whole sequence, closed at its end.
    const auto events = term.Events();
    EXPECT_EQ(events.front().kind, LineEvent::Kind::Open);
    EXPECT_EQ(events.back().kind, LineEvent::Kind::Close);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const LineEvent& e) { return e.kind == LineEvent::Kind::Open; }),
              1);
    EXPECT_FALSE(port.m_bConnected);
}

TEST_F(CardReaderSerial, WithEveryOptionalStepSkippedTheBarJumpsFrom14To34)
{
    term.SetResponder([](const Bytes&) { return Bytes{0x06}; });
    Settings s;
    s.useErrorCode = true;  // but no code to send
    EXPECT_EQ(WriteSettings(port, s, progress), SendOutcome::Completed);
    EXPECT_EQ(term.Writes().size(), 6u);
    // Steps that are skipped show none of their positions, so 15 to 33 are missing and the closing
    // 34 follows directly.
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 34}));
}

TEST_F(CardReaderSerial, ACommandGetsFourWritesThenTheSequenceStops)
{
    // Command 0x03 is answered only from its `acked`th write on.
    struct Case {
        int acked;  // 0: never
        SendOutcome result;
        size_t crWrites;
        std::vector<int> lastPositions;
    };
    // With 4, the first three writes stay without an answer and the fourth, the last one allowed,
    // gets the ACK. With 0 the bar stops at 6 and 7, the positions shown before the command; the 8
    // after it needs the ACK.
    const Case cases[] = {
        {4, SendOutcome::Completed, 4, {33, 34}},
        {0, SendOutcome::NotAcknowledged, 4, {6, 7}},
    };
    for (const Case& c : cases) {
        int crWrites = 0;
        term.SetResponder([&](const Bytes& w) {
            // The code is the fourth byte of a frame. The count goes up only for code 0x03,
            // because the condition stops at the first part that is false; the test for 0 then
            // keeps the command silent for good.
            if (w.size() > 3 && w[3] == 0x03 && (++crWrites < c.acked || c.acked == 0))
                return Bytes{};
            return Bytes{0x06};
        });
        term.ClearEvents();
        progress.positions.clear();
        Settings s;
        // The code makes 0x0E the last step, so a completed write ends with 33 and 34.
        s.errorCode = "E";
        EXPECT_EQ(WriteSettings(port, s, progress), c.result) << c.acked;
        const auto writes = term.Writes();
        // The argument is 0xF0 because useCR is off in a default record.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{0x10, 0x05, 0x02, 0x03, 0xF0}),
                  static_cast<long>(c.crWrites))
            << c.acked;
        if (c.result == SendOutcome::NotAcknowledged) {
            // Nothing after the refused command; the port closed anyway.
            EXPECT_EQ(writes.back(), (Bytes{0x10, 0x05, 0x02, 0x03, 0xF0}));
            // Three commands came before it, acknowledged at their first write, and then the four
            // writes of the refused one.
            EXPECT_EQ(writes.size(), 3u + 4u);
        }
        // The range below starts two places before the end, so the list must have at least two
        // entries.
        ASSERT_GE(progress.positions.size(), 2u);
        EXPECT_EQ(std::vector<int>(progress.positions.end() - 2, progress.positions.end()), c.lastPositions)
            << c.acked;
        EXPECT_EQ(term.Events().back().kind, LineEvent::Kind::Close) << c.acked;
        EXPECT_FALSE(port.m_bConnected);
    }
}

TEST_F(CardReaderSerial, ALongErrorCodeGoesOutAsNineCharacters)
{
    term.SetResponder([](const Bytes&) { return Bytes{0x06}; });
    Settings s;
    // The text has eleven characters: the backslash and the "n" are two of them and are sent as
    // they stand, not as a line feed. The cut after nine leaves out "45".
    s.errorCode = "ERR#\\n12345";
    EXPECT_EQ(WriteSettings(port, s, progress), SendOutcome::Completed);
    EXPECT_EQ(term.Writes().back(),
              (Bytes{0x10, 0x05, 0x02, 0x0E, 0x09, 'E', 'R', 'R', '#', '\\', 'n', '1', '2', '3'}));
}

} // namespace
