#pragma once
// Helpers for end-to-end GUI tests: a private X server (Xvfb), a child
// process with its own environment, the UI trace that the wx backend
// writes (DUVID_UI_TRACE), real input through xdotool and Xlib, and a
// test fixture that puts them together.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duvid::guitest {

using namespace std::chrono_literals;

// One trace line: "event key=value key=\"text\" ...".
struct TraceEvent {
    std::string name;
    std::map<std::string, std::string> fields;

    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    std::string Get(const std::string& key) const;
    int Int(const std::string& key) const;
    // The centre of the x, y, w, h rectangle.
    int CentreX() const { return Int("x") + Int("w") / 2; }
    int CentreY() const { return Int("y") + Int("h") / 2; }
};

// Parses one line; nullopt for an empty or malformed one.
std::optional<TraceEvent> ParseTraceLine(const std::string& line);

// The trace file as it grows.
class TraceFile {
public:
    explicit TraceFile(std::string path) : m_path(std::move(path)) {}
    // Every complete line so far.
    const std::vector<TraceEvent>& Events();
    // The first event from index `from` on that matches; waits up to
    // timeout for it to appear. *index receives its position.
    std::optional<TraceEvent> WaitFor(const std::function<bool(const TraceEvent&)>& match,
                                      std::chrono::milliseconds timeout = 10s, size_t from = 0,
                                      size_t* index = nullptr);
    // Shorthand: event name and some field values.
    std::optional<TraceEvent> WaitFor(const std::string& name, const std::map<std::string, std::string>& fields,
                                      std::chrono::milliseconds timeout = 10s, size_t from = 0,
                                      size_t* index = nullptr);
    size_t Size() { return Events().size(); }

private:
    std::string m_path;
    std::string m_partial;
    size_t m_offset = 0;
    std::vector<TraceEvent> m_events;
};

// A child process; killed when the object goes if it still runs.
class Process {
public:
    // argv[0] is the program's path; env adds or replaces variables.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    // The exit code (128 + signal when killed by one); nullopt when it still
    // runs after timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Kill();

private:
    int m_pid = -1;
    std::optional<int> m_status;
};

// A private X server on a display number it picks itself (-displayfd).
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool Ok() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }  // ":N"

private:
    int m_pid = -1;
    std::string m_display;
};

// Real input on the display (xdotool through XTEST).
bool Click(const std::string& display, int x, int y);
bool MoveTo(const std::string& display, int x, int y);
// xdotool key names: "Return", "Escape", "Tab".
bool Key(const std::string& display, const std::string& keys);
bool TypeText(const std::string& display, const std::string& text);

// Top-level windows whose title is exactly title (Xlib; there is no window
// manager, so they are children of the root window). Viewable ones only.
std::vector<unsigned long> FindWindows(const std::string& display, const std::string& title);
// The window's screen rectangle; false when it does not exist.
bool WindowRect(const std::string& display, unsigned long window, int& x, int& y, int& w, int& h);
// The close box: a WM_DELETE_WINDOW message, as a window manager sends it.
bool SendDeleteWindow(const std::string& display, unsigned long window);

// Saves a screenshot of the display as PNG (xwd and ImageMagick's convert).
// Whether a HID device of vendor 1C8A is on this machine's HID bus (its
// devices are named BUS:VENDOR:PRODUCT.N): a test of what the program does
// without one cannot run there.
bool OurHidDevicePresent();

bool Screenshot(const std::string& display, const std::string& pngPath);

// A test of one program on a private X server. The server is started once
// for the suite; each test starts the program with its own UI trace, and a
// failed test leaves a screenshot behind.
class GuiProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Fails when the X server did not start.
    void SetUp() override;
    // Takes the screenshot of a failed test, then ends the program.
    void TearDown() override;

    const std::string& Display() const;
    // The name of the running test.
    static std::string TestName();
    // Where a failed test leaves its screenshot.
    virtual std::string FailurePicture() const { return tracePath + ".png"; }

    // Starts program with args on the display with DUVID_UI_TRACE at
    // TempDir()/<traceStem>.txt, a trace of an earlier run removed first;
    // env adds variables. Replaces program and trace.
    void StartProgram(const std::string& path, const std::string& traceStem,
                      const std::map<std::string, std::string>& env = {},
                      const std::vector<std::string>& args = {});

    // Puts the pointer on the one top-level window titled caption and
    // presses keys: without a window manager the keyboard follows the
    // pointer. Waits a few seconds for the window to appear.
    bool KeyInBox(const std::string& caption, const std::string& keys);

    // What the trace holds so far of the property sheet: the captions of
    // its tabs and the texts of its buttons, in the order traced.
    std::vector<std::string> SheetTabs();
    std::vector<std::string> SheetButtons();

    std::string tracePath;
    std::unique_ptr<Process> program;
    std::unique_ptr<TraceFile> trace;

private:
    static Xvfb* s_x;
};

} // namespace duvid::guitest
