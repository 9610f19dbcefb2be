#pragma once
// duvid msr: the card reader's settings on the link its page would use.
#include <optional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cli/cardreader_link.h"
#include "cli/context.h"
#include "cli/dallas.h"
#include "cli/report.h"
#include "cli/settings_model.h"

namespace duvid::cli {

// What `msr set` was given: the settings' options as typed (by option
// name, see the card reader's table in cli/settings_tables.h) and the flag
// that allows writing no track at all.
struct MsrOptions {
    settings::OptionValues values;
    bool noTracks = false;  // writing no track at all is meant
};
void AddMsrOptions(CLI::App& set, MsrOptions& options);
// --allow-no-tracks, under its old name --no-tracks too (left out of the
// help).
void AddAllowNoTracks(CLI::App& command, bool& allowed, const std::string& help);

// The settings that `msr set` or a profile changes.
using MsrChanges = settings::Changes<cardreader::CardReaderSettings>;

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
