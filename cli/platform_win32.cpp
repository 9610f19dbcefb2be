#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cli/platform.h"

namespace duvid::cli {

bool StderrIsTerminal()
{
    // A console answers GetConsoleMode; a file, a pipe or the null device
    // does not (GetFileType alone would count the null device as a
    // character device).
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    return ::GetConsoleMode(err, &mode) != 0;
}

size_t TerminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 0;
}

// Windows' device paths are no nodes of a file system, and access to them
// is not a file mode's.
NodeAccess DeviceNodeAccess(const std::string&)
{
    return NodeAccess::NotANode;
}

std::string DeviceNodeText(const std::string&)
{
    return "";
}

std::vector<SerialPortInfo> SerialPorts(const std::string& devicePath)
{
    std::vector<SerialPortInfo> out;
    for (int n = 1; n <= 256; ++n) {
        const std::string name = "COM" + std::to_string(n);
        char target[1024];
        if (::QueryDosDeviceA(name.c_str(), target, sizeof target) == 0)
            continue;
        out.push_back({name, target, n == 5 && devicePath.empty()});
    }
    if (!devicePath.empty())
        out.insert(out.begin(), {devicePath, "COM5's device (--port)", true});
    return out;
}

std::string SchemaFolder()
{
    char path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return "the folder schema beside duvid.exe";
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : folder.substr(0, slash + 1)) + "schema";
}

unsigned long ProcessId()
{
    return ::GetCurrentProcessId();
}

std::vector<std::string> ProcessesHolding(const std::string&)
{
    return {};
}

// Windows gives every user the HID devices: there is no rule to install.
bool HasDeviceRules()
{
    return false;
}

std::string InstalledDeviceRule()
{
    return "";
}

// COM5 is the system's own name there.
const char* Com5FromEnvironment()
{
    return nullptr;
}

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, std::string& reason)
{
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::u8path(path), ec);
    if (ec) {
        reason = ec.message();
        return FileRead::CannotRead;
    }
    if (!std::filesystem::is_regular_file(status))
        return FileRead::NotRegular;
    std::ifstream stream(std::filesystem::u8path(path), std::ios::binary);
    if (!stream)
        return FileRead::CannotRead;
    text.clear();
    char chunk[4096];
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(stream.gcount()));
        if (text.size() > maxBytes)
            return FileRead::TooLong;
    }
    if (stream.bad())
        return FileRead::CannotRead;
    return FileRead::Read;
}

FileTarget WriteTargetOf(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::u8path(path), ec);
    if (ec || !std::filesystem::exists(status))
        return FileTarget::Absent;
    return std::filesystem::is_regular_file(status) ? FileTarget::Regular : FileTarget::NotRegular;
}

bool WriteFileWhole(const std::string& path, const std::string& text, std::string& reason)
{
    // In the C library's words where it has them, as on the other systems.
    auto fail = [&reason](DWORD error) {
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            reason = std::strerror(ENOENT);
            break;
        case ERROR_ACCESS_DENIED:
            reason = std::strerror(EACCES);
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            reason = std::strerror(ENOSPC);
            break;
        default:
            reason = std::system_category().message(static_cast<int>(error));
        }
        return false;
    };
    const std::string temp = path + ".tmp-" + std::to_string(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());
    size_t done = 0;
    while (done < text.size()) {
        DWORD moved = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
        if (!::WriteFile(file, text.data() + done, chunk, &moved, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            ::DeleteFileA(temp.c_str());
            return fail(error);
        }
        done += moved;
    }
    if (!::FlushFileBuffers(file)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::DeleteFileA(temp.c_str());
        return fail(error);
    }
    ::CloseHandle(file);
    if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileA(temp.c_str());
        return fail(error);
    }
    return true;
}

StandardStreams PrepareProcess()
{
    return {};
}

} // namespace duvid::cli
