/*
 * Answers the command line's questions about the system through POSIX calls and, for ports and
 * processes, the /sys and /proc trees of Linux. Failures come back as values, with the system's
 * words in reason where a caller gets them, and nothing is remembered between calls.
 * PrepareProcess is the exception in kind: it changes signal handling and descriptors 0 to 2 for
 * the whole process, so it has to run before anything else opens a descriptor.
 */
#include <dirent.h>
#include <libgen.h>
#include <csignal>
#include <random>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "cli/platform.h"
#include "serial/port_posix.h"

namespace duvid::cli {

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// A terminal that reports 0 columns counts as unknown too, which lets HelpWidth fall back to its
// default.
size_t TerminalWidth()
{
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

NodeAccess DeviceNodeAccess(const std::string& path)
{
    // Only a path of the file system says anything about access; the
    // simulator's paths are names, not files.
    if (path.empty() || path[0] != '/')
        return NodeAccess::NotANode;
    struct stat st {};
    // stat follows links, so a link whose target is gone is Missing. Other failures, such as a
    // folder on the way that may not be searched, tell nothing about the node and give NotANode.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? NodeAccess::Missing : NodeAccess::NotANode;
    // access tests the permissions without opening the device, which could disturb a port in use.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return NodeAccess::NoAccess;
    return NodeAccess::Usable;
}

std::string DeviceNodeText(const std::string& path)
{
    struct stat st {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0)
        return "";
    std::string mode = S_ISCHR(st.st_mode) ? "c" : S_ISREG(st.st_mode) ? "-" : "?";
    const char rwx[] = "rwxrwxrwx";
    // Walks the nine permission bits from the owner's read (0400) down to the others' execute
    // (0001): mode 0660 gives rw-rw----.
    for (int i = 0; i < 9; ++i)
        mode += (st.st_mode & (0400 >> i)) ? rwx[i] : '-';
    // The group's number stands in when the system has no name for it.
    std::string groupName = std::to_string(st.st_gid);
    if (const struct group* g = ::getgrgid(st.st_gid))
        groupName = g->gr_name;
    return mode + " group " + groupName;
}

// Compares the text of every descriptor link under /proc/<pid>/fd with the device's path.
// Processes whose fd folder this user may not read are passed over, so an empty result does not
// prove that nobody holds the device.
std::vector<std::string> ProcessesHolding(const std::string& path)
{
    std::vector<std::string> out;
    char target[PATH_MAX];
    const ssize_t tn = ::readlink(path.c_str(), target, sizeof target - 1);
    const std::string device = tn > 0 && target[0] == '/' ? std::string(target, static_cast<size_t>(tn)) : path;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return out;
    while (const dirent* p = ::readdir(proc.get())) {
        const std::string pid = p->d_name;
        // Only the all-digit names in /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), ::closedir);
        if (!fds)
            continue;
        bool holds = false;
        while (const dirent* f = ::readdir(fds.get())) {
            char link[PATH_MAX];
            const std::string at = fdDir + "/" + f->d_name;
            const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
            // readlink adds no terminator, so the string is built from the length. The entries .
            // and .. are not links and fail with n below 0.
            if (n > 0 && std::string(link, static_cast<size_t>(n)) == device)
                holds = true;
        }
        // Tested after all descriptors are read, so a process that holds the device twice is
        // listed once.
        if (!holds)
            continue;
        std::string name;
        // The process may have ended since its descriptors were read; it is then listed by its
        // number alone.
        if (std::FILE* comm = std::fopen(("/proc/" + pid + "/comm").c_str(), "r")) {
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

namespace {

// Gives the first line of a small /sys file, trimmed at its end. A file that is absent and one
// that is empty both give an empty string.
std::string ReadSysText(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f))
            text = buf;
        std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The number the kernel sorts a name's digits by: ttyS10 after ttyS9.
bool PortOrder(const SerialPortInfo& a, const SerialPortInfo& b)
{
    auto split = [](const std::string& p) {
        size_t digits = p.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(p[digits - 1])))
            --digits;
        const std::string number = p.substr(digits);
        // Nine digits fit even a 32-bit long, so stol cannot throw; a longer number, or none,
        // sorts as 0.
        return std::make_pair(p.substr(0, digits), number.empty() || number.size() > 9 ? 0L : std::stol(number));
    };
    return split(a.path) < split(b.path);
}

} // namespace

// Lists the entries of /sys/class/tty that have a driver behind them, sorts them, then marks the
// one that COM5 stands for. A devicePath that is given wins over the environment.
std::vector<SerialPortInfo> SerialPorts(const std::string& devicePath)
{
    const std::string com5 =
        serial::DevicePathForPort("COM5", devicePath.empty() ? std::getenv(serial::kCom5PathVariable) : devicePath.c_str());
    std::vector<SerialPortInfo> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/sys/class/tty"), ::closedir);
    // When the folder cannot be opened the loop does not run, and COM5's own device can still be
    // added below.
    while (dir) {
        const dirent* e = ::readdir(dir.get());
        if (!e)
            break;
        const std::string name = e->d_name;
        const std::string sys = "/sys/class/tty/" + name;
        // A terminal of the console or a pseudo-terminal has no device.
        // Newer kernels put the serial core's own port and controller
        // devices between the port and the device it is on: the driver that
        // tells what it is sits above them.
        std::string what;
        std::string device = sys + "/device";
        // The climb is limited to four levels. If a level has no driver link, the name found last
        // is kept; with none found at all the entry is skipped.
        for (int up = 0; up < 4; ++up) {
            char driver[PATH_MAX];
            const ssize_t n = ::readlink((device + "/driver").c_str(), driver, sizeof driver - 1);
            if (n <= 0)
                break;
            // readlink does not terminate the text; the size passed to it leaves room for this
            // byte.
            driver[n] = '\0';
            what = ::basename(driver);
            if (std::strstr(driver, "/serial-base/") == nullptr)
                break;
            // The system follows the device link before it applies the .., so this climbs the tree
            // of real devices and does not lead back to /sys/class/tty.
            device += "/..";
        }
        if (what.empty())
            continue;
        // The 8250 driver makes every ttyS it may serve; only those with a
        // UART found behind them are ports (their type is not 0).
        const std::string type = ReadSysText(sys + "/type");
        if (name.rfind("ttyS", 0) == 0 && (type.empty() || type == "0"))
            continue;
        // The index is the kernel's type number, so the order matters: type 4 gives "UART 16550A".
        // A number past the end, such as 14, is shown as "UART type 14".
        static const char* const kUarts[] = {"unknown", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2",
                                             "16750", "Startech", "16C950", "16654", "16850", "RSA"};
        // At most three digits are let through, which keeps stoul from throwing on odd content.
        if (!type.empty() && type.find_first_not_of("0123456789") == std::string::npos && type.size() < 4) {
            const size_t t = std::stoul(type);
            what += t < std::size(kUarts) ? ", UART " + std::string(kUarts[t]) : ", UART type " + type;
        }
        out.push_back({"/dev/" + name, what, false});
    }
    std::sort(out.begin(), out.end(), PortOrder);
    bool found = false;
    for (SerialPortInfo& p : out)
        if (p.path == com5)
            p.com5 = found = true;
    // COM5's own device when it is none of those (a simulator's link, a
    // pseudo-terminal), first.
    if (!found && !com5.empty())
        out.insert(out.begin(), {com5, "", true});
    return out;
}

std::string SchemaFolder()
{
    return "/usr/share/duvidsetup/schema";
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool HasDeviceRules()
{
    return true;
}

std::string InstalledDeviceRule()
{
    // The first readable file wins; /etc comes first because udev lets a file there replace one of
    // the same name under /usr/lib.
    for (const char* path : {"/etc/udev/rules.d/69-duvidsetup.rules", "/usr/lib/udev/rules.d/69-duvidsetup.rules",
                             "/lib/udev/rules.d/69-duvidsetup.rules"}) {
        if (::access(path, R_OK) == 0)
            return path;
    }
    return "";
}

const char* Com5FromEnvironment()
{
    return std::getenv("DUVID_COM5");
}

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, std::string& reason)
{
    // Opened without blocking: the open of a FIFO with no writer would
    // otherwise wait for one forever. Only a regular file is read on.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = std::strerror(errno);
        return FileRead::CannotRead;
    }
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file that is checked is the one that is
    // read even if the path is replaced meanwhile. For NotRegular and TooLong, reason is left as
    // it was.
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        return FileRead::CannotRead;
    }
    if (!S_ISREG(st.st_mode))
        return FileRead::NotRegular;
    if (st.st_size > static_cast<off_t>(maxBytes))
        return FileRead::TooLong;
    // The size is checked again while reading: the file may grow.
    text.clear();
    std::vector<char> chunk(4096);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return FileRead::CannotRead;
        }
        if (n == 0)
            break;
        text.append(chunk.data(), static_cast<size_t>(n));
        // On TooLong, text already holds what was read, up to one chunk more than maxBytes; only
        // FileRead::Read means that it is the whole file.
        if (text.size() > maxBytes)
            return FileRead::TooLong;
    }
    return FileRead::Read;
}

