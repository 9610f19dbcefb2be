/*
 * Reads the program's UI trace into events, runs child processes and drives a private X server, so
 * that a test can act on a program with real input and watch what it does. Data comes back through
 * the trace file: each look at it parses what was added, and the waits poll that growing list
 * until an event matches or time runs out. Input, screenshots and the server itself are child
 * processes, while window lookups open a short Xlib connection of their own. The fixture ties
 * these together: one server serves the whole suite, and it has to be up before a program starts
 * and outlive it.
 */
#include "gui_tools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable; Spawn reads the inherited environment
// from it.
extern char** environ;

namespace duvid::guitest {

// ---- Trace ----------------------------------------------------------------------

std::string TraceEvent::Get(const std::string& key) const
{
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// A missing field and an empty one both read as 0, so use Has where the difference matters. Other
// text goes to std::stoi, which throws when it does not begin with a number.
int TraceEvent::Int(const std::string& key) const
{
    std::string v = Get(key);
    return v.empty() ? 0 : std::stoi(v);
}

// Splits at the first space into the name and the key=value pairs. For example, tab index=2
// caption="A \"b\"" gives the name tab, index 2 and the caption A "b". A line that begins with a
// space has no name and is refused, and a name alone is a valid event without fields.
std::optional<TraceEvent> ParseTraceLine(const std::string& line)
{
    TraceEvent e;
    size_t i = line.find(' ');
    e.name = line.substr(0, i);
    if (e.name.empty())
        return std::nullopt;
    // After a bare value i is the position of the next space, or npos at the end of the line,
    // which ends the loop.
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        size_t eq = line.find('=', i);
        if (eq == std::string::npos)
            return std::nullopt;
        std::string key = line.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character with it, so an escaped quote does not close
                // the value. Only n, r and t are translated; any other character stands for
                // itself, which covers \" and \\.
                if (c == '\\' && i < line.size()) {
                    char n = line[i++];
                    value += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
                } else {
                    value += c;
                }
            }
            // A quoted value without its closing quote makes the whole line malformed, so no
            // half-read event gets out.
            if (!closed)
                return std::nullopt;
        } else {
            size_t end = line.find(' ', i);
            value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end;
        }
        // A key that occurs twice keeps its last value.
        e.fields[key] = value;
    }
    return e;
}

// Reads on from the byte where the last call stopped and returns the whole list so far. Events are
// only appended, so an index into the list stays valid, and that is what the waits rely on for
// their starting point.
const std::vector<TraceEvent>& TraceFile::Events()
{
    std::ifstream in(m_path, std::ios::binary);
    // The program may not have created its trace yet; that counts as no new events, and a later
    // call tries again.
    if (!in)
        return m_events;
    in.seekg(static_cast<std::streamoff>(m_offset));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_offset += chunk.size();
    // The program may be in the middle of writing a line. The tail without a newline stays here
    // and is completed by the next read; without this a line read in two pieces would be parsed as
    // two.
    m_partial += chunk;
    size_t nl;
    while ((nl = m_partial.find('\n')) != std::string::npos) {
        // Malformed lines are dropped, so indices count parsed events and not lines of the file.
        if (auto e = ParseTraceLine(m_partial.substr(0, nl)))
            m_events.push_back(*e);
        m_partial.erase(0, nl + 1);
    }
    return m_events;
}

// Polls the trace every 20 ms. To wait for the effect of an action, take Size() before the action
// and pass it as from; otherwise an older event of the same kind can match at once.
std::optional<TraceEvent> TraceFile::WaitFor(const std::function<bool(const TraceEvent&)>& match,
                                             std::chrono::milliseconds timeout, size_t from, size_t* index)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto& events = Events();
        for (size_t i = from; i < events.size(); ++i)
            if (match(events[i])) {
                if (index)
                    *index = i;
                return events[i];
            }
        // The deadline is checked after the search, so a timeout of 0 ms still looks once at what
        // is traced already.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

