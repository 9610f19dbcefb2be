#include "common/nearest.h"

#include <algorithm>

namespace duvid {

size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Nearest(const std::string& typed, const std::vector<std::string>& names)
{
    // Typed text from outside is not compared at any length: a name of
    // ours is short.
    if (typed.empty() || typed.size() > 64)
        return {};
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
        const size_t d = name.rfind(typed, 0) == 0 ? 0 : EditDistance(typed, name);
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    if (best.empty() || bestDistance > 2 || bestDistance * 2 >= std::max(typed.size(), best.size()))
        return {};
    return best;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string near = Nearest(typed, names);
    return near.empty() ? std::string() : " (did you mean " + near + "?)";
}

} // namespace duvid