FileTarget WriteTargetOf(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link counts as what it points to. Any failure of stat gives Absent,
    // not just a missing file.
    if (::stat(path.c_str(), &st) != 0)
        return FileTarget::Absent;
    return S_ISREG(st.st_mode) ? FileTarget::Regular : FileTarget::NotRegular;
}

bool WriteFileWhole(const std::string& path, const std::string& text, std::string& reason)
{
    auto fail = [&reason](int error) {
        reason = std::strerror(error);
        return false;
    };
    // A link stays a link: the file it points to is the one replaced.
    std::string target = path;
    // realpath fails for a file that does not exist yet; the path is then used as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // dirname may change the text it is given, so it works on a copy and target stays whole.
    std::vector<char> copy(target.begin(), target.end());
    copy.push_back('\0');
    const std::string dir = ::dirname(copy.data());
    // Without a slash find_last_of gives npos, and npos + 1 is 0: the whole name is the base, and
    // dirname gave "." as the folder.
    const std::string base = target.substr(target.find_last_of('/') + 1);

    std::string temp;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The new file lies in the target's own folder because rename cannot move a file across
        // file systems.
        temp = dir + "/." + base + ".tmp-" + std::to_string(random() % 1000000);
        do {
            // O_EXCL makes the open fail if the name is taken, so no other file or link is written
            // through. Only that case (EEXIST) tries another number; any other error ends the
            // write.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    // Callers pass errno as the argument, so it is saved before close and unlink can change it.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(error);
    };
    // Set with fchmod since the mode given to open is cut by the umask; a file that is new keeps
    // that cut mode.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(errno);
        // write may take only part of the text, so the next round goes on from here.
        done += static_cast<size_t>(n);
    }
    // The content has to be on the disk before the rename; otherwise a power cut could leave the
    // final name on an unfinished file.
    if (::fsync(fd) != 0)
        return abandon(errno);
    // A late write error may show up only here. The descriptor must not be closed a second time,
    // so abandon is not used from here on.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(error);
    }
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or flushed does not make
    // the write fail.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

StandardStreams PrepareProcess()
{
    // A file size limit ends a write with EFBIG, which is reported, rather
    // than the process (which would leave a half-written file behind).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    // A standard stream that is closed is held by /dev/null, so that no
    // port or socket opened later takes its number and gets the report.
    StandardStreams closed;
    bool* flags[] = {&closed.inClosed, &closed.outClosed, &closed.errClosed};
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF is the answer for a descriptor that is not open; all others are left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        *flags[fd] = true;
        // open returns the lowest free number and the loop goes upwards, so held is normally fd
        // itself; dup2 covers the case where it is not.
        const int held = ::open("/dev/null", O_RDWR);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return closed;
}

} // namespace duvid::cli
