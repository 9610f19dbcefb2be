// The track pair's rules: the tracks each pair reads, what choosing a pair
// does to the tracks passed on, and the pair's names.
#include "cardreader/track_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace duvid::cardreader;

TEST(TrackRules, EachPairReadsTrackTwoAndItsOwnOther)
{
    // `reads` is indexed by track minus one: for pair 1, track 1 looks up reads[0], which is
    // false. The carriage return rule must agree with the same table.
    struct Case {
        int pair;
        bool reads[3];
    };
    const Case cases[] = {{0, {true, true, false}}, {1, {false, true, true}}};
    for (const Case& c : cases)
        for (int t = 1; t <= 3; ++t) {
            EXPECT_EQ(PairReadsTrack(c.pair, t), c.reads[t - 1]) << c.pair << " " << t;
            EXPECT_EQ(CarriageReturnApplies(c.pair, t), c.reads[t - 1]) << c.pair << " " << t;
        }
}

TEST(TrackRules, ChoosingAPairPassesItsTracksOnAndKeepsTheThird)
{
    // Both values are tried because a rule that forced the third track on or off would still pass
    // with one of them.
    for (const bool third : {false, true}) {
        Settings s;
        s.track3 = third;
        ChooseTrackPair(s, 0);
        EXPECT_EQ(s.trackPair, 0);
        EXPECT_TRUE(s.track1 && s.track2);
        EXPECT_EQ(s.track3, third);

        Settings t;
        // Set explicitly so that the 1 expected below can only come from the choice.
        t.trackPair = 0;
        t.track1 = third;
        ChooseTrackPair(t, 1);
        EXPECT_EQ(t.trackPair, 1);
        EXPECT_TRUE(t.track2 && t.track3);
        EXPECT_EQ(t.track1, third);
    }
}

TEST(TrackRules, OnlyTheTwoNamesArePairs)
{
    EXPECT_EQ(TrackPairName(0), "1/2");
    EXPECT_EQ(TrackPairName(1), "2/3");
    EXPECT_EQ(TrackPairFromName("1/2"), 0);
    EXPECT_EQ(TrackPairFromName("2/3"), 1);
    // Near misses: the match is exact, so a trailing space, a missing slash or swapped digits give
    // no pair.
    for (const char* other : {"", "1/3", "2/3 ", "12", "3/2"})
        EXPECT_FALSE(TrackPairFromName(other).has_value()) << other;
}

TEST(TrackRules, ASentinelIsSentOnlyWhenOnForATrackPassedOnAndPrintable)
{
    Settings s;
    s.useStartSentinel = s.useEndSentinel = true;
    s.track1 = s.track2 = true;
    s.startSentinel1 = "%";
    // 0x7F is the first value past the printable range, which ends at 0x7E.
    s.startSentinel2 = "\x7F";
    // Printable on purpose, so that only the track being off can stop it.
    s.startSentinel3 = ";";
    s.endSentinel1 = "";
    s.endSentinel2 = "?";
    s.endSentinel3 = "?";
    EXPECT_TRUE(StartSentinelSent(s, 1));
    EXPECT_FALSE(StartSentinelSent(s, 2));  // not printable
    EXPECT_FALSE(StartSentinelSent(s, 3));  // track 3 is not passed on
    EXPECT_FALSE(EndSentinelSent(s, 1));    // empty
    EXPECT_TRUE(EndSentinelSent(s, 2));
    // Only the switch changes here, so the same sentinel that was sent a line earlier is now held
    // back by it alone.
    s.useEndSentinel = false;
    EXPECT_FALSE(EndSentinelSent(s, 2));
}

} // namespace
