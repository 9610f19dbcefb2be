#pragma once
// What the command line asks of the system beyond the serial and HID
// layers, one file a platform (platform_posix.cpp, platform_win32.cpp;
// CMake's DUVID_CLI_PLATFORM chooses), as the serial line keeps port_posix
// and port_win32 behind one header: no portable file of cli/ asks which
// platform it is built for.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace duvid::cli {

// Whether stderr is a terminal: the progress line is drawn only there.
bool StderrIsTerminal();
// The width in columns of the terminal that standard output is; 0 when it
// is none, or its width is not known.
size_t TerminalWidth();

// How a device's path stands for this user.
enum class NodeAccess {
    NotANode,  // no node of the file system: the simulator's names, Windows' device paths
    Missing,   // a node's path that nothing is at now
    NoAccess,  // there, and this user may not read and write it
    Usable,
};
NodeAccess DeviceNodeAccess(const std::string& path);
// A device node's type, mode and group, as "crw-rw---- group dialout";
// empty for what is not a node there.
std::string DeviceNodeText(const std::string& path);
// The processes that hold path open, each as "1234 (duvid)", where the
// system tells (Linux's /proc); none elsewhere.
std::vector<std::string> ProcessesHolding(const std::string& path);
// This process's id.
unsigned long ProcessId();

// A serial port of the system, for duvid list.
struct SerialPortInfo {
    std::string path;  // "/dev/ttyS4", "COM5"
    std::string what;  // its driver and kind, where the system tells
    bool com5 = false; // the device that COM5 opens
};
// The serial ports there are (Linux: those with a device behind them;
// Windows: the COMn names defined), and COM5's device among them, which
// devicePath (--port) or DUVID_COM5 may name instead of its own.
std::vector<SerialPortInfo> SerialPorts(const std::string& devicePath);
// Where the package puts the schema files of the JSON output: the data
// folder on Linux, the folder schema beside duvid.exe on Windows.
std::string SchemaFolder();

// The rules by which the system's device manager gives the user at the
// seat the two USB devices: whether this platform has such rules (udev),
// and the path of the package's rule file where one is installed (empty
// when none is).
bool HasDeviceRules();
std::string InstalledDeviceRule();

// The device path that the environment gives COM5 (DUVID_COM5) where the
// serial layer reads one; nullptr where it reads none, or it is unset.
const char* Com5FromEnvironment();

// Reads the regular file at path whole, without waiting on what is not a
// regular file (a FIFO's open would wait for a writer forever), and gives
// up past maxBytes. reason: the system's words for a failed read.
enum class FileRead { Read, CannotRead, NotRegular, TooLong };
FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, std::string& reason);

// What stands at a path that a file is to be written at: nothing yet, a
// regular file (or a link to one), or something else (a FIFO, a device, a
// directory), which is not written over.
enum class FileTarget { Absent, Regular, NotRegular };
FileTarget WriteTargetOf(const std::string& path);

// Writes text as the whole file at path: into a new file beside it (with
// the mode of the file it replaces), flushed to the disk and renamed over
// path, so that path holds its old content or all of the new one, whatever
// ends the program meanwhile or however full the disk is. A link is
// followed: the file it points to is replaced. reason: the system's words
// for a failure.
bool WriteFileWhole(const std::string& path, const std::string& text, std::string& reason);

// Sets the process up for the command line, once, before anything runs:
// a file size limit makes a write fail (reported) rather than end the
// process, and a standard stream that was closed is held open on the null
// device, so that no port or socket opened later takes its place. Tells
// which were closed.
struct StandardStreams {
    bool inClosed = false;
    bool outClosed = false;
    bool errClosed = false;
};
StandardStreams PrepareProcess();

} // namespace duvid::cli
