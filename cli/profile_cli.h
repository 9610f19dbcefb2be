#pragma once
// duvid profile: the devices' settings as a JSON file, saved from the
// devices and applied to them.
//
//   {"duvid-profile": 1,
//    "dallas": { the settings object of `dallas show --json` },
//    "msr":    { the settings object of `msr show --json` },
//    "drawer": {"supplyVoltage": 12 or 24}}
//
// Any section may be left out, and so may any setting in a section: what a
// profile does not name keeps what the device holds.
#include <cstddef>
#include <istream>
#include <optional>
#include <string>

#include "cli/context.h"
#include "cli/device.h"
#include "cli/report.h"

namespace duvid::cli {

inline constexpr int kProfileFormat = 1;
// A profile is a few hundred bytes; anything near this is not one.
inline constexpr size_t kMaxProfileBytes = 1024 * 1024;

// The text of a profile. "-" reads standard input (in); any other name must
// be a regular file: a FIFO, a device or a directory is refused without
// being read (opened so that it cannot block), and so is anything longer
// than kMaxProfileBytes. Failures are BadInput and name the file.
Outcome ReadProfileText(const std::string& file, std::istream& in, std::string& text);
// Writes the profile's text as the whole of file (a file that was there
// holds its old text or all of the new, whatever happens); a failure is
// Failure and gives the system's reason ("No space left on device").
Outcome WriteProfileFile(const std::string& file, const std::string& text);
// Checks a profile's text and takes its sections; every fault (no JSON, a
// number out of range, a key twice in one object, a wrong type, an unknown
// key or value) is BadInput with a message that starts with where.
// Each section is taken by the device of its key.
Outcome ParseProfile(const std::string& where, const std::string& text, Devices& devices);

// sections: the devices' keys, with commas between ("dallas,msr",
// "drawer"). Every device named must answer, or no file is written.
Outcome ProfileSave(Context& ctx, const std::string& file, const std::string& sections, Json& body,
                    std::string& text);
// noTracks: writing no card track at all is meant (the page asks first).
Outcome ProfileApply(Context& ctx, const std::string& file, bool dryRun, bool noTracks, const WriteChoice& choice,
                     Json& body,
                     std::string& text);

} // namespace duvid::cli
