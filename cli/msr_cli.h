#pragma once
// duvid msr: the card reader's settings on the link its page would use.
#include <optional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cli/cardreader_link.h"
#include "cli/context.h"
#include "cli/dallas_cli.h"
#include "cli/report.h"

namespace CLI {
class App;
}

namespace duvid::cli {

// What `msr set` was given, as typed.
struct MsrOptions {
    std::optional<std::string> trackPair;  // 1/2 or 2/3
    std::optional<std::string> tracks;     // e.g. 1,2,3 or none
    std::optional<std::string> startSentinel, endSentinel;  // on|off
    std::optional<std::string> start[3], end[3];           // one character each
    std::optional<std::string> cr;         // on|off
    std::optional<std::string> crTracks;   // e.g. 1,2 or none
    std::optional<std::string> errorCode;  // on|off
    std::optional<std::string> errorCodeText;
    bool noTracks = false;  // writing no track at all is meant
};
void AddMsrOptions(CLI::App& set, MsrOptions& options);

// The settings that `msr set` or a profile changes.
struct MsrChanges {
    std::optional<int> trackPair;
    std::optional<bool> tracks[3];
    std::optional<bool> startSentinel, endSentinel;
    std::optional<std::string> start[3], end[3];
    std::optional<bool> cr;
    std::optional<bool> crTracks[3];
    std::optional<bool> errorCode;
    std::optional<std::string> errorCodeText;  // the reader's bytes, one char each

    bool Empty() const;
};

Outcome MsrChangesFromOptions(const MsrOptions& options, MsrChanges& changes);
Outcome MsrChangesFromJson(const Json& settings, const std::string& where, MsrChanges& changes);
void ApplyMsrChanges(const MsrChanges& changes, cardreader::CardReaderSettings& s);
// Writing no track at all switches the reader's card reading off: only
// with the explicit flag (the page asks first).
Outcome CheckTracks(const cardreader::CardReaderSettings& s, bool noTracksMeant, const std::string& flag);

Json MsrSettingsJson(const cardreader::CardReaderSettings& s);
Json MsrReadingJson(const CardReaderReading& r);
std::string MsrReadingText(const CardReaderReading& r);
std::vector<SettingChange> DiffMsr(const cardreader::CardReaderSettings& now, const cardreader::CardReaderSettings& then);

// Writes s with the page's SET over the link that reading chose.
Outcome WriteMsr(Context& ctx, CardReaderAccess& reader, const cardreader::CardReaderSettings& s, bool noTracksMeant,
                 std::vector<std::string>& messages);

Outcome MsrShow(Context& ctx, Json& body, std::string& text);
Outcome MsrSet(Context& ctx, const MsrOptions& options, Json& body, std::string& text);
Outcome MsrDefaults(Context& ctx, Json& body, std::string& text);

} // namespace duvid::cli
