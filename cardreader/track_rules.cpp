/*
 * Works out from the settings alone which tracks a pair covers and which sentinels go out; nothing
 * here talks to the reader. PairReadsTrack holds the mapping from pair to tracks, and
 * ChooseTrackPair goes through it. The two sentinel questions look at the tracks passed on, not at
 * the pair.
 */
#include "cardreader/track_rules.h"

namespace duvid::cardreader {

std::string TrackPairName(int trackPair)
{
    // Any value but 0 counts as 2/3, here and in PairReadsTrack alike.
    return trackPair != 0 ? "2/3" : "1/2";
}

std::optional<int> TrackPairFromName(const std::string& name)
{
    if (name == "1/2")
        return 0;
    if (name == "2/3")
        return 1;
    return std::nullopt;
}

bool PairReadsTrack(int trackPair, int track)
{
    const bool pair23 = trackPair != 0;
    switch (track) {
    case 1:
        return !pair23;
    case 2:
        return true;
    case 3:
        return pair23;
    default:
        return false;
    }
}

void ChooseTrackPair(Settings& s, int trackPair)
{
    s.trackPair = trackPair;
    bool* tracks[] = {&s.track1, &s.track2, &s.track3};
    for (int t = 1; t <= 3; ++t)
        if (PairReadsTrack(trackPair, t))
            *tracks[t - 1] = true;
}

namespace {

// Only a sentinel that is one printable character can be sent (the first
// of a longer text is what goes).
bool Sendable(const std::string& sentinel)
{
    return !sentinel.empty() && IsSentinelByte(static_cast<uint8_t>(sentinel[0]));
}

bool TrackPassedOn(const Settings& s, int track)
{
    return track == 1 ? s.track1 : track == 2 ? s.track2 : track == 3 ? s.track3 : false;
}

} // namespace

bool StartSentinelSent(const Settings& s, int track)
{
    const std::string* starts[] = {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3};
    // TrackPassedOn is false outside 1..3, so it must stand before the array access: track 0 would
    // index starts[-1].
    return s.useStartSentinel && TrackPassedOn(s, track) && Sendable(*starts[track - 1]);
}

bool EndSentinelSent(const Settings& s, int track)
{
    const std::string* ends[] = {&s.endSentinel1, &s.endSentinel2, &s.endSentinel3};
    return s.useEndSentinel && TrackPassedOn(s, track) && Sendable(*ends[track - 1]);
}

} // namespace duvid::cardreader
