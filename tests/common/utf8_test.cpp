/*
 * Checks that UTF-8 text is handled in characters and not in bytes, and that a malformed byte
 * counts as a character of its own, shown as kReplacement, so that the sizes from Decode add up to
 * the whole text. The Latin-1 conversions take each byte to one character and back, and Append
 * encodes single code points.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace u = duvid::utf8;

TEST(Utf8, MalformedBytesAreCharactersOfTheirOwn)
{
    struct Case {
        std::string text;
        std::vector<char32_t> cps;
    } cases[] = {
        {"", {}},
        {"aZ", {'a', 'Z'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80x", {u::kReplacement, 'x'}},              // stray continuation byte
        {"\xC3", {u::kReplacement}},                    // cut short at the end
        {"\xC3(", {u::kReplacement, '('}},              // cut short by a lead byte
        {"\xC0\x80", {u::kReplacement, u::kReplacement}},  // overlong NUL
        {"\xED\xA0\x80", {u::kReplacement, u::kReplacement, u::kReplacement}},  // surrogate
        {"\xFF", {u::kReplacement}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> got;
        size_t bytes = 0;
        for (const auto& ch : u::Decode(c.text)) {
            got.push_back(ch.cp);
            bytes += ch.size;
        }
        EXPECT_EQ(got, c.cps) << c.text;
        EXPECT_EQ(bytes, c.text.size()) << "every byte belongs to one character: " << c.text;
        EXPECT_EQ(u::Length(c.text), c.cps.size()) << c.text;
    }
}

TEST(Utf8, TruncateKeepsWholeCharacters)
{
    EXPECT_EQ(u::Truncate("a\xC3\xA9z", 2), "a\xC3\xA9");
    // A limit of 0 means no limit.
    EXPECT_EQ(u::Truncate("a\xC3\xA9z", 0), "a\xC3\xA9z");
    EXPECT_EQ(u::Truncate("ab", 5), "ab");
    EXPECT_EQ(u::Split("a\xE2\x82\xAC"), (std::vector<std::string>{"a", "\xE2\x82\xAC"}));
}

TEST(Utf8, EveryByteSurvivesTheLatin1RoundTrip)
{
    std::string all;
    // An int, as an eight-bit counter would never reach 256.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string shown = u::FromLatin1(all);
    EXPECT_EQ(u::Length(shown), 256u);
    EXPECT_EQ(u::ToLatin1(shown), all);
}

TEST(Utf8, ToLatin1RefusesWhatNoByteCanStandFor)
{
    // Starts at a value the call cannot give, so the 2 below must be its answer.
    size_t bad = 99;
    EXPECT_FALSE(u::ToLatin1("ab\xE2\x82\xAC", &bad));
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(u::ToLatin1("\x80"));  // malformed: not a character U+0080
    EXPECT_EQ(u::ToLatin1("\xC3\xBF"), std::string("\xFF"));
}

TEST(Utf8, AppendEncodesAndReplacesWhatIsNoCharacter)
{
    std::string s;
    u::Append(s, 0x7F);
    u::Append(s, 0x20AC);
    // A surrogate and a value past 0x10FFFF, each written as U+FFFD, the bytes EF BF BD.
    u::Append(s, 0xD800);
    u::Append(s, 0x110000);
    EXPECT_EQ(s, "\x7F\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD");
}
