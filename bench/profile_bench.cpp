// How long a profile takes to check, by its size: the largest a profile
// may be (1 MiB) must be checked in a blink, whatever its shape (many keys
// in one object, deep nesting).
#include <benchmark/benchmark.h>

#include <string>

#include "cli/profile_cli.h"

namespace {

// A profile whose dallas section holds n made-up keys: refused for the
// first unknown key only after the duplicate check has seen them all.
std::string ManyKeys(size_t n)
{
    std::string text = "{\"duvid-profile\": 1, \"dallas\": {";
    for (size_t i = 0; i < n; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}}";
}

void ProfileOfManyKeys(benchmark::State& state)
{
    const std::string text = ManyKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        duvid::cli::Devices devices = duvid::cli::AllDevices({});
        benchmark::DoNotOptimize(duvid::cli::ParseProfile("profile.json", text, devices));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ProfileOfManyKeys)->Arg(1000)->Arg(10000)->Arg(130000)->Unit(benchmark::kMillisecond);

} // namespace
