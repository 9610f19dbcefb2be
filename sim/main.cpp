// duvid-sim: the simulated terminal controller on a pseudo-terminal, for
// trying DuvidSetup without a terminal. See --help.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/commands.h"
#include "sim/hid_socket_service.h"
#include "sim/pty_service.h"
#include "sim/usb_commands.h"
#include "sim/usb_devices.h"
#include "sim/usbip_service.h"

namespace {

// A signal handler gets no pointer of its own, so the service is reached through this. It is set
// only around Run(); while it is null, a signal does nothing.
duvid::sim::PtyService* g_service = nullptr;

// Only asks for the end. Run() then returns on the main thread, and main does the clean-up there,
// outside the handler.
void OnSignal(int)
{
    if (g_service)
        g_service->Stop();
}

// Takes the stream so that --help prints to standard output and a wrong argument to standard
// error. The three %s are filled, in order, by the default firmware text and the two command
// lists.
void Usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: duvid-sim [--link PATH] [--hid SOCKET] [--usbip PORT] [--line DEVICE]\n"
                 "                 [--firmware TEXT] [--quiet]\n"
                 "   or: duvid-sim --version | --help\n"
                 "\n"
                 "Simulates the terminal's controller (the Dallas key reader and the card reader\n"
                 "behind COM5) on a pseudo-terminal. Prints the device path of the\n"
                 "pseudo-terminal on its first line; point the utility at it with\n"
                 "DUVID_COM5=PATH.\n"
                 "\n"
                 "  --link PATH      also make PATH a symbolic link to the device (removed at exit)\n"
                 "  --hid SOCKET     also serve the simulated USB devices (the drawer controller,\n"
                 "                   vendor 1C8A product 0202, and the card reader, product 0201)\n"
                 "                   on the local socket SOCKET (removed at exit), or with\n"
                 "                   SOCKET tcp:127.0.0.1:PORT on that TCP port of the loopback\n"
                 "                   (PORT 0: a free one), for the Windows program under Wine;\n"
                 "                   prints \"hid ADDRESS\": point the utility at them with\n"
                 "                   DUVID_HID=ADDRESS\n"
                 "  --usbip PORT     also serve the simulated USB devices as whole USB devices\n"
                 "                   over USB/IP on 127.0.0.1:PORT (PORT 0: a free one), bus ids\n"
                 "                   1-1 (the drawer controller) and 1-2 (the card reader);\n"
                 "                   prints \"usbip 127.0.0.1:PORT\"; attach them with\n"
                 "                   usbip --tcp-port PORT attach -r 127.0.0.1 -b 1-1\n"
                 "  --line DEVICE    serve on the serial device DEVICE (a UART wired to the\n"
                 "                   port under test) instead of a new pseudo-terminal\n"
                 "  --firmware TEXT  the firmware version text that the readers report\n"
                 "                   (default \"%s\"); --version TEXT is its old spelling\n"
                 "  --commands FILE  read the commands from FILE (- for standard input, also\n"
                 "                   when it is a terminal)\n"
                 "  --quiet          do not trace the bytes on the line to standard error\n"
                 "  --version        the simulator's own version\n"
                 "  --help           this text\n"
                 "\n"
                 "Reads commands, one per line, from standard input when it is a pipe or a file\n"
                 "(not from a terminal, so that a start in the background is not stopped by\n"
                 "the shell: give --commands - to type them); at the end of the input it keeps\n"
                 "serving the line until quit, SIGINT or SIGTERM.\n\n%s%s",
                 duvid::sim::Controller::kDefaultVersion, duvid::sim::TextCommandHelp(),
                 duvid::sim::UsbCommandHelp());
}

// Makes link a symbolic link to target, replacing a stale link (to a
// device that is gone) but never a live one nor anything else.
bool MakeLink(const std::string& link, const std::string& target)
{
    // lstat sees the link itself. With stat, a link to a device that is gone would look like a
    // free name, and symlink() would then fail on it.
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "duvid-sim: %s exists and is not a symbolic link\n", link.c_str());
            return false;
        }
        // A pseudo-terminal's node goes with its master: a link to one that
        // is still there is a running simulator's, unless the number came
        // back to this one.
        struct stat to{};
        // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
        char buf[PATH_MAX] = {};
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        // Suppose the link says /dev/pts/5. If our device is /dev/pts/7 and 5 still exists, the
        // link is in use and is refused. If 5 is gone, or our own device is now /dev/pts/5, the
        // link is stale and is replaced.
        if (::stat(link.c_str(), &to) == 0 && S_ISCHR(to.st_mode) && target != buf) {
            std::fprintf(stderr,
                         "duvid-sim: %s is the link of a running duvid-sim (to %s); stop that one, or give "
                         "another path\n",
                         link.c_str(), n > 0 ? buf : "its device");
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "duvid-sim: symlink %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link only while it still points at our device.
void RemoveLink(const std::string& link, const std::string& target)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    // The link is already gone, or something that is not a link has taken its name: nothing of
    // ours to remove.
    if (n < 0)
        return;
    buf[n] = '\0';
    // Compares the text of the link, so one that another simulator has since pointed at its own
    // device stays.
    if (target == buf)
        ::unlink(link.c_str());
}

} // namespace

