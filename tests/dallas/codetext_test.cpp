/*
 * Checks the conversion between a code's raw bytes and the text that stands for it, where a
 * control byte is written as a backslash, an x and two hex digits. Tables of cases drive the
 * parser and the formatter separately, each row giving its test its name. Round trips then feed
 * formatted text back to the parser and demand the starting bytes. One formatter ends its text at
 * a 0x00 and the other carries it through, so each has a round trip of its own.
 */
#include "dallas/codetext.h"

#include <gtest/gtest.h>

namespace {

using duvid::dallas::FormatCodeBytes;
using duvid::dallas::FormatCodeText;
using duvid::dallas::ParseCodeText;
using Bytes = std::vector<uint8_t>;

struct ParseCase {
    const char* name;
    std::string text;
    Bytes bytes;
};

class ParseCodeTextCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCodeTextCases, GivesTheBytes)
{
    EXPECT_EQ(ParseCodeText(GetParam().text), GetParam().bytes) << "text: " << GetParam().text;
}

// A half-read escape waits for what follows it. In \x4\x12 the 4 waits, the second \x adds
// nothing, the 1 completes 0x41 and the 2 is then plain, 0x32. A non-digit closes a waiting digit
// as a byte of its own, so \x4Z gives 0x04 0x5A, but at the end of the text the digit is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParseCodeTextCases,
    testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"DefaultPrefixWritten", "\\x10\\x02", {0x10, 0x02}},
        ParseCase{"UpperCaseXLowerCaseDigits", "\\X1b", {0x1B}},
        ParseCase{"PlainThenEscape", "AB\\x0D", {0x41, 0x42, 0x0D}},
        ParseCase{"OneDigitEscapeEndedByNonDigit", "\\x4Z", {0x04, 0x5A}},
        ParseCase{"OneDigitEscapeAtTheEndGivesNothing", "\\x4", {}},
        ParseCase{"LoneBackslashAtTheEnd", "A\\", {0x41}},
        ParseCase{"BackslashXAtTheEnd", "A\\x", {0x41}},
        ParseCase{"EscapeWithoutDigits", "\\xZ", {0x5A}},
        ParseCase{"BackslashWithoutXIsDropped", "\\n", {0x6E}},
        ParseCase{"PendingDigitSurvivesANewEscape", "\\x4\\x12", {0x41, 0x32}},
        ParseCase{"XWithoutBackslashIsPlain", "x41X", {'x', '4', '1', 'X'}},
        ParseCase{"DigitsAfterACompleteEscapeArePlain", "\\x414", {0x41, '4'}},
        ParseCase{"NulEscapeIsAByte", "\\x00A", {0x00, 0x41}},
        ParseCase{"BackslashByteWrittenAsEscape", "\\x5C\\x5c", {0x5C, 0x5C}},
        ParseCase{"WhiteSpaceOnlyGivesNothing", " \t\r\n\v\f", {}},
        ParseCase{"OuterWhiteSpaceTrimmedInnerKept", "  A B\t", {0x41, 0x20, 0x42}},
        ParseCase{"SpaceByteAtTheEndWrittenAsEscape", "A\\x20", {0x41, 0x20}},
        ParseCase{"HighBytesAreThemselves", "\xE9\\\xFF", {0xE9, 0xFF}},
        ParseCase{"HighByteEndsAOneDigitEscape", "\\xA\xB0", {0x0A, 0xB0}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParseCodeText, CountsForTheTenByteLimit)
{
    // The parser itself cuts nothing: eleven letters give eleven bytes, one past the limit, so a
    // caller can see the excess.
    EXPECT_EQ(ParseCodeText("ABCDEFGHIJK").size(), 11u);
    std::string tenEscapes;
    for (int i = 0; i < 10; ++i)
        tenEscapes += "\\x41";
    ASSERT_EQ(tenEscapes.size(), 40u);
    // Forty characters, four to an escape, count as ten bytes. The round brackets make ten copies
    // of 0x41; braces would make a list of two bytes.
    EXPECT_EQ(ParseCodeText(tenEscapes), Bytes(10, 0x41));
}