std::optional<TraceEvent> TraceFile::WaitFor(const std::string& name, const std::map<std::string, std::string>& fields,
                                             std::chrono::milliseconds timeout, size_t from, size_t* index)
{
    return WaitFor(
        [&](const TraceEvent& e) {
            if (e.name != name)
                return false;
            // The listed fields must match and others are ignored. Get gives an empty string for a
            // missing field, so asking for an empty value also matches an event without that
            // field.
            for (const auto& [k, v] : fields)
                if (e.Get(k) != v)
                    return false;
            return true;
        },
        timeout, from, index);
}

// ---- Processes ------------------------------------------------------------------

namespace {

// Starts argv[0], looked up through PATH, with this process's environment overlaid by env. Returns
// the pid, or -1 when the start fails. actions may be null.
int Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          posix_spawn_file_actions_t* actions)
{
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos)
            all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Goes in after the inherited variables so that env wins; the map keeps one entry for each
    // name.
    for (const auto& [k, v] : env)
        all[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : all)
        envStrings.push_back(k + "=" + v);
    // These arrays point into envStrings and argCopy. Both vectors are complete before the first
    // pointer is taken and must not grow afterwards, since a reallocation would leave the pointers
    // dangling. The null at the end of each array marks its end for posix_spawnp.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Runs a tool to its end and returns its exit code. A tool that does not start, or still runs
// after 10 s, gives -1; in the latter case the destructor of p ends it.
int Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    Process p(argv, env);
    auto rc = p.Wait(10s);
    return rc.value_or(-1);
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    m_pid = Spawn(argv, env, nullptr);
}

Process::~Process()
{
    Kill();
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    // A child can be reaped only once, so its status is kept and later calls answer from it.
    // Without a child the result is nullopt at once.
    if (m_status || m_pid <= 0)
        return m_status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // An exit with code 3 gives 3, and an end by SIGTERM, signal 15, gives 128 + 15 = 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (r < 0)
            return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void Process::Kill()
{
    // Once the child is reaped its pid may belong to another process, so nothing is signalled any
    // more.
    if (m_pid <= 0 || m_status)
        return;
    kill(m_pid, SIGTERM);
    // The child gets 2 s to end by itself before SIGKILL. The waits also reap it, so that no
    // zombie is left.
    if (!Wait(2s)) {
        kill(m_pid, SIGKILL);
        Wait(2s);
    }
}

// ---- Xvfb -----------------------------------------------------------------------

Xvfb::Xvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the writing end, whose number is passed to it after -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fd = std::to_string(fds[1]);
    m_pid = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end has to go: while it is open, a server that dies early
    // would not show as end of file in the read below.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waiting in steps of 100 ms lets the loop check its deadline while the server is silent.
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, static_cast<size_t>(n));
            // The number may arrive in pieces; only the newline says that it is complete.
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    // The text "99\n" has become "99" by now and gives the display ":99".
    if (!number.empty())
        m_display = ":" + number;
}

Xvfb::~Xvfb()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
    }
}

// ---- Input ------------------------------------------------------------------------

// No --sync: it waits for a motion that never comes when the pointer is
// already there. The server takes the XTEST events of one connection in
// order, so the click lands where the pointer was moved.
bool MoveTo(const std::string& display, int x, int y)
{
    return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, {{"DISPLAY", display}}) == 0;
}

// True means that xdotool ended with code 0, not that the program has handled the click; that
// shows in the trace. Button 1 is the left one.
bool Click(const std::string& display, int x, int y)
{
    return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
               {{"DISPLAY", display}}) == 0;
}

bool Key(const std::string& display, const std::string& keys)
{
    return Run({"xdotool", "key", keys}, {{"DISPLAY", display}}) == 0;
}

bool TypeText(const std::string& display, const std::string& text)
{
    // The delay is in milliseconds between keystrokes.
    return Run({"xdotool", "type", "--delay", "20", text}, {{"DISPLAY", display}}) == 0;
}

