// The reply frame reader and check, and the version text and number, fed
// straight into a receive queue: no port, no thread.
#include "controller/frames.h"

#include <gtest/gtest.h>

#include <optional>

#include "serial/MyQueue.h"
#include "tests/support/frames.h"
#include "tests/support/queue_bytes.h"

namespace {

using namespace duvid::controller;
using Bytes = std::vector<uint8_t>;

using duvid::testsupport::Concat;
using duvid::testsupport::Fill;
using duvid::testsupport::Rest;
using duvid::testsupport::frames::ReplyFrame;

// 0x06, the start 0x10 0x02, type 0x44 ('D'), seven flags, checksum, the end 0x10 0x03. The
// checksum is the sum of the flags without the type: 1+0+1+1+0+1+0 = 4.
const Bytes kSettingsReply{0x06, 0x10, 0x02, 0x44, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x04, 0x10, 0x03};
const Bytes kStd202{'S', 'T', 'D', ' ', '2', '.', '0', '2'};

struct ReplyCase {
    const char* name;
    Bytes bytes;
    // How many other bytes may come before the 0x06: with 5, five are passed over and a sixth ends
    // the try, leaving the frame behind it in the queue.
    int limit;
    uint8_t type;
    std::optional<Bytes> payload;  // nullopt: the try fails
    std::optional<Bytes> rest;     // what stays in the queue, when it matters
};

class ReplyFrameCases : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyFrameCases, ReadAndCheck)
{
    const ReplyCase& c = GetParam();
    MyQueue q;
    Fill(q, c.bytes);
    EXPECT_EQ(ReadCheckedReply(q, c.limit, c.type), c.payload);
    // An empty optional, written {} in the table, checks nothing; Bytes{} demands an empty queue.
    if (c.rest) {
        EXPECT_EQ(Rest(q), *c.rest);
    }
}

Bytes Noise(size_t n)
{
    // 0x15 is neither 0x06 nor 0x10, so it cannot be taken for part of a frame's start or end.
    return Bytes(n, 0x15);
}

Bytes TooLongForTheStore()
{
    // 300 payload bytes: the store (256) wraps, and what survives in it
    // could even pass a sum by chance; the frame must fail all the same.
    Bytes payload(300, 0x01);
    return ReplyFrame('V', payload);
}

