// The display form of text from outside: no control reaches a terminal as
// itself, and nothing else changes.
#include <gtest/gtest.h>

#include <string>

#include "common/display.h"

namespace {

TEST(Display, ControlsAndBadBytesAreWrittenAsEscapesAndNothingElseChanges)
{
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"STD 2.02", "STD 2.02"},
        {"a\x1B[2Jb", "a\\x1B[2Jb"},                   // clears the screen
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},      // sets the window title
        {"ok\nduvid: forged", "ok\\x0Aduvid: forged"},  // a line end from outside
        {"\r\t\x7F", "\\x0D\\x09\\x7F"},
        {"\xC2\x85\xC2\x9B", "\\x85\\x9B"},  // C1 controls, as UTF-8
        {"\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9 \xE2\x82\xAC"},  // é, the euro sign
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                    // a valid U+FFFD
        {"\xFF\x80", "\\xFF\\x80"},                          // no UTF-8 at all
        {std::string("a\0b", 3), "a\\x00b"},
        {"C:\\path\\x41", "C:\\path\\x41"},  // a backslash stays itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duvid::ForDisplay(c.in), c.shown) << c.shown;
        EXPECT_EQ(duvid::IsDisplayable(c.in), c.in == c.shown) << c.shown;
    }
}

} // namespace
