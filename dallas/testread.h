#pragma once
// The Dallas page's test read, apart from any window: the controller's
// port held open, and every tick the bytes it sent since the last one taken
// into the test text as hexadecimal pairs (dallas/testtext.h). The page
// runs the ticks on its timer and shows the text; it holds the text, as
// what is typed into the field belongs to it too.
#include <cstdint>
#include <string>
#include <vector>

#include "serial/MyQueue.h"

class CPorts;

namespace duvid::dallas {

enum class TestReadStart {
    Started,     // the port is open and the ticks may run
    PortFailed,  // the port could not be opened: nothing runs
};

// What one tick took.
struct TestReadTick {
    std::vector<uint8_t> bytes;  // the bytes appended to the text, in order
};

class DallasTestRead {
public:
    // Empties the test's own ring of bytes, then opens the controller's
    // port.
    TestReadStart Start(CPorts& port);

    // Moves the bytes waiting in the port's receive queue through the ring
    // and appends them to text ("%02X " each, the text kept within
    // kTestTextMaxBytes pairs). The ring takes at most what it holds; what
    // does not fit waits in the receive queue for the next tick, which also
    // keeps each tick's work bounded.
    TestReadTick Tick(CPorts& port, std::string& text);

    // Closes the port: bytes not taken yet go with it.
    void Stop(CPorts& port);

    bool Reading() const { return m_reading; }

private:
    MyQueue m_ring;
    bool m_reading = false;
};

} // namespace duvid::dallas