// The smallest frame holds a type and a checksum: an empty payload has the sum 0 and passes, while
// a type alone fails. The largest payload is 254 bytes, as type and checksum fill the store's 256.
// Inside the data, 0x10 0x03 is the end and 0x10 0x02 is skipped with the reading going on; after
// 0x10 and anything else, such as 0x41, it stops and leaves the rest queued.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyFrameCases,
    testing::Values(
        ReplyCase{"SettingsReply", kSettingsReply, 14, 'D', Bytes{1, 0, 1, 1, 0, 1, 0}, Bytes{}},
        ReplyCase{"VersionReply", ReplyFrame('V', kStd202), 5, 'V', kStd202, Bytes{}},
        ReplyCase{"VersionAfterOneOtherByte", Concat({Noise(1), ReplyFrame('V', kStd202)}), 5, 'V', kStd202, {}},
        ReplyCase{"VersionAfterFiveOtherBytes", Concat({Noise(5), ReplyFrame('V', kStd202)}), 5, 'V', kStd202, {}},
        ReplyCase{"VersionAfterSixOtherBytesFails", Concat({Noise(6), ReplyFrame('V', kStd202)}), 5, 'V',
                  std::nullopt, ReplyFrame('V', kStd202)},
        ReplyCase{"SettingsAfterFourteenOtherBytes", Concat({Noise(14), kSettingsReply}), 14, 'D',
                  Bytes{1, 0, 1, 1, 0, 1, 0}, {}},
        ReplyCase{"SettingsAfterFifteenOtherBytesFails", Concat({Noise(15), kSettingsReply}), 14, 'D',
                  std::nullopt, kSettingsReply},
        ReplyCase{"WrongChecksum", {0x06, 0x10, 0x02, 0x44, 1, 0, 1, 1, 0, 1, 0, 0x05, 0x10, 0x03}, 14, 'D',
                  std::nullopt, {}},
        // Payload 08 08 sums to 0x10: taken as a DLE, and the DLE of the end
        // then stops the reading without an end.
        ReplyCase{"ChecksumByteDleNeverCompletes", {0x06, 0x10, 0x02, 0x56, 0x08, 0x08, 0x10, 0x10, 0x03}, 5, 'V',
                  std::nullopt, Bytes{0x03}},
        ReplyCase{"WrongType", ReplyFrame('D', kStd202), 5, 'V', std::nullopt, {}},
        ReplyCase{"EmptyPayloadPasses", ReplyFrame('V', {}), 5, 'V', Bytes{}, {}},
        ReplyCase{"OneByteStoredFails", {0x06, 0x10, 0x02, 0x56, 0x10, 0x03}, 5, 'V', std::nullopt, {}},
        ReplyCase{"NoAck", {0x10, 0x02, 0x56, 0x00, 0x10, 0x03}, 14, 'V', std::nullopt, {}},
        ReplyCase{"DleThenOtherByteStops", {0x06, 0x10, 0x02, 0x56, 0x31, 0x10, 0x41, 0x31, 0x10, 0x03}, 5, 'V',
                  std::nullopt, Bytes{0x31, 0x10, 0x03}},
        ReplyCase{"CutShortBeforeTheEnd", {0x06, 0x10, 0x02, 0x56, 0x31, 0x31}, 5, 'V', std::nullopt, Bytes{}},
        ReplyCase{"BytesBeforeTheStartAreSkipped", {0x06, 0x41, 0x42, 0x10, 0x02, 0x56, 0x31, 0x31, 0x10, 0x03}, 5,
                  'V', Bytes{0x31}, {}},
        ReplyCase{"SecondStartInsideDataContinues", {0x06, 0x10, 0x02, 0x56, 0x31, 0x10, 0x02, 0x32, 0x63, 0x10, 0x03},
                  5, 'V', Bytes{0x31, 0x32}, {}},
        ReplyCase{"BytesAfterTheEndStay", Concat({ReplyFrame('V', kStd202), {0x06, 0x10}}), 5, 'V', kStd202,
                  Bytes{0x06, 0x10}},
        ReplyCase{"FullStorePasses", ReplyFrame('V', Bytes(254, 0x41)), 5, 'V', Bytes(254, 0x41), {}},
        ReplyCase{"OverflowingTheStoreFails", TooLongForTheStore(), 5, 'V', std::nullopt, {}}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ReadReplyFrame, StoreWritesStayInsideTheStore)
{
    // Guarded bytes around the store: a 1000-byte frame must touch none.
    struct Guarded {
        uint8_t before[64];
        ReplyStore store;
        uint8_t after[64];
    } g{};
    // 0xA5 differs from the frame's 0x41, so a stray write shows.
    std::fill(std::begin(g.before), std::end(g.before), 0xA5);
    std::fill(std::begin(g.after), std::end(g.after), 0xA5);
    MyQueue q;
    Fill(q, ReplyFrame('V', Bytes(1000, 0x41)));
    const ReplyFrameRead read = ReadReplyFrame(q, 5, g.store);
    // The reader goes on to the end of a frame too long for the store and counts all of it: type,
    // 1000 bytes and checksum make 1002. The count is how CheckReplyFrame can tell, as the end was
    // seen.
    EXPECT_TRUE(read.endSeen);
    EXPECT_EQ(read.stored, 1002u);
    EXPECT_FALSE(CheckReplyFrame(g.store, read, 'V'));
    for (uint8_t b : g.before)
        ASSERT_EQ(b, 0xA5);
    for (uint8_t b : g.after)
        ASSERT_EQ(b, 0xA5);
}

TEST(ReadReplyFrame, ReportsEndAndStoredCount)
{
    MyQueue q;
    Fill(q, kSettingsReply);
    ReplyStore store{};
    // 0x06 and the pairs 0x10 0x02 and 0x10 0x03 are not stored, so the type is at 0 and the
    // checksum at 8.
    const ReplyFrameRead read = ReadReplyFrame(q, 14, store);
    EXPECT_TRUE(read.endSeen);
    EXPECT_EQ(read.stored, 9u);  // type, seven flags, checksum
    EXPECT_EQ(store[0], 'D');
    EXPECT_EQ(store[8], 0x04);
}

struct VersionCase {
    const char* payload;
    const char* text;
    int number;
};

class VersionNumberCases : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionNumberCases, FromThePayload)
{
    const std::string p = GetParam().payload;
    const std::string text = VersionText(Bytes(p.begin(), p.end()));
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(VersionNumber(text), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionNumberCases,
    testing::Values(VersionCase{"STD 1.90", " STD 1.90", 190}, VersionCase{"STD 2.00", " STD 2.00", 200},
                    VersionCase{"STD 2.01", " STD 2.01", 201}, VersionCase{"STD 2.02", " STD 2.02", 202},
                    VersionCase{"STD 2.10", " STD 2.10", 210}, VersionCase{"STD 1.10", " STD 1.10", 110},
                    VersionCase{"", " ", 0}, VersionCase{"5", " 5", 5}, VersionCase{"2.5", " 2.5", 0},
                    VersionCase{"V2-5", " V2-5", -5}, VersionCase{"2.0x", " 2.0x", 200},
                    VersionCase{"STD 2.02 ", " STD 2.02 ", 2}));

TEST(VersionText, EndsAtTheFirstNul)
{
    // Without the cut at the NUL, the number would come from the 9.99 at the end.
    const Bytes payload{'S', 'T', 'D', ' ', '2', '.', '0', '1', 0x00, '9', '.', '9', '9'};
    EXPECT_EQ(VersionText(payload), " STD 2.01");
    EXPECT_EQ(VersionNumber(VersionText(payload)), 201);
}

} // namespace
