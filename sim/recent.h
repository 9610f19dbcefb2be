#pragma once
// What the simulator keeps of what it was sent, for its show commands and
// the tests: the most recent records only, so that a simulator that runs
// for days under a fleet's writes does not grow without bound.
#include <cstddef>
#include <utility>
#include <vector>

namespace duvid::sim {

inline constexpr size_t kKeptRecords = 4096;

// Adds item; past kKeptRecords the older half goes (once in a while, so
// that keeping stays cheap).
template <typename T>
void KeepRecent(std::vector<T>& records, T item)
{
    records.push_back(std::move(item));
    if (records.size() > kKeptRecords)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - kKeptRecords / 2));
}

} // namespace duvid::sim
