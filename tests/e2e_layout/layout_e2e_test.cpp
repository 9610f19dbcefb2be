// DuvidSetup --all-pages under Xvfb against duvid-sim: on every page, no
// control's content is clipped and no control lies over another, as the
// wx program traces its controls (their rectangles, and the least size
// that shows their content whole) with every text they show in the run.
//
// Clipped: a control's need-w or need-h, where traced, is larger than its
// rectangle.
// Overlap: two controls of one page whose rectangles share a pixel, unless
// one is a group box that holds the other whole (a group box holds its
// controls by design; one that crosses its frame is an overlap). Hidden
// controls count too: they show in other states of the page.
// On the title: a label inside a group box whose text begins above the foot
// of the box's title (its need-h), so that the two touch.
// Apart from its control: a one-line label that stands over a bar or an
// edit a few pixels below it (its caption) with more room below than 1 px.
// Out of the column: two values of a group box's rows (labels with an id)
// one above the other whose left edges differ by a few pixels.
// Off the row: two check boxes or radio buttons of one height side by side
// whose tops differ by a few pixels: a row whose boxes do not share a
// baseline.
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace duvid::guitest {
namespace {

constexpr int kNoId = -1;
constexpr int kDrawerStatus = 1046;

struct PageTab {
    const char* window;
    const char* caption;
    int tab;
};

// The Dallas page shows first; the others are created at their tab.
constexpr PageTab kPages[] = {{"106", "Dallas", 1}, {"102", "MCR/MSR", 0}, {"133", "USB Drawer", 2}};

struct Rect {
    int x, y, w, h;
    bool Intersects(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool Holds(const Rect& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
};

Rect RectOf(const TraceEvent& e)
{
    return {e.Int("x"), e.Int("y"), e.Int("w"), e.Int("h")};
}

// A control as a fault names it: its id, or for one without an id its kind
// and text; with its kind and rectangle.
std::string Name(const TraceEvent& e)
{
    std::ostringstream s;
    if (e.Int("id") == kNoId)
        s << e.Get("kind") << " \"" << e.Get("text") << "\"";
    else
        s << "id " << e.Int("id") << " (" << e.Get("kind") << " \"" << e.Get("text") << "\")";
    const Rect r = RectOf(e);
    s << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    return s.str();
}

// The faults of one page's control lines, in trace order: its snapshot as it
// was shown ("control", one line a control in template order) and what
// changed later ("control-changed", only controls with an id).
std::vector<std::string> LayoutFaults(const std::string& page, const std::vector<TraceEvent>& lines)
{
    std::vector<std::string> faults;
    std::vector<TraceEvent> controls;  // each control as it last stood
    // Each control as the page was shown: the placement checks compare
    // these, all taken at one time (a later line of one control may come
    // after the page itself moved on the screen).
    std::vector<TraceEvent> shown;
    std::map<int, size_t> byId;
    std::map<std::string, bool> reported;
    for (const TraceEvent& e : lines) {
        if (e.Get("window") != page || (e.name != "control" && e.name != "control-changed"))
            continue;
        const int id = e.Int("id");
        if (e.name == "control" && (id == kNoId || !byId.count(id))) {
            if (id != kNoId)
                byId[id] = controls.size();
            controls.push_back(e);
            shown.push_back(e);
        } else if (auto it = byId.find(id); it != byId.end()) {
            controls[it->second] = e;
        }
        const Rect r = RectOf(e);
        const int needW = e.Int("need-w"), needH = e.Int("need-h");
        if (needW > r.w || needH > r.h) {
            std::ostringstream s;
            s << "page " << page << ": " << Name(e) << " is clipped: needs " << needW << "x" << needH;
            if (!reported[s.str()])
                faults.push_back(s.str());
            reported[s.str()] = true;
        }
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Rect a = RectOf(controls[i]), b = RectOf(controls[j]);
            if (!a.Intersects(b))
                continue;
            if ((controls[i].Get("kind") == "groupbox" && a.Holds(b)) ||
                (controls[j].Get("kind") == "groupbox" && b.Holds(a)))
                continue;
            faults.push_back("page " + page + ": " + Name(controls[i]) + " overlaps " + Name(controls[j]));
        }
    for (const TraceEvent& box : shown) {
        if (box.Get("kind") != "groupbox" || box.Get("text").empty())
            continue;
        const Rect frame = RectOf(box);
        const int titleFoot = frame.y + box.Int("need-h");
        for (const TraceEvent& c : shown)
            if (c.Get("kind") == "label" && frame.Holds(RectOf(c)) && RectOf(c).y < titleFoot + 2)
                faults.push_back("page " + page + ": " + Name(c) + " touches the title of " + Name(box) +
                                 " (its foot at " + std::to_string(titleFoot) + ")");
    }
    for (const TraceEvent& caption : shown) {
        if (caption.Get("kind") != "label" || caption.Get("text").find("\\n") != std::string::npos)
            continue;
        const Rect r = RectOf(caption);
        for (const TraceEvent& c : shown) {
            if (c.Get("kind") != "progress" && c.Get("kind") != "edit")
                continue;
            const Rect o = RectOf(c);
            const int gap = o.y - (r.y + r.h);
            if (gap > 1 && gap <= 8 && o.x < r.x + r.w && r.x < o.x + o.w)
                faults.push_back("page " + page + ": " + Name(caption) + " stands " + std::to_string(gap) +
                                 " px apart from its control " + Name(c));
        }
    }
    for (const TraceEvent& box : shown) {
        if (box.Get("kind") != "groupbox")
            continue;
        std::vector<const TraceEvent*> values;
        for (const TraceEvent& c : shown)
            if (c.Get("kind") == "label" && c.Int("id") != kNoId && RectOf(box).Holds(RectOf(c)))
                values.push_back(&c);
        for (size_t i = 0; i < values.size(); ++i)
            for (size_t j = i + 1; j < values.size(); ++j) {
                const Rect a = RectOf(*values[i]), b = RectOf(*values[j]);
                const int off = a.x > b.x ? a.x - b.x : b.x - a.x;
                if (off > 0 && off <= 12 && (a.y >= b.y + b.h || b.y >= a.y + a.h))
                    faults.push_back("page " + page + ": " + Name(*values[i]) + " and " + Name(*values[j]) +
                                     " are out of one column by " + std::to_string(off) + " px");
            }
    }
    auto boxed = [](const TraceEvent& e) { return e.Get("kind") == "checkbox" || e.Get("kind") == "radio"; };
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            if (!boxed(shown[i]) || !boxed(shown[j]))
                continue;
            const Rect a = RectOf(shown[i]), b = RectOf(shown[j]);
            const int off = a.y > b.y ? a.y - b.y : b.y - a.y;
            if (a.h == b.h && off > 0 && off * 2 < a.h && !a.Intersects(b))
                faults.push_back("page " + page + ": " + Name(shown[i]) + " and " + Name(shown[j]) +
                                 " are off one row by " + std::to_string(off) + " px");
        }
    return faults;
}

class LayoutEndToEnd : public PageEndToEnd {
protected:
    LayoutEndToEnd() : PageEndToEnd("106", "layout") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PageEndToEnd::SetUp());
        const std::string stem = ::testing::TempDir() + "duvid_layout_e2e_" + std::to_string(::getpid());
        m_link = stem + "_com5";
        m_socket = stem + "_hid";
        std::remove(m_link.c_str());
        std::remove(m_socket.c_str());
    }

    void CheckEveryPage(bool withDevices);

    std::string m_link;
    std::string m_socket;
};

// Chooses every page in turn, takes its picture, and checks the layout of
// all three in every state the run showed. withDevices: the drawer page
// waits for its first status text.
void LayoutEndToEnd::CheckEveryPage(bool withDevices)
{
    WaitForSheet();
    ASSERT_FALSE(HasFailure());
    for (const PageTab& page : kPages) {
        if (page.tab != 1) {
            ChooseTab(page.tab, page.caption, page.window);
            ASSERT_FALSE(HasFailure());
        }
        if (withDevices && std::string(page.window) == "133") {
            // The drawer's status comes with the page's first poll.
            EXPECT_TRUE(trace->WaitFor(
                [](const TraceEvent& e) {
                    return e.name == "control-changed" && e.Get("window") == "133" && e.Int("id") == kDrawerStatus &&
                           !e.Get("text").empty();
                },
                10s));
        }
        // The picture once GTK's check boxes have ended their animation.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(Screenshot(Display(), Picture(page.window)));
    }
    for (const PageTab& page : kPages) {
        const std::vector<std::string> faults = LayoutFaults(page.window, trace->Events());
        EXPECT_THAT(faults, ::testing::IsEmpty()) << "page " << page.window << " (" << page.caption << ")";
    }
    // Every page was traced, each with its need sizes.
    for (const PageTab& page : kPages)
        EXPECT_TRUE(trace->WaitFor(
            [&](const TraceEvent& e) { return e.name == "control" && e.Get("window") == page.window && e.Has("need-h"); },
            0ms))
            << page.window;
}

TEST_F(LayoutEndToEnd, NoControlIsClippedOrOverlapsAnotherOnAnyPage)
{
    StartSim({"--link", m_link, "--hid", m_socket, "--quiet"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sim.ReadLine(), "hid " + m_socket);
    StartProgram(DUVID_SETUP_PROGRAM, "duvid_layout_e2e_trace", {{"DUVID_COM5", m_link}, {"DUVID_HID", m_socket}},
                 {"--all-pages"});
    CheckEveryPage(true);
}

// The texts that the pages show without their devices ("Unknown version",
// the drawer's own) fit too: no COM5 and no USB device at all.
TEST_F(LayoutEndToEnd, WithoutAnyDeviceNoControlIsClippedOrOverlapsAnother)
{
    StartProgram(DUVID_SETUP_PROGRAM, "duvid_layout_e2e_nodevice_trace",
                 {{"DUVID_COM5", m_link}, {"DUVID_HID", m_socket}}, {"--all-pages"});
    CheckEveryPage(false);
}

} // namespace
} // namespace duvid::guitest
