#pragma once
// duvid profile: the Dallas reader's and the card reader's settings as a
// JSON file, saved from the devices and applied to them.
//
//   {"duvid-profile": 1,
//    "dallas": { the settings object of `dallas show --json` },
//    "msr":    { the settings object of `msr show --json` }}
//
// Either section may be left out, and so may any setting in a section:
// what a profile does not name keeps what the device holds.
#include <string>

#include "cli/context.h"
#include "cli/report.h"

namespace duvid::cli {

inline constexpr int kProfileFormat = 1;

// sections: "dallas", "msr" or both ("dallas,msr"). Every device named must
// answer, or no file is written.
Outcome ProfileSave(Context& ctx, const std::string& file, const std::string& sections, Json& body,
                    std::string& text);
// noTracks: writing no card track at all is meant (the page asks first).
Outcome ProfileApply(Context& ctx, const std::string& file, bool dryRun, bool noTracks, Json& body,
                     std::string& text);

} // namespace duvid::cli
