#pragma once
// The fixture of the end-to-end tests of DuvidSetup's pages: the program
// (wx, or the Windows one under Wine) on a private X server against
// duvid-sim, one page under test. It finds that page's controls in the UI
// trace, clicks them with real input, waits for their texts and for their
// handlers, chooses tabs, answers boxes and names the screenshots.
//
// Header only: it needs the paths that each test program is built with,
// DUVID_SIM_PROGRAM and DUVID_SCREENSHOT_DIR, and duvid_test_support for
// the simulator.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui_tools.h"
#include "sim_process.h"

#if !defined(DUVID_SIM_PROGRAM) || !defined(DUVID_SCREENSHOT_DIR)
#error "e2e_fixture.h needs DUVID_SIM_PROGRAM and DUVID_SCREENSHOT_DIR"
#endif

namespace duvid::guitest {

class PageEndToEnd : public GuiProgramTest {
protected:
    // page: the page's window as the trace names it ("106"); pictures: the
    // first part of the screenshots' names ("dallas").
    PageEndToEnd(std::string page, std::string pictures) : m_page(std::move(page)), m_pictures(std::move(pictures))
    {
    }

    const std::string& Page() const { return m_page; }

    // The build folder's <pictures>_<test>_<what>.png.
    std::string Picture(const std::string& what) const
    {
        return std::string(DUVID_SCREENSHOT_DIR) + "/" + m_pictures + "_" + TestName() + "_" + what + ".png";
    }
    std::string FailurePicture() const override { return Picture("failure"); }

    // The box is traced before it is drawn: a moment for the picture.
    void PictureOfBox(const std::string& what)
    {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(Screenshot(Display(), Picture(what)));
    }

    // Starts duvid-sim with args (its byte trace into byteTrace) and reads
    // the two lines it starts with: its pseudo-terminal and its link.
    void StartSim(const std::vector<std::string>& args, const std::string& byteTrace = "/dev/null")
    {
        ASSERT_TRUE(sim.Start(args, byteTrace));
        ASSERT_EQ(sim.ReadLine().rfind("/dev/", 0), 0u) << "duvid-sim did not start";
        ASSERT_EQ(sim.ReadLine().rfind("link ", 0), 0u);
    }

    void WaitForSheet(std::chrono::milliseconds within = 30s)
    {
        ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, within)) << "the sheet did not show";
    }

    // Chooses the sheet's tab at index with a real click and waits for its
    // page to be ready. caption, unless empty, is the tab's caption; *from
    // receives the trace's size before the click.
    void ChooseTab(int index, const std::string& caption, const std::string& page,
                   std::chrono::milliseconds within = 30s, size_t* from = nullptr)
    {
        auto tab = trace->WaitFor("tab", {{"window", "sheet"}, {"index", std::to_string(index)}}, 5s);
        ASSERT_TRUE(tab) << "no tab " << index;
        if (!caption.empty()) {
            ASSERT_EQ(tab->Get("caption"), caption);
        }
        const size_t before = trace->Size();
        if (from)
            *from = before;
        ASSERT_TRUE(Click(Display(), tab->CentreX(), tab->CentreY()));
        ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", page}}, within, before))
            << "the page of tab " << index << " did not show";
    }

    // A page's control as last traced (the page under test's unless told);
    // empty when never traced.
    TraceEvent Control(int id) { return Control(id, m_page); }
    TraceEvent Control(int id, const std::string& page)
    {
        TraceEvent found;
        for (const TraceEvent& e : trace->Events())
            if ((e.name == "control" || e.name == "control-changed") && e.Get("window") == page &&
                e.Int("id") == id)
                found = e;
        return found;
    }

    // Waits until the page's control shows text, as traced from index from on.
    bool WaitForText(int id, const std::string& text, size_t from = 0, std::chrono::milliseconds within = 10s)
    {
        return trace
            ->WaitFor(
                [&](const TraceEvent& e) {
                    return (e.name == "control" || e.name == "control-changed") && e.Get("window") == m_page &&
                           e.Int("id") == id && e.Get("text") == text;
                },
                within, from)
            .has_value();
    }

    // A real click on the centre of the page's control.
    bool ClickAt(int id)
    {
        const TraceEvent c = Control(id);
        return !c.name.empty() && Click(Display(), c.CentreX(), c.CentreY());
    }

    // The handler of a click on the page's control id, from trace index
    // from on, has returned.
    std::optional<TraceEvent> Handled(int id, size_t from, std::chrono::milliseconds within = 15s)
    {
        return trace->WaitFor(
            [&](const TraceEvent& e) { return e.name == "handled" && e.Get("window") == m_page && e.Int("id") == id; },
            within, from);
    }

    // A click, and the wait until its handler has returned.
    bool ClickControl(int id)
    {
        const size_t from = trace->Size();
        return ClickAt(id) && Handled(id, from, 10s).has_value();
    }

    // A real click on the sheet's button ("ok", "cancel") as traced so far.
    bool ClickSheetButton(const std::string& name)
    {
        auto button = trace->WaitFor("button", {{"window", "sheet"}, {"name", name}}, 0ms);
        return button && Click(Display(), button->CentreX(), button->CentreY());
    }

    // Waits for a box with this text, traced from index from on, and
    // answers it with keys.
    bool AnswerBox(const std::string& text, const std::string& keys, size_t from = 0)
    {
        return trace->WaitFor("box-shown", {{"text", text}}, 30s, from) && KeyInBox(kBoxCaption, keys);
    }

    static constexpr const char* kBoxCaption = "DuvidSetup";

    // Ended after the program, which TearDown ends.
    testsupport::SimProcess sim{DUVID_SIM_PROGRAM};

private:
    std::string m_page;
    std::string m_pictures;
};

} // namespace duvid::guitest
