// The code reply reader fed straight into a receive queue (no port, no
// thread), the Dallas command frames and their code arguments.
#include "dallas/protocol.h"

#include <gtest/gtest.h>

#include <optional>

#include "serial/MyQueue.h"
#include "tests/support/frames.h"
#include "tests/support/queue_bytes.h"

namespace {

using namespace duvid::controller;
using namespace duvid::dallas;
using Bytes = std::vector<uint8_t>;

using duvid::testsupport::Concat;
using duvid::testsupport::Fill;
using duvid::testsupport::Rest;

// One reply as it lies in the receive queue, the letter asked for and what the reader must make of
// it. The byte order in the spelled-out replies is 06, 10 02, letter, length, code, checksum, 10
// 03.
struct CodeCase {
    const char* name;
    Bytes bytes;
    uint8_t type;
    // nullopt means the read must fail. An engaged but empty Bytes means it must succeed with an
    // empty code, so the two are not interchangeable.
    std::optional<Bytes> code;
    // What must still be queued after the read; nullopt, written as {} in the list, leaves the
    // remainder unchecked.
    std::optional<Bytes> rest;
};

class CodeReplyCases : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeReplyCases, Read)
{
    const CodeCase& c = GetParam();
    MyQueue q;
    Fill(q, c.bytes);
    EXPECT_EQ(ReadCodeReply(q, c.type), c.code);
    // The reader stops right after the checksum, so a good reply leaves its 10 03 behind; a wrong
    // letter leaves all that follows the letter.
    if (c.rest) {
        EXPECT_EQ(Rest(q), *c.rest);
    }
}

using duvid::testsupport::frames::CodeReply;

// Gives 1, 2, ... n, so that a lost or swapped byte shows in the comparison. Up to 255 the values
// are distinct; the 256th would wrap to 0.
Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

