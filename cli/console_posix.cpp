/*
 * Asks isatty about stderr; only an answer of 1 counts.
 */
#include <unistd.h>

#include "cli/console.h"

namespace duvid::cli {

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace duvid::cli
