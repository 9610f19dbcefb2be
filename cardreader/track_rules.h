#pragma once
// The card reader's rules of the track pair: which tracks the head reads
// with each pair, what choosing a pair does to the tracks passed on, which
// carriage returns and sentinels the reader is sent. The page, the write
// sequence and the command line all take them from here.
#include <optional>
#include <string>

#include "cardreader/protocol.h"

namespace duvid::cardreader {

// The pair's name as the page's radio buttons and the command line give
// it: "1/2" (trackPair 0) or "2/3" (trackPair 1).
std::string TrackPairName(int trackPair);
// The pair a name stands for; nothing for any other text.
std::optional<int> TrackPairFromName(const std::string& name);

// Whether the head reads track (1..3) with the pair: track 2 always,
// track 1 with 1/2, track 3 with 2/3.
bool PairReadsTrack(int trackPair, int track);

// Choosing a pair on the page: the pair is set, and its two tracks are
// passed on; the third keeps what it had.
void ChooseTrackPair(Settings& s, int trackPair);

// A carriage return after track (1..3) is sent only for the pair's two
// tracks; the reader's byte has no place for the third.
inline bool CarriageReturnApplies(int trackPair, int track)
{
    return PairReadsTrack(trackPair, track);
}

// A track's start (end) sentinel is sent only when sentinels are on, the
// track is passed on and the sentinel is one printable ASCII character.
bool StartSentinelSent(const Settings& s, int track);
bool EndSentinelSent(const Settings& s, int track);

} // namespace duvid::cardreader