// In the first case the code bytes are 10 02, with length 2 and checksum 0x10 + 0x02 = 0x12: the
// reader must go by the length and not take the code for a new frame start. The limit on noise is
// ten bytes in front of the reply, and leftovers count toward it: 2 + 8 passes, 2 + 9 fails. 255
// is the longest code because the length is a single byte.
INSTANTIATE_TEST_SUITE_P(
    Replies, CodeReplyCases,
    testing::Values(
        CodeCase{"DleStxAsCodeBytesEndStaysQueued", {0x06, 0x10, 0x02, 0x50, 0x02, 0x10, 0x02, 0x12, 0x10, 0x03}, 'P',
                 Bytes{0x10, 0x02}, Bytes{0x10, 0x03}},
        CodeCase{"SuffixAndRemovalLetters", CodeReply('Q', {0x0D}), 'Q', Bytes{0x0D}, {}},
        CodeCase{"RemovalCodeNul", CodeReply('R', {0x00}), 'R', Bytes{0x00}, {}},
        CodeCase{"WrongTypeFailsAtOnce", CodeReply('Q', {0x41}), 'P', std::nullopt,
                 Bytes{0x01, 0x41, 0x41, 0x10, 0x03}},
        // An empty user-defined code: the byte after the length is the
        // checksum, which must be 0.
        CodeCase{"EmptyCodeReadsBackEmpty", {0x06, 0x10, 0x02, 0x50, 0x00, 0x00, 0x10, 0x03}, 'P', Bytes{},
                 Bytes{0x10, 0x03}},
        CodeCase{"EmptyCodeWithWrongChecksum", {0x06, 0x10, 0x02, 0x50, 0x00, 0x01, 0x10, 0x03}, 'P', std::nullopt, {}},
        CodeCase{"EmptyCodeCutShort", {0x06, 0x10, 0x02, 0x50, 0x00}, 'P', std::nullopt, {}},
        CodeCase{"WrongChecksum", {0x06, 0x10, 0x02, 0x50, 0x01, 0x41, 0x42, 0x10, 0x03}, 'P', std::nullopt, {}},
        // Cut short after one of five code bytes: that byte equals the sum so
        // far, which must not pass for a checksum.
        CodeCase{"CutShortInsideTheCode", {0x06, 0x10, 0x02, 0x50, 0x05, 0x41}, 'P', std::nullopt, {}},
        CodeCase{"CutShortBeforeTheChecksum", {0x06, 0x10, 0x02, 0x50, 0x01, 0x41}, 'P', std::nullopt, {}},
        CodeCase{"CutShortBeforeTheLength", {0x06, 0x10, 0x02, 0x50}, 'P', std::nullopt, {}},
        CodeCase{"NothingQueued", {}, 'P', std::nullopt, {}},
        CodeCase{"OnlyANulByte", {0x00}, 'P', std::nullopt, {}},
        CodeCase{"TenNoiseBytesAccepted", Concat({Bytes(10, 0x15), CodeReply('P', {0x41})}), 'P', Bytes{0x41}, {}},
        CodeCase{"ElevenNoiseBytesFail", Concat({Bytes(11, 0x15), CodeReply('P', {0x41})}), 'P', std::nullopt, {}},
        // The DLE ETX left by an earlier code reply counts as two noise bytes.
        CodeCase{"LeftoverEndCountsAsNoise", Concat({{0x10, 0x03}, Bytes(8, 0x15), CodeReply('P', {0x41})}), 'P',
                 Bytes{0x41}, {}},
        CodeCase{"LeftoverEndPlusNineNoiseFail", Concat({{0x10, 0x03}, Bytes(9, 0x15), CodeReply('P', {0x41})}), 'P',
                 std::nullopt, {}},
        CodeCase{"NoiseAfterTheAckCounts", Concat({{0x06}, Bytes(11, 0x15), {0x10, 0x02, 0x50, 0x00, 0x00}}), 'P',
                 std::nullopt, {}},
        CodeCase{"BytesAfterDleAreIgnoredNotNoise",
                 Concat({{0x06, 0x10}, Bytes(20, 0x15), {0x02, 0x50, 0x01, 0x41, 0x41}}), 'P', Bytes{0x41}, {}},
        // Longer than the page writes: read whole, so that the page shows
        // what the reader really holds.
        CodeCase{"ElevenCodeBytes", CodeReply('P', Counting(11)), 'P', Counting(11), Bytes{0x10, 0x03}},
        CodeCase{"LongestCode", CodeReply('R', Counting(255)), 'R', Counting(255), Bytes{0x10, 0x03}}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// A command frame is 10 05 02, the command, its argument and then the code bytes, if there are
// any. It carries neither a checksum nor an end mark.
TEST(CommandFrame, Layout)
{
    EXPECT_EQ(BuildCommandFrame(kCmdQueryVersion, kArgQuery), (Bytes{0x10, 0x05, 0x02, 0x10, 0xFF}));
    EXPECT_EQ(BuildCommandFrame(kCmdAsciiMode, kArgAsciiOff), (Bytes{0x10, 0x05, 0x02, 0x1C, 0x00}));
    // These bytes equal DLE STX and still go out as they are, without doubling; the argument 2 is
    // what tells their number.
    const Bytes code{0x10, 0x02};
    EXPECT_EQ(BuildCommandFrame(kCmdSetPrefix, 2, code), (Bytes{0x10, 0x05, 0x02, 0x17, 0x02, 0x10, 0x02}));
}

// A choice of default or user-defined code with the text typed for it, and the argument byte and
// code bytes that must come out.
struct ArgumentCase {
    const char* name;
    bool userDefined;
    std::string text;
    std::optional<uint8_t> argument;  // nullopt: refused (more than 10 bytes)
    // Compared only when an argument is expected; for a refused text it stays empty and is not
    // looked at.
    Bytes code;
};

class CodeArgumentCases : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CodeArgumentCases, Build)
{
    const ArgumentCase& c = GetParam();
    const auto arg = MakeCodeArgument(c.userDefined, c.text);
    // This has to be an ASSERT: if only one side held a value, the test would go on to dereference
    // an empty c.argument.
    ASSERT_EQ(arg.has_value(), c.argument.has_value());
    if (arg) {
        EXPECT_EQ(arg->argument, *c.argument);
        EXPECT_EQ(arg->code, c.code);
    }
}

// The argument is 0xFF for the default code, 0xEE for an empty user code and otherwise the number
// of bytes. That number is counted after the escapes are resolved: "\\x10\\x02" is eight
// characters but gives argument 2, and forty characters of escapes still fit as ten bytes. Eleven
// plain letters are one too many.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodeArgumentCases,
    testing::Values(ArgumentCase{"DefaultIgnoresTheText", false, "ABCDEFGHIJKLMNOP", 0xFF, {}},
                    ArgumentCase{"UserEmpty", true, "", 0xEE, {}},
                    ArgumentCase{"UserWhiteSpaceIsEmpty", true, "   ", 0xEE, {}},
                    ArgumentCase{"UserDefaultPrefixBytes", true, "\\x10\\x02", 2, {0x10, 0x02}},
                    ArgumentCase{"UserTenBytes", true, "\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41", 10,
                                 Bytes(10, 0x41)},
                    ArgumentCase{"UserElevenBytesRefused", true, "ABCDEFGHIJK", std::nullopt, {}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

} // namespace
