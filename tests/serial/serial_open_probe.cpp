// Tries to open COM5 from a separate process; exits 0 when the open worked,
// 3 when it was refused.
#include "serial/Ports.h"

int main()
{
    CPorts port;
    return port.Open("COM5", 9600, 8, 0, 0, 0) == 1 ? 0 : 3;
}