namespace {

// Holds one Xlib connection for a scope. d is null when the display cannot be opened, so each user
// checks it first.
struct XDisplay {
    explicit XDisplay(const std::string& name) : d(XOpenDisplay(name.c_str())) {}
    ~XDisplay()
    {
        if (d)
            XCloseDisplay(d);
    }
    ::Display* d;
};

// Prefers the UTF-8 title in _NET_WM_NAME and falls back to the older WM_NAME. A window with
// neither has an empty title.
std::string WindowTitle(::Display* d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // A property that is not set also returns Success, but with null data, hence both tests. The
    // length of 1024 counts 32-bit units, so up to 4096 bytes are read.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Calls f(window, attributes) for each top-level window that is viewable,
// bottom to top.
template <typename F>
void ForEachViewableTopWindow(Display* d, F f)
{
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            f(children[i], a);
    }
    // Xlib allocates the list, and it is null when the root has no children.
    if (children)
        XFree(children);
}

} // namespace

std::vector<unsigned long> FindWindows(const std::string& display, const std::string& title)
{
    std::vector<unsigned long> found;
    XDisplay x(display);
    if (!x.d)
        return found;
    // Several windows may share a title; they come back bottom to top, and the caller decides what
    // more than one means.
    ForEachViewableTopWindow(x.d, [&](Window w, const XWindowAttributes&) {
        if (WindowTitle(x.d, w) == title)
            found.push_back(w);
    });
    return found;
}

bool WindowRect(const std::string& display, unsigned long window, int& x, int& y, int& w, int& h)
{
    XDisplay xd(display);
    if (!xd.d)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(xd.d, window, &a))
        return false;
    Window child;
    // The attributes give a position relative to the parent; translating the window's own origin
    // to the root gives the place on the screen.
    XTranslateCoordinates(xd.d, window, DefaultRootWindow(xd.d), 0, 0, &x, &y, &child);
    w = a.width;
    h = a.height;
    return true;
}

bool SendDeleteWindow(const std::string& display, unsigned long window)
{
    XDisplay x(display);
    if (!x.d)
        return false;
    // A ClientMessage sent with an empty event mask goes to the client that created the window.
    // Format 32 means that the data is read from the l array.
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(x.d, window, False, NoEventMask, &e);
    // Waits until the server has processed the request, before the connection closes.
    XSync(x.d, False);
    return ok != 0;
}

namespace {

struct TopWindow {
    unsigned long id;
    int x, y;
};

// The viewable top-level windows, bottom to top, where they are on screen.
std::vector<TopWindow> TopWindows(const std::string& display)
{
    std::vector<TopWindow> found;
    XDisplay x(display);
    if (!x.d)
        return found;
    ForEachViewableTopWindow(x.d, [&](Window w, const XWindowAttributes& a) {
        // Windows 1 pixel wide or high are left out.
        if (a.width > 1 && a.height > 1)
            found.push_back({w, a.x + a.border_width, a.y + a.border_width});
    });
    return found;
}

} // namespace

