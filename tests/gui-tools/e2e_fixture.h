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
//
// In the VM of tests/vm the same tests run against the kernel's own drivers:
// - DUVID_E2E_USBIP set: the simulator serves its USB devices over USB/IP
//   in place of its HID socket; before the program starts they are
//   attached (usbip, vhci-hcd), and the program reaches them through
//   usbhid, hidraw and hidapi, without DUVID_HID. They are detached after
//   the test.
// - DUVID_E2E_LINE=DEVICE:PORT: the simulator serves on the UART DEVICE
//   whose line runs to the UART PORT, and the COM5 link points at PORT.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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
        const char* usbip = std::getenv("DUVID_E2E_USBIP");
        const std::string line = std::getenv("DUVID_E2E_LINE") ? std::getenv("DUVID_E2E_LINE") : "";
        const size_t colon = line.find(':');
        std::vector<std::string> all;
        std::string link;
        for (size_t i = 0; i < args.size(); ++i) {
            if (usbip && args[i] == "--hid" && i + 1 < args.size()) {
                all.insert(all.end(), {"--usbip", "0"});
                ++i;
            } else if (colon != std::string::npos && args[i] == "--link" && i + 1 < args.size()) {
                link = args[++i];
                all.insert(all.end(), {"--line", line.substr(0, colon)});
            } else {
                all.push_back(args[i]);
            }
        }
        ASSERT_TRUE(sim.Start(all, byteTrace));
        ASSERT_EQ(sim.ReadLine().rfind("/dev/", 0), 0u) << "duvid-sim did not start";
        if (link.empty()) {
            ASSERT_EQ(sim.ReadLine().rfind("link ", 0), 0u);
        } else {
            std::remove(link.c_str());
            ASSERT_EQ(::symlink(line.substr(colon + 1).c_str(), link.c_str()), 0) << link;
        }
    }

    // Reads the line with which the simulator names its USB service: its
    // HID socket, or under DUVID_E2E_USBIP its USB/IP port.
    void ExpectUsbService(const std::string& socket)
    {
        const std::string line = sim.ReadLine();
        if (!std::getenv("DUVID_E2E_USBIP")) {
            ASSERT_EQ(line, "hid " + socket);
            return;
        }
        const std::string prefix = "usbip 127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        m_usbipPort = line.substr(prefix.size());
    }

    // The environment of the program: under DUVID_E2E_USBIP the devices
    // that the simulator lists are attached first, and DUVID_HID is left out.
    std::map<std::string, std::string> ProgramEnvironment(std::map<std::string, std::string> env)
    {
        if (m_usbipPort.empty())
            return env;
        env.erase("DUVID_HID");
        for (const auto& [busId, product] : {std::pair{"1-1", "0202"}, std::pair{"1-2", "0201"}}) {
            const std::string attach = "usbip --tcp-port " + m_usbipPort + " attach -r 127.0.0.1 -b " + busId +
                                       " >/dev/null 2>&1";
            // The card reader may have been pulled out before the start.
            if (std::system(attach.c_str()) != 0)
                continue;
            m_attached = true;
            EXPECT_TRUE(WaitForHidraw(product, 20s)) << "no hidraw node for 1C8A:" << product;
        }
        return env;
    }

    void TearDown() override
    {
        GuiProgramTest::TearDown();
        if (m_attached)
            DetachAll();
    }

    static void DetachAll()
    {
        // The ports in use, from the tool's own list, each let go.
        // What is not attached any more shows in the wait below.
        [[maybe_unused]] const int detached = std::system("for p in $(usbip port 2>/dev/null | sed -n 's/^Port \\([0-9]*\\):.*/\\1/p'); do "
                    "usbip detach -p $p >/dev/null 2>&1; done");
        const auto until = std::chrono::steady_clock::now() + 10s;
        while ((HidrawOf("0202") || HidrawOf("0201")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
    }

    // Whether a hidraw node of 1C8A:product on the USB bus exists.
    static bool HidrawOf(const std::string& product)
    {
        DIR* d = ::opendir("/sys/class/hidraw");
        if (!d)
            return false;
        bool found = false;
        const std::string id = "HID_ID=0003:00001C8A:0000" + product;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("hidraw", 0) != 0)
                continue;
            std::ifstream uevent("/sys/class/hidraw/" + name + "/device/uevent");
            for (std::string l; std::getline(uevent, l);)
                if (l == id && ::access(("/dev/" + name).c_str(), R_OK | W_OK) == 0)
                    found = true;
        }
        ::closedir(d);
        return found;
    }

    static bool WaitForHidraw(const std::string& product, std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!HidrawOf(product)) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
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
    std::string m_usbipPort;  // under DUVID_E2E_USBIP, once the simulator named it
    bool m_attached = false;
};

} // namespace duvid::guitest
