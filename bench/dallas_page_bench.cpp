// What the Dallas page costs beyond the pauses its exchanges must make: the
// reading sequence at page creation and SET, in real time, over a
// pseudo-terminal served by the simulated controller on a thread of its
// own. The pauses (100 ms and 500 ms sleeps) are fixed by the protocol; all
// else (opening and closing the port, the reader thread, writes, parsing,
// the window layer) should add no more than a few percent.
//
// Reported per run: wall_ms (the sequence end to end), pause_ms (the sum of
// the pauses it asked for) and overhead_pct = (wall - pauses) / pauses.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "common/pause.h"
#include "dallas/page.h"
#include "resources/resource.h"
#include "sim/pty_service.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

namespace {

using Clock = std::chrono::steady_clock;

// The controller on a pseudo-terminal, with COM5 pointed at it.
class ServedReader {
public:
    explicit ServedReader(const std::string& version) : m_service(version)
    {
        std::string error;
        if (!m_service.Open(error)) {
            m_error = "pseudo-terminal: " + error;
            return;
        }
        setenv("DUVID_COM5", m_service.DevicePath().c_str(), 1);
        m_thread = std::thread([this] { m_service.Run(-1, {}); });
    }
    ~ServedReader()
    {
        if (m_thread.joinable()) {
            m_service.Stop();
            m_thread.join();
        }
    }
    const std::string& Error() const { return m_error; }
    duvid::sim::PtyService& Service() { return m_service; }

private:
    duvid::sim::PtyService m_service;
    std::thread m_thread;
    std::string m_error;
};

// Real sleeps, summed.
class CountedPauses {
public:
    CountedPauses()
        : m_scope([this](uint32_t ms) {
              m_totalMs += ms;
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          })
    {
    }
    uint64_t TakeMs()
    {
        const uint64_t ms = m_totalMs;
        m_totalMs = 0;
        return ms;
    }

private:
    uint64_t m_totalMs = 0;
    duvid::ScopedPauseFunction m_scope;
};

struct Totals {
    double wallMs = 0;
    double pauseMs = 0;
    void Add(Clock::duration wall, uint64_t pauses)
    {
        wallMs += std::chrono::duration<double, std::milli>(wall).count();
        pauseMs += static_cast<double>(pauses);
    }
    void Report(benchmark::State& state) const
    {
        const double n = static_cast<double>(state.iterations());
        state.counters["wall_ms"] = wallMs / n;
        state.counters["pause_ms"] = pauseMs / n;
        state.counters["overhead_pct"] = pauseMs > 0 ? 100.0 * (wallMs - pauseMs) / pauseMs : 0.0;
    }
};

void Prepare()
{
    duvid::res::RegisterProgramResources();
    duvid::ui::SetProgramName("DuvidSetup");
}

// Arg 0: the reader's defaults (version and settings queries only);
// arg 1: three user-defined codes (three code queries more).
void BM_ReadingSequence(benchmark::State& state)
{
    Prepare();
    ServedReader reader("STD 2.02");
    if (!reader.Error().empty()) {
        state.SkipWithError(reader.Error().c_str());
        return;
    }
    if (state.range(0) == 1)
        reader.Service().Call([](duvid::sim::Controller& c) {
            auto& s = c.Function<duvid::sim::DallasFunction>().State();
            s.prefixDefault = s.suffixDefault = s.removalDefault = false;
            s.prefix = {0x10, 0x02, 'A'};
            s.suffix = {0x0D, 0x0A};
            s.removal = {'R', 'M'};
        });
    duvid::ui::headless::HeadlessBackend ui;
    duvid::ui::ScopedBackend installed(&ui);
    CountedPauses pauses;
    Totals totals;

    for (auto _ : state) {
        CDallasDlg page;
        const auto start = Clock::now();
        ui.Create(page);
        const auto wall = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        totals.Add(wall, pauses.TakeMs());
        if (!ui.Boxes().empty() || page.m_port.m_bConnected) {
            state.SkipWithError("the reading sequence did not pass cleanly");
            break;
        }
        ui.Destroy(page);
    }
    totals.Report(state);
}
BENCHMARK(BM_ReadingSequence)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// SET with every command acknowledged: seven on firmware 2.02.
void BM_Set(benchmark::State& state)
{
    Prepare();
    ServedReader reader("STD 2.02");
    if (!reader.Error().empty()) {
        state.SkipWithError(reader.Error().c_str());
        return;
    }
    duvid::ui::headless::HeadlessBackend ui;
    duvid::ui::ScopedBackend installed(&ui);
    CountedPauses pauses;
    CDallasDlg page;
    ui.Create(page);
    pauses.TakeMs();
    Totals totals;

    for (auto _ : state) {
        const size_t boxes = ui.Boxes().size();
        const auto start = Clock::now();
        ui.Click(page, duvid::res::IDC_DALLAS_SET);
        const auto wall = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        totals.Add(wall, pauses.TakeMs());
        if (ui.Boxes().size() != boxes + 1 || ui.Boxes().back().text != "Setup complete!") {
            state.SkipWithError("SET did not complete");
            break;
        }
    }
    totals.Report(state);
}
BENCHMARK(BM_Set)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