bool Screenshot(const std::string& display, const std::string& pngPath)
{
    const std::string xwd = pngPath + ".xwd";
    // Where windows of more than one visual are on the screen (Wine's are),
    // xwd reads each window's image by itself; a window that its program
    // destroys in between fails that read (BadDrawable). A program that is
    // closing its windows does so within moments: the picture is taken again.
    bool taken = false;
    // Up to five tries, with 200 ms before each one after the first.
    for (int tries = 0; tries < 5 && !taken; ++tries) {
        if (tries > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        taken = Run({"xwd", "-root", "-silent", "-out", xwd}, {{"DISPLAY", display}}) == 0;
    }
    if (!taken)
        return false;
    // The screen's own image lacks a GTK dialog shown over another modal
    // window (its area comes out black; the window's own image holds what it
    // shows): each top-level window's image goes over the screen's, bottom
    // to top. One that is gone by then is left as the screen shows it.
    std::vector<std::string> convert{"convert", xwd};
    std::vector<std::string> parts;
    for (const TopWindow& w : TopWindows(display)) {
        // Numbered by the parts kept so far: after a failed dump the next window uses the same
        // number again, which is free because the failed file was removed.
        const std::string part = pngPath + "." + std::to_string(parts.size()) + ".xwd";
        if (Run({"xwd", "-id", std::to_string(w.id), "-silent", "-out", part}, {{"DISPLAY", display}}) != 0) {
            unlink(part.c_str());
            continue;
        }
        parts.push_back(part);
        // A geometry offset needs a sign, and to_string writes only the minus: x 10 and y -5 give
        // "+10-5".
        auto offset = [](int v) { return (v < 0 ? "" : "+") + std::to_string(v); };
        // Each -composite lays this part over the result so far, so the order of the windows
        // decides which one ends up on top.
        convert.insert(convert.end(), {part, "-geometry", offset(w.x) + offset(w.y), "-composite"});
    }
    convert.push_back(pngPath);
    bool ok = Run(convert, {}) == 0;
    // The dumps are inputs of convert, so they can go only after it has ended, whether it
    // succeeded or not.
    unlink(xwd.c_str());
    for (const std::string& part : parts)
        unlink(part.c_str());
    return ok;
}

// ---- Fixture --------------------------------------------------------------------

Xvfb* GuiProgramTest::s_x = nullptr;

void GuiProgramTest::SetUpTestSuite()
{
    s_x = new Xvfb;
}

void GuiProgramTest::TearDownTestSuite()
{
    delete s_x;
    s_x = nullptr;
}

void GuiProgramTest::SetUp()
{
    ASSERT_TRUE(s_x->Ok()) << "Xvfb did not start";
}

void GuiProgramTest::TearDown()
{
    // The picture has to come before the program is ended, or its windows would be gone from it.
    if (HasFailure())
        Screenshot(Display(), FailurePicture());
    program.reset();
}

const std::string& GuiProgramTest::Display() const
{
    return s_x->Display();
}

std::string GuiProgramTest::TestName()
{
    // There is a current test only while one runs, so this must not be called from the suite's
    // set-up or tear-down.
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

void GuiProgramTest::StartProgram(const std::string& path, const std::string& traceStem,
                                  const std::map<std::string, std::string>& env,
                                  const std::vector<std::string>& args)
{
    tracePath = ::testing::TempDir() + traceStem + ".txt";
    // The new TraceFile reads from the start of the file, so events left by an earlier run would
    // satisfy waits at once.
    std::remove(tracePath.c_str());
    std::map<std::string, std::string> all = env;
    // Set after env is copied, so the fixture's display and trace path win over the caller's.
    all["DISPLAY"] = Display();
    all["DUVID_UI_TRACE"] = tracePath;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    // The new program is spawned before the assignment ends the one held until then.
    program = std::make_unique<Process>(argv, all);
    trace = std::make_unique<TraceFile>(tracePath);
    // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
    // failure.
    ASSERT_TRUE(program->Started()) << path << " did not start";
}

bool GuiProgramTest::KeyInBox(const std::string& caption, const std::string& keys)
{
    // 100 tries 50 ms apart make about 5 s, plus the time that the lookups take.
    for (int tries = 0; tries < 100; ++tries) {
        auto windows = FindWindows(Display(), caption);
        int x, y, w, h;
        // Exactly one window must match: with none or with several the loop keeps waiting, so keys
        // do not go to the wrong box.
        if (windows.size() == 1 && WindowRect(Display(), windows[0], x, y, w, h))
            return MoveTo(Display(), x + w / 2, y + 5) && Key(Display(), keys);
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::vector<std::string> GuiProgramTest::SheetTabs()
{
    std::vector<std::string> tabs;
    // Collects what is traced at this moment without waiting, so wait for the sheet to be ready
    // first. A tab traced twice is listed twice.
    for (const TraceEvent& e : trace->Events())
        if (e.name == "tab")
            tabs.push_back(e.Get("caption"));
    return tabs;
}

std::vector<std::string> GuiProgramTest::SheetButtons()
{
    std::vector<std::string> buttons;
    for (const TraceEvent& e : trace->Events())
        if (e.name == "button" && e.Get("window") == "sheet")
            buttons.push_back(e.Get("text"));
    return buttons;
}

bool OurHidDevicePresent()
{
    DIR* dir = ::opendir("/sys/bus/hid/devices");
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // Upper case makes the search independent of how the hex digits are written. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A name such as 0003:1C8A:0202.0001 matches. The colons on both sides tie the match to
        // the vendor field, as the product is followed by a dot.
        found = found || name.find(":1C8A:") != std::string::npos;
    }
    ::closedir(dir);
    return found;
}

} // namespace duvid::guitest