// Reads the options, opens the line, then the link and the USB services, and only then announces
// the addresses and serves until stopped. Returns 2 for wrong arguments or a command file that
// cannot be opened, 1 when the line, the link or a service cannot be set up, and 0 otherwise.
int main(int argc, char** argv)
{
    std::string link;
    std::string hidSocket;
    // Negative means that --usbip was not given; 0 is a real choice and asks for a free port.
    int usbipPort = -1;
    std::string line;
    std::string version = duvid::sim::Controller::kDefaultVersion;
    bool quiet = false;
    std::string commands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value matches only if another argument follows. A trailing --link
        // therefore falls through to the unknown-argument branch.
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (a == "--hid" && i + 1 < argc) {
            hidSocket = argv[++i];
        } else if (a == "--usbip" && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            // The three parts catch an empty text, trailing characters as in 80x, and numbers out
            // of range. A number too large for long comes back as LONG_MAX and fails the last
            // test.
            if (!*argv[i] || *end || port < 0 || port > 65535) {
                std::fprintf(stderr, "duvid-sim: --usbip wants a TCP port number, not %s\n", argv[i]);
                return 2;
            }
            usbipPort = static_cast<int>(port);
        } else if (a == "--line" && i + 1 < argc) {
            line = argv[++i];
        } else if (a == "--firmware" && i + 1 < argc) {
            version = argv[++i];
        } else if (a == "--version" && i + 1 < argc && argv[i + 1][0] != '-') {
            // The old spelling of --firmware, kept for the scripts that use
            // it: a firmware text never starts with a dash, an option does.
            version = argv[++i];
        } else if (a == "--version") {
            // Reached when --version is the last argument or an option follows: "--version 1.2"
            // sets the firmware text, "--version --quiet" prints this.
            std::printf("duvid-sim %s\n", DUVID_VERSION_TEXT);
            return 0;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--commands" && i + 1 < argc) {
            commands = argv[++i];
        } else {
            std::fprintf(stderr, "duvid-sim: unknown argument %s\n\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    // Where the commands come from: a pipe or a file on standard input, or
    // the one --commands names; never a terminal unless asked, which a
    // shell would stop the simulator for reading in the background.
    int commandFd = -1;
    if (commands == "-") {
        commandFd = STDIN_FILENO;
    } else if (!commands.empty()) {
        commandFd = ::open(commands.c_str(), O_RDONLY | O_CLOEXEC);
        if (commandFd < 0) {
            std::fprintf(stderr, "duvid-sim: --commands %s: %s\n", commands.c_str(), std::strerror(errno));
            return 2;
        }
    } else {
        struct stat in{};
        // A terminal or /dev/null is a character device and matches none of these; commandFd then
        // stays -1, which Run() takes as no commands.
        if (::fstat(STDIN_FILENO, &in) == 0 && (S_ISFIFO(in.st_mode) || S_ISREG(in.st_mode) || S_ISSOCK(in.st_mode)))
            commandFd = STDIN_FILENO;
    }

    duvid::sim::PtyService service(version);
    std::string error;
    if (!(line.empty() ? service.Open(error) : service.OpenLine(line, error))) {
        std::fprintf(stderr, "duvid-sim: %s\n", error.c_str());
        return 1;
    }
    const std::string device = service.DevicePath();
    // From here on the link exists, so each later way out has to remove it.
    if (!link.empty() && !MakeLink(link, device))
        return 1;

    // Declared before the two services that are built on it, so it is destroyed after them.
    duvid::sim::UsbDevices usb;
    duvid::sim::HidSocketService hid(usb);
    duvid::sim::UsbIpService usbip(usb);
    if (!hidSocket.empty() && !hid.Open(hidSocket, error)) {
        std::fprintf(stderr, "duvid-sim: %s\n", error.c_str());
        if (!link.empty())
            RemoveLink(link, device);
        return 1;
    }
    if (usbipPort >= 0 && !usbip.Open(static_cast<uint16_t>(usbipPort), error)) {
        std::fprintf(stderr, "duvid-sim: %s\n", error.c_str());
        if (!link.empty())
            RemoveLink(link, device);
        return 1;
    }
    if (!hidSocket.empty() || usbipPort >= 0) {
        // RunCommand asks this hook first and passes on to the text commands when it returns
        // nothing. Without --hid or --usbip there is no hook.
        service.SetCommandHook([&usb](duvid::sim::Controller& controller, const std::string& command) {
            return duvid::sim::RunUsbCommand(usb, controller, command);
        });
        // Does nothing if the socket was not opened, so --usbip alone needs no test here.
        hid.Start();
        usbip.Start();
    }

    // Set before the handlers go in. The other way round, a signal arriving in between would be
    // swallowed and the simulator would go on running.
    g_service = &service;
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Printed once everything is open, so a script that has read these lines can connect right
    // away.
    std::printf("%s\n", device.c_str());
    if (!link.empty())
        std::printf("link %s -> %s\n", link.c_str(), device.c_str());
    if (!hidSocket.empty())
        std::printf("hid %s\n", hid.Address().c_str());
    if (usbipPort >= 0)
        std::printf("usbip 127.0.0.1:%u\n", static_cast<unsigned>(usbip.Port()));
    // Standard output to a pipe is buffered in full; without this a waiting script would see
    // nothing.
    std::fflush(stdout);

    auto out = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    // Left empty for --quiet; the service tests it before each use.
    duvid::sim::PtyService::TextSink trace;
    if (!quiet)
        trace = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
    service.Run(commandFd, out, trace);

    // A further signal now changes nothing, and the clean-up below runs to its end.
    g_service = nullptr;
    hid.Stop();
    usbip.Stop();
    if (!link.empty())
        RemoveLink(link, device);
    return 0;
}
