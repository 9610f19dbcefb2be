#pragma once
// What the page tests of the serial devices share: a page on the headless
// window backend against the simulated terminal on an in-process line, both
// on one virtual clock (the page's protocol pauses and its window timers
// move the same time, and a message box is stamped with the virtual time at
// which it came up).
//
// Every write the page makes goes through `script` first (a test answers it
// in its own way), then through the fixture's DefaultAnswer; the progress
// bar is read at each write, so SET's positions can be followed step by
// step. Openings of the port can be made to fail (FailOpens).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/pause.h"
#include "common/scoped_install.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "sim/virtual_terminal.h"
#include "tests/support/failing_opens.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

namespace duvid::testsupport {

template <class Page>
class PageHarness : public testing::Test {
protected:
    using Bytes = duvid::sim::Bytes;
    using Window = duvid::ui::headless::Window;
    using ControlState = duvid::ui::headless::ControlState;

    PageHarness()
    {
        duvid::res::RegisterProgramResources();
        term.SetResponder([this](const Bytes& written) { return Answer(written); });
        ui.UseClock([this] { return term.NowUs() / 1000; },
                    [this](uint64_t t) {
                        const uint64_t now = term.NowUs() / 1000;
                        if (t <= now)
                            return;
                        LoopWaits();
                        duvid::Pause(static_cast<uint32_t>(t - now));
                    });
    }

    ~PageHarness() override
    {
        // The page (its port, its HID handle) goes before the terminal and
        // the backend.
        page.reset();
    }

    // Builds the page and creates its window: the reading sequence runs.
    Window& CreatePage()
    {
        page = std::make_unique<Page>();
        return ui.Create(*page);
    }

    Window& W() { return *ui.Find(*page); }
    const ControlState& C(int id) { return W().Control(id); }
    bool Enabled(int id) { return C(id).enabled; }
    bool Click(int id) { return ui.Click(*page, id); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& b : ui.Boxes())
            out.push_back(b.text);
        return out;
    }

    // Fails the port's openings with these numbers, counted from now, for
    // the reason given.
    void FailOpens(std::set<int> which, duvid::serial::OpenFailure refusal = MissingDevice())
    {
        if (!failingOpens) {
            failingOpens = std::make_unique<FailingOpens>(duvid::serial::CurrentSerialDriver());
            failingOpensInstalled.emplace(failingOpens.get());
        }
        failingOpens->opens = 0;
        failingOpens->failing = std::move(which);
        failingOpens->refusal = std::move(refusal);
    }

    // The window loop is about to wait for its next timer (no pause of the
    // page's own).
    virtual void LoopWaits() {}
    // The answer to a write that `script` left alone.
    virtual Bytes DefaultAnswer(const Bytes& written) { return term.GetController().Receive(written); }

    // Called for each write, on the window thread, with the line held: it
    // must not call the terminal's own functions. Nothing: DefaultAnswer.
    std::function<std::optional<Bytes>(const Bytes&)> script;
    std::vector<int> progressAtWrite;

    ScopedInstall<&duvid::ui::SetProgramName> programName{"DuvidSetup"};
    duvid::sim::VirtualTerminal term;
    duvid::ui::headless::HeadlessBackend ui;
    duvid::ui::ScopedBackend installed{&ui};
    std::unique_ptr<FailingOpens> failingOpens;
    std::optional<ScopedInstall<&duvid::serial::SetSerialDriver>> failingOpensInstalled;
    std::unique_ptr<Page> page;

private:
    Bytes Answer(const Bytes& written)
    {
        if (page && page->HasWindow())
            progressAtWrite.push_back(page->m_progress.GetPos());
        if (script)
            if (auto answer = script(written))
                return *answer;
        return DefaultAnswer(written);
    }
};

} // namespace duvid::testsupport
