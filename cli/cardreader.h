#pragma once
// duvid msr: the card reader's settings on the link its page would use.
#include <optional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cli/cardreader_link.h"
#include "cli/context.h"
#include "cardreader/settings.h"
#include "cli/report.h"
#include "cli/settings_model.h"
#include "cli/verified_write.h"

namespace duvid::cli {

// What `msr set` was given: the settings' options as typed (by option
// name, see the card reader's table in cardreader/settings.h) and the flag
// that allows writing no track at all.
struct CardReaderOptions {
    settings::OptionValues values;
    bool noTracks = false;  // writing no track at all is meant
};

// The settings that `msr set` or a profile changes.
using CardReaderChanges = settings::Changes<cardreader::Settings>;

Outcome CardReaderChangesFromOptions(const CardReaderOptions& options, CardReaderChanges& changes);
Outcome CardReaderChangesFromJson(const Json& settings, const std::string& where, CardReaderChanges& changes);
void ApplyCardReaderChanges(const CardReaderChanges& changes, cardreader::Settings& s);
Json CardReaderSettingsJson(const cardreader::Settings& s);
Json CardReaderReadingJson(const CardReaderReading& r);
std::string CardReaderReadingText(const CardReaderReading& r);
std::vector<SettingChange> DiffCardReader(const cardreader::Settings& now, const cardreader::Settings& then);

using CardReaderWriteReport = WriteReport<cardreader::Settings>;

// Writes wanted with the page's SET over the link that reading chose (only
// the commands the reader does not hold already, unless the choice forces
// them all; nothing at all when it holds everything), then reads the
// reader back (unless the choice says not to) and tells what it
// holds. asked: the settings asked for, with their values in askedValues;
// one the read-back does not show is exit 8.
CardReaderWriteReport WriteCardReaderChecked(Context& ctx, CardReaderAccess& reader, const CardReaderReading& before,
                               const cardreader::Settings& wanted, bool noTracksMeant,
                               const std::vector<std::string>& asked,
                               const cardreader::Settings& askedValues, const WriteChoice& choice);
// msr defaults: SET DEFAULT writes the whole sequence, whatever the reader
// holds.
inline WriteChoice WholeSequence(WriteChoice choice)
{
    choice.force = true;
    return choice;
}
// The reading's report with the write's over it: the settings held after it.
Json CardReaderWriteJson(const CardReaderReading& before, const CardReaderWriteReport& written);

Outcome CardReaderShow(Context& ctx, Json& body, std::string& text);
Outcome CardReaderSet(Context& ctx, const CardReaderOptions& options, const WriteChoice& choice, Json& body, std::string& text);
Outcome CardReaderDefaults(Context& ctx, const WriteChoice& choice, Json& body, std::string& text);

} // namespace duvid::cli
