// Tries to open COM5 from a separate process; exits 0 when the open worked,
// 3 when it was refused. With "--uid N" it first becomes user N (group N, no
// supplementary groups) and exits 4 when it cannot. A failed open leaves its
// line on stderr, as the program's own would.
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "serial/Ports.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--uid") == 0) {
        const auto id = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
            return 4;
    }
    CPorts port;
    return port.Open("COM5", 9600, 8, 0, 0, 0) == 1 ? 0 : 3;
}
