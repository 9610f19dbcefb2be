#include <windows.h>

#include "cli/console.h"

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

} // namespace duvid::cli
