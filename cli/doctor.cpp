/*
 * Finds out why a device cannot be reached: gathers a list of results and turns them into a text
 * and a JSON report. The serial port comes first, then the udev rule, then the USB devices. Each
 * step adds at least one result with a verdict and what was found; none depends on an earlier one,
 * so a failure does not cut the list short. The port is really opened, while a USB node's rights
 * are looked up in the file system. One failed result makes the whole outcome a failure.
 */
#include "cli/doctor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#include "controller/link.h"
#include "hid/platform.h"
#include "serial/line.h"
#include "serial/open_failure.h"
#ifndef _WIN32
#include "serial/port_posix.h"
#endif

namespace duvid::cli {

namespace {

constexpr uint16_t kVendor = 0x1C8A;

// One result of a check. A failed one carries a fix, which the report prints as its "to do" line;
// a passing one gets no such line.
struct Check {
    std::string name;    // "com5", "udev-rule", "usb 1C8A:0202"
    bool ok = true;
    std::string detail;  // what was found
    std::string fix;     // what to do; empty when ok
};

// Upper case, padded with zeros: 0x0202 gives "0202". Sixteen bits need at most four digits, so
// the buffer has room to spare.
std::string Hex4(uint16_t v)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

// Goes by the product id alone, so the vendor must already be matched: the default text claims
// vendor 1C8A for whatever id it gets.
std::string ProductName(uint16_t product)
{
    switch (product) {
    case 0x0201:
        return "the USB card reader";
    case 0x0202:
        return "the USB drawer controller";
    default:
        return "a device of vendor 1C8A";
    }
}

#ifndef _WIN32
// The processes that have path open, as "1234 (duvid)", where /proc tells.
std::vector<std::string> Holders(const std::string& path)
{
    std::vector<std::string> out;
    char target[PATH_MAX];
    // The links under a process's fd directory name the real device, so a path that is itself a
    // link is replaced by its target before comparing; without an absolute target, path is
    // compared as it stands. readlink writes no terminating null, hence the length.
    const ssize_t tn = ::readlink(path.c_str(), target, sizeof target - 1);
    const std::string device = tn > 0 && target[0] == '/' ? std::string(target, static_cast<size_t>(tn)) : path;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return out;
    while (const dirent* p = ::readdir(proc.get())) {
        const std::string pid = p->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), ::closedir);
        // Listing another user's descriptors takes rights this user may lack. Such a process is
        // left out, so an empty result does not prove that nobody holds the device.
        if (!fds)
            continue;
        // A flag rather than a push inside the loop: a process with several descriptors on the
        // device is listed once.
        bool holds = false;
        while (const dirent* f = ::readdir(fds.get())) {
            char link[PATH_MAX];
            const std::string at = fdDir + "/" + f->d_name;
            const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
            if (n > 0 && std::string(link, static_cast<size_t>(n)) == device)
                holds = true;
        }
        if (!holds)
            continue;
        std::string name;
        if (std::FILE* comm = std::fopen(("/proc/" + pid + "/comm").c_str(), "r")) {
            // The name comes with a newline, trimmed below; if it cannot be read, the process is
            // listed by its bare number.
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, comm))
                name = buf;
            std::fclose(comm);
            while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
                name.pop_back();
        }
        out.push_back(pid + (name.empty() ? "" : " (" + name + ")"));
    }
    return out;
}

// "crw-rw---- root:dialout"
std::string NodeText(const struct stat& st)
{
    std::string mode = S_ISCHR(st.st_mode) ? "c" : S_ISREG(st.st_mode) ? "-" : "?";
    const char rwx[] = "rwxrwxrwx";
    // 0400 is the owner's read bit, and each shift moves on to the next right, down to execute for
    // others: a character device of mode 0660 gives "crw-rw----".
    for (int i = 0; i < 9; ++i)
        mode += (st.st_mode & (0400 >> i)) ? rwx[i] : '-';
    std::string groupName = std::to_string(st.st_gid);
    if (const struct group* g = ::getgrgid(st.st_gid))
        groupName = g->gr_name;
    return mode + " group " + groupName;
}
#endif

// Judges the port by opening it. When that fails, the driver's reason picks the advice, and the
// device path and detail it left in failure fill in the names.
Check Com5Check()
{
    Check c{"com5", true, "", ""};
    const std::string port = controller::kControllerPortName;
    serial::OpenFailure failure;
    std::unique_ptr<serial::ISerialLine> line = serial::CurrentSerialDriver().Open(port, failure);
    const std::string device = failure.devicePath.empty() ? port : port + " (" + failure.devicePath + ")";
    if (line) {
        // Closed at once, so that the check does not itself keep the port busy.
        line.reset();
        c.detail = device + " opens";
#ifndef _WIN32
        struct stat st {};
        if (::stat(failure.devicePath.c_str(), &st) == 0)
            c.detail += ", " + NodeText(st);
#endif
        return c;
    }
    c.ok = false;
    c.detail = serial::DescribeOpenFailure(port, failure);
    switch (failure.reason) {
    case serial::OpenFailureReason::NoSuchDevice:
        c.fix = "the terminal's serial port is not there: check that it is enabled in the firmware setup, or "
                "give the device with --port";
        break;
    case serial::OpenFailureReason::PermissionDenied:
        // For this reason detail is taken as the group to join; empty means there is none to name.
        c.fix = failure.detail.empty()
                    ? "only root may open it"
                    : "join the group: sudo usermod -aG " + failure.detail + " \"$USER\", then log in again";
        break;
    case serial::OpenFailureReason::Busy: {
        std::string holders;
#ifndef _WIN32
        for (const std::string& h : Holders(failure.devicePath))
            holders += (holders.empty() ? "" : ", ") + h;
#endif
        // Holders may find nothing, and is not built on Windows; the advice then stays general.
        c.fix = holders.empty() ? "close the program that uses the port (DuvidSetup, another duvid)"
                                : "held by process " + holders + ": close it, then try again";
        break;
    }
    case serial::OpenFailureReason::NotSerialDevice:
        c.fix = "give the serial device with --port";
        break;
    default:
        c.fix = "give the serial device with --port, or look at the message";
        break;
    }
    return c;
}