TEST(ParseCodeText, NulInsideTheTextIsAByte)
{
    // A field text cannot normally hold one, but nothing stops at it.
    EXPECT_EQ(ParseCodeText(std::string("A\0B", 3)), (Bytes{0x41, 0x00, 0x42}));
}

struct FormatCase {
    const char* name;
    Bytes bytes;
    std::string text;
};

class FormatCodeTextCases : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatCodeTextCases, GivesTheText)
{
    EXPECT_EQ(FormatCodeText(GetParam().bytes), GetParam().text);
}

// A backslash and the outer spaces become escapes because the parser would drop them as plain
// characters; an inner space survives and stays itself. In SpaceBeforeNul the 0x00 ends the text,
// which makes the space before it the last character and so an escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, FormatCodeTextCases,
    testing::Values(FormatCase{"Empty", {}, ""},
                    FormatCase{"ControlBytesAsUpperCaseEscapes", {0x10, 0x02, 0x1B, 0x01, 0x1F}, "\\x10\\x02\\x1B\\x01\\x1F"},
                    FormatCase{"PlainAndControl", {0x41, 0x42, 0x0D}, "AB\\x0D"},
                    FormatCase{"NulEndsTheText", {0x41, 0x00, 0x42}, "A"},
                    FormatCase{"LeadingNulShowsNothing", {0x00, 0x41}, ""},
                    FormatCase{"PrintableAndAboveAsThemselves", {0x21, 0x7E, 0x7F, 0x80, 0xFF}, "!~\x7F\x80\xFF"},
                    FormatCase{"BackslashAsEscape", {0x41, 0x5C, 0x42}, "A\\x5CB"},
                    FormatCase{"OuterSpacesAsEscapes", {0x20, 0x41, 0x20, 0x42, 0x20}, "\\x20A B\\x20"},
                    FormatCase{"LoneSpace", {0x20}, "\\x20"},
                    FormatCase{"SpaceBeforeNul", {0x41, 0x20, 0x00, 0x42}, "A\\x20"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(CodeText, ReadBackTextParsesToTheSameBytes)
{
    // What the page shows after reading a code must write the same code
    // back: every byte but 0x00 alone, between letters, and at both ends,
    // and codes that look like escapes or white space once shown.
    std::vector<Bytes> codes = {{0x10, 0x02}, {0x41, 0x42, 0x0D}, {0x5C, 0x78, 0x34, 0x31},
                                {0x5C, 0x5C}, {0x20, 0x20}, {0x20, 0x20, 0x20}, {0x09, 0x20, 0x0A},
                                {0x5C, 0x58, 0x31}, {0x20, 0x5C, 0x20}};
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would never
    // end.
    for (int b = 0x01; b <= 0xFF; ++b) {
        const auto c = static_cast<uint8_t>(b);
        codes.push_back({c});
        codes.push_back({0x41, c, 0x42});
        codes.push_back({c, 0x41, c});
    }
    for (const Bytes& code : codes)
        EXPECT_EQ(ParseCodeText(FormatCodeText(code)), code) << FormatCodeText(code);
}

TEST(CodeText, EveryByteReadFormatsToTextThatParsesBackToAllOfThem)
{
    // The command line keeps what the page's field cuts at a 0x00.
    const std::vector<Bytes> codes = {{0x41, 0x00, 0x42}, {0x00}, {0x20, 0x00}, {0x00, 0x5C, 0x00}};
    for (const Bytes& code : codes)
        EXPECT_EQ(ParseCodeText(FormatCodeBytes(code)), code) << FormatCodeBytes(code);
    EXPECT_EQ(FormatCodeBytes({0x41, 0x00, 0x42}), "A\\x00B");
}

} // namespace
