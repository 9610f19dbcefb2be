// The card reader behind the simulated controller, byte for byte from the
// device's side: its replies, and the setting commands it refuses.
#include "sim/cardreader.h"

#include <gtest/gtest.h>

#include "sim/controller.h"
#include "tests/support/frames.h"

namespace {

using duvid::sim::Bytes;
using duvid::sim::CardReaderFunction;
using duvid::sim::CardReaderState;
using duvid::sim::Controller;

using duvid::testsupport::frames::CommandFrame;

TEST(SimCardReader, RepliesByteForByte)
{
    Controller c;
    // State() gives a reference to the reader inside the controller, so setting tracks here
    // changes what the next query reports.
    CardReaderState& s = c.Function<CardReaderFunction>().State();
    s.tracks = 0x03;
    EXPECT_EQ(c.Receive(CommandFrame(0x0F, 0xFF)), (Bytes{0x06, 0x10, 0x02, 0x53, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00,
                                                 0x03, 0x25, 0x3B, 0x3B, 0x3F, 0x3F, 0x3F, 0x60, 0x10, 0x03}));
    EXPECT_EQ(c.Receive(CommandFrame(0x11, 0xFF)), (Bytes{0x06, 0x10, 0x02, 0x45, 0x45, 0x45, 0x10, 0x03}));
    // Code bytes that look like a frame are the code's; an empty code is
    // an empty payload.
    EXPECT_EQ(c.Receive(CommandFrame(0x0E, 0x03, {0x10, 0x05, 0x02})), Bytes{0x06});
    // The byte before the closing 0x10 0x03 is the low byte of the sum of the payload after its
    // first byte: 0x10 + 0x05 + 0x02 is 0x17. A 0x10 within the code is sent once, not doubled.
    EXPECT_EQ(c.Receive(CommandFrame(0x11, 0xFF)), (Bytes{0x06, 0x10, 0x02, 0x45, 0x10, 0x05, 0x02, 0x17, 0x10, 0x03}));
    EXPECT_EQ(c.Receive(CommandFrame(0x0E, 0x00)), Bytes{0x06});
    // With no code bytes the sum is 0x00, and that byte is still sent.
    EXPECT_EQ(c.Receive(CommandFrame(0x11, 0xFF)), (Bytes{0x06, 0x10, 0x02, 0x45, 0x00, 0x10, 0x03}));
}

TEST(SimCardReader, ArgumentsWithoutAMeaningAreNeitherTakenNorAnswered)
{
    const struct {
        const char* name;
        Bytes host;
    } cases[] = {
        {"switch 0x00", CommandFrame(0x01, 0x00)},
        {"track pair 0x00", CommandFrame(0x07, 0x00)},
        {"tracks 0x00", CommandFrame(0x02, 0x00)},
        {"tracks 0x08", CommandFrame(0x02, 0x08)},
        {"carriage returns 0x08", CommandFrame(0x03, 0x08)},
        {"start sentinel 0x1F", CommandFrame(0x0B, 0x1F)},
        {"end sentinel 0x7F", CommandFrame(0x0A, 0x7F)},
        {"error code of 10", CommandFrame(0x0E, 0x0A)},
        {"no command 0x06", CommandFrame(0x06, 0x01)},
        {"settings query without 0xFF", CommandFrame(0x0F, 0x00)},
        {"error code query without 0xFF", CommandFrame(0x11, 0x01)},
    };
    for (const auto& c : cases) {
        // A new controller for each case keeps one wrongly accepted setting from affecting the
        // next, and lets the state be compared with a default one.
        Controller controller;
        // Refusal is silence: not even the 0x06 that accepted commands get comes back.
        EXPECT_EQ(controller.Receive(c.host), Bytes{}) << c.name;
        EXPECT_EQ(controller.Function<CardReaderFunction>().State(), CardReaderState{}) << c.name;
    }
}

} // namespace