#ifndef _WIN32
// The first readable copy settles it, /etc being looked at first. This tests for the file, not
// whether udev has loaded it.
Check UdevRuleCheck()
{
    Check c{"udev-rule", true, "", ""};
    for (const char* path : {"/etc/udev/rules.d/69-duvidsetup.rules", "/usr/lib/udev/rules.d/69-duvidsetup.rules",
                             "/lib/udev/rules.d/69-duvidsetup.rules"}) {
        if (::access(path, R_OK) == 0) {
            c.detail = std::string(path) + " is installed";
            return c;
        }
    }
    c.ok = false;
    c.detail = "no 69-duvidsetup.rules in /etc/udev/rules.d or /usr/lib/udev/rules.d";
    c.fix = "install the duvidsetup package (or copy packaging/69-duvidsetup.rules to /etc/udev/rules.d), then "
            "run: sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw";
    return c;
}
#endif

// Walks the HID interfaces by index. Those of other vendors are dropped; a hidraw node whose ids
// cannot be read is reported as failed under its path, since its maker is unknown.
std::vector<Check> UsbChecks()
{
    std::vector<Check> out;
    std::unique_ptr<hid::IHidInterfaceSet> set = hid::CurrentHid().PresentInterfaces();
    if (!set) {
        out.push_back({"usb", false, "the HID devices cannot be listed", "look at the system's log for its HID "
                                                                            "driver"});
        return out;
    }
    // The search stops at its own end; the count guards a set that never
    // says so.
    for (uint32_t i = 0; i < 4096; ++i) {
        std::string path;
        const hid::HidPathStep step = set->InterfacePath(i, path);
        if (step == hid::HidPathStep::End)
            break;
        if (step == hid::HidPathStep::PassOver)
            continue;
        hid::HidAttributes a;
        const hid::HidProbe probe = set->ReadAttributes(i, path, a);
        if (probe == hid::HidProbe::Attributes && a.vendorId != kVendor)
            continue;
        if (probe != hid::HidProbe::Attributes) {
#ifndef _WIN32
            // A node we may not open may still be ours: only its name is
            // known then, and a device of another maker is no concern.
            if (path.rfind("/dev/hidraw", 0) != 0 || ::access(path.c_str(), F_OK) != 0)
                continue;
            Check c{"usb " + path, false, path + " cannot be opened to read which device it is", ""};
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0)
                c.detail += " (" + NodeText(st) + ")";
            c.fix = "if it is the card reader or drawer controller, the udev rule gives the user at the seat "
                    "access: replug it, or run sudo udevadm trigger --subsystem-match=hidraw";
            out.push_back(c);
#endif
            continue;
        }
        Check c{"usb " + Hex4(a.vendorId) + ":" + Hex4(a.productId), true,
                ProductName(a.productId) + " at " + path, ""};
#ifndef _WIN32
        if (path.rfind("/dev/", 0) == 0) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0)
                c.detail += " (" + NodeText(st) + ")";
            // Reading the ids does not show that this user may use the node, so the right to read
            // and write is tested separately and can turn the result into a failure.
            if (::access(path.c_str(), R_OK | W_OK) != 0) {
                c.ok = false;
                c.detail += "; this user may not open it";
                c.fix = "the udev rule gives the user at the seat access: log in at the terminal's seat, replug "
                        "it, or run sudo udevadm trigger --subsystem-match=hidraw";
            }
        }
#endif
        out.push_back(c);
    }
    if (out.empty())
        out.push_back({"usb", true, "no USB device of vendor 1C8A (the card reader may be on the serial link)", ""});
    return out;
}

} // namespace

Outcome Doctor(Context&, Json& body, std::string& text)
{
    std::vector<Check> checks;
    checks.push_back(Com5Check());
#ifndef _WIN32
    // The simulator's devices need no rule.
    if (!std::getenv("DUVID_HID"))
        checks.push_back(UdevRuleCheck());
#endif
    for (Check& c : UsbChecks())
        checks.push_back(std::move(c));

    Json list = Json::array();
    bool allOk = true;
    for (const Check& c : checks) {
        allOk = allOk && c.ok;
        Json j = {{"check", c.name}, {"ok", c.ok}, {"detail", c.detail}};
        if (!c.fix.empty())
            j["fix"] = c.fix;
        list.push_back(j);
        text += std::string(c.ok ? "ok    " : "FAIL  ") + c.name + ": " + c.detail + "\n";
        if (!c.fix.empty())
            text += "      to do: " + c.fix + "\n";
    }
    const Outcome o = allOk ? Outcome{} : Outcome::Fail(ExitStatus::Failure, "a check failed (see to do)");
    Json d;
    PutOutcome(d, o);
    d["checks"] = list;
    body["doctor"] = d;
    return o;
}

} // namespace duvid::cli
