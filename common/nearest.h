#pragma once
// The known name nearest to a word that was typed, for "did you mean ...?"
// after a command, option or key that is not known.
#include <cstddef>
#include <string>
#include <vector>

namespace duvid {

// The edits (one character put in, left out or changed) from a to b.
size_t EditDistance(const std::string& a, const std::string& b);

// The name nearest to typed when one is near enough to be a slip: one
// that typed starts, or at most two edits on a longer word. Empty when none
// is.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names);

// " (did you mean NAME?)" for Nearest's answer, or nothing.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names);

} // namespace duvid
