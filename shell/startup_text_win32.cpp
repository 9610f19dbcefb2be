// On Windows the program is a GUI program: it has a standard output only
// when one was handed to it (redirected, or under Wine from a terminal);
// started from a console it can write to that console; started from the
// desktop it has neither, and shows the text in a message box.
#include <windows.h>


#include "shell/startup_text.h"

namespace duvid::shell {
namespace {

bool WriteAll(HANDLE h, const std::string& text)
{
    if (!h || h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    if (::GetFileType(h) == FILE_TYPE_CHAR) {
        // A console: its own call, which needs no C runtime stream.
        return ::WriteConsoleA(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 ||
               ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    }
    return ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

} // namespace

void ShowStartupText(const std::string& program, const std::string& text, bool error)
{
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (WriteAll(::GetStdHandle(which), text))
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = WriteAll(console, "\r\n" + text);
        if (console != INVALID_HANDLE_VALUE)
            ::CloseHandle(console);
        ::FreeConsole();
        if (written)
            return;
    }
    ::MessageBoxA(nullptr, text.c_str(), program.c_str(), MB_OK | (error ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

std::string StartupEnvironmentHelp()
{
    return {};
}

} // namespace duvid::shell
