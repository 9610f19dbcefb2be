#pragma once
// The card reader page's rules of the track pair (cardreader/track_rules.h)
// over what `msr set` or a profile asks for, applied to the settings to be
// written before anything is written: choosing a pair passes its two tracks
// on, as the page's radio buttons do, unless the tracks are given as well;
// and a carriage return or a sentinel for a track that the pair does not
// read is refused, since the reader could do nothing with it. So is a
// carriage return switched on for none of the pair's tracks: the reader
// holds that as off.
#include <functional>
#include <string>

#include "cardreader/protocol.h"
#include "settings/table.h"

namespace duvid::cardreader {

// A value that belongs to one track.
enum class TrackValue { CarriageReturn, StartSentinel, EndSentinel };

// What was given, and where each value came from.
struct PairRuleSource {
    bool pairGiven = false;
    bool tracksGiven = false;
    // Where a track's (1..3) value was given ("--start3",
    // "msr.startSentinel.chars[2]"); empty when it was not.
    std::function<std::string(TrackValue, int track)> place;
    // A profile carries every track's values, those the pair does not read
    // included (`profile save` writes what the reader holds): such a value
    // is refused only when it asks for something the reader does not hold
    // already. An option names its track, and is refused whatever it says.
    bool onlyWhatChanges = false;
    // Where the carriage return's on or its tracks were given ("--cr",
    // "msr.carriageReturn"); empty when neither was.
    std::string carriageReturnPlace;
};

// What `msr set`'s options give (by option name, as typed).
PairRuleSource OptionPairRules(const settings::OptionValues& values);
// What a profile's card reader section gives; where: the section's place
// in the profile ("msr").
PairRuleSource ProfilePairRules(const settings::Changes<Settings>& changes,
                                const std::string& where);

// wanted: the reader's settings (held) with the changes applied. Chooses
// the pair's tracks where the rule says so; a value refused is BadInput,
// naming its place and the pair.
Outcome ApplyTrackPairRules(const Settings& held, const PairRuleSource& source,
                            Settings& wanted);

} // namespace duvid::cardreader
