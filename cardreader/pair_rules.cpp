#include "cardreader/pair_rules.h"

#include "cardreader/track_rules.h"

namespace duvid::cardreader {

namespace {

bool CarriageReturn(const Settings& s, int track)
{
    return track == 1 ? s.cr1 : track == 2 ? s.cr2 : s.cr3;
}

const std::string& StartSentinel(const Settings& s, int track)
{
    return track == 1 ? s.startSentinel1 : track == 2 ? s.startSentinel2 : s.startSentinel3;
}

const std::string& EndSentinel(const Settings& s, int track)
{
    return track == 1 ? s.endSentinel1 : track == 2 ? s.endSentinel2 : s.endSentinel3;
}

// "the track pair 1/2 reads tracks 1 and 2, not track 3"
std::string PairDoesNotRead(int trackPair, int track)
{
    std::string read;
    for (int t = 1; t <= 3; ++t)
        if (PairReadsTrack(trackPair, t))
            read += read.empty() ? std::to_string(t) : " and " + std::to_string(t);
    return "the track pair " + TrackPairName(trackPair) + " reads tracks " + read + ", not track " +
           std::to_string(track);
}

} // namespace

PairRuleSource OptionPairRules(const settings::OptionValues& values)
{
    auto given = [&values](const std::string& option) {
        const auto it = values.find(option);
        return it != values.end() && it->second.has_value();
    };
    PairRuleSource s;
    s.pairGiven = given("--track-pair");
    s.tracksGiven = given("--tracks");
    s.carriageReturnPlace = given("--cr-tracks") ? "--cr-tracks" : given("--cr") ? "--cr" : "";
    s.place = [given](TrackValue value, int track) -> std::string {
        const std::string option = value == TrackValue::CarriageReturn ? std::string("--cr-tracks")
                                   : value == TrackValue::StartSentinel ? "--start" + std::to_string(track)
                                                                        : "--end" + std::to_string(track);
        return given(option) ? option : std::string();
    };
    return s;
}

PairRuleSource ProfilePairRules(const settings::Changes<Settings>& changes, const std::string& where)
{
    auto given = [&changes](const std::string& key) {
        for (const settings::Change<Settings>& c : changes)
            if (c.key == key)
                return true;
        return false;
    };
    PairRuleSource s;
    s.pairGiven = given("trackPair");
    s.tracksGiven = given("tracks");
    const bool crs = given("carriageReturn.tracks");
    const bool starts = given("startSentinel.chars");
    const bool ends = given("endSentinel.chars");
    s.place = [=](TrackValue value, int track) -> std::string {
        // Appended piece by piece: GCC 12 at -O3 misreads a literal joined to
        // a temporary string as an overlapping copy (-Wrestrict).
        std::string index = "[";
        index += std::to_string(track - 1);
        index += ']';
        switch (value) {
        case TrackValue::CarriageReturn:
            return crs ? where + ".carriageReturn.tracks" + index : std::string();
        case TrackValue::StartSentinel:
            return starts ? where + ".startSentinel.chars" + index : std::string();
        case TrackValue::EndSentinel:
            return ends ? where + ".endSentinel.chars" + index : std::string();
        }
        return {};
    };
    s.onlyWhatChanges = true;
    if (crs || given("carriageReturn.on"))
        s.carriageReturnPlace = where + ".carriageReturn";
    return s;
}

Outcome ApplyTrackPairRules(const Settings& held, const PairRuleSource& source,
                            Settings& wanted)
{
    if (source.pairGiven && !source.tracksGiven)
        ChooseTrackPair(wanted, wanted.trackPair);

    for (int t = 1; t <= 3; ++t) {
        if (PairReadsTrack(wanted.trackPair, t))
            continue;
        auto refuse = [&](const std::string& at, const std::string& what) {
            return Outcome::Fail(ExitStatus::BadInput, at + ": " + PairDoesNotRead(wanted.trackPair, t) + "; " + what);
        };
        // Off is never refused: the reader's byte has no place for this
        // track's carriage return, and a profile of the other pair says
        // off there.
        if (const std::string at = source.place(TrackValue::CarriageReturn, t); !at.empty())
            if (CarriageReturn(wanted, t) && !(source.onlyWhatChanges && CarriageReturn(held, t)))
                return refuse(at, "no carriage return can be sent after it");
        const struct {
            TrackValue value;
            const std::string& (*of)(const Settings&, int);
            const char* name;
        } sentinels[] = {{TrackValue::StartSentinel, StartSentinel, "start sentinel"},
                         {TrackValue::EndSentinel, EndSentinel, "end sentinel"}};
        for (const auto& s : sentinels) {
            const std::string at = source.place(s.value, t);
            if (at.empty())
                continue;
            if (!source.onlyWhatChanges)
                return refuse(at, std::string("a ") + s.name + " for it would never be used");
            if (s.of(wanted, t) != s.of(held, t))
                return refuse(at, std::string("its ") + s.name + " stays what the reader holds, \"" + s.of(held, t) +
                                      "\"");
        }
    }
    if (wanted.useCR && !source.carriageReturnPlace.empty()) {
        bool anyTrack = false;
        for (int t = 1; t <= 3; ++t)
            anyTrack = anyTrack || (PairReadsTrack(wanted.trackPair, t) && CarriageReturn(wanted, t));
        if (!anyTrack) {
            std::string read;
            for (int t = 1; t <= 3; ++t)
                if (PairReadsTrack(wanted.trackPair, t))
                    read += read.empty() ? std::to_string(t) : " or " + std::to_string(t);
            return Outcome::Fail(ExitStatus::BadInput,
                                 source.carriageReturnPlace + ": the carriage return is on for no track (of " + read +
                                     ", which the track pair " + TrackPairName(wanted.trackPair) +
                                     " reads); the reader would hold it off");
        }
    }
    return {};
}

} // namespace duvid::cardreader
