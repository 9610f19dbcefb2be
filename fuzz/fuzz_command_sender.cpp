// The owed-ACK accounting of CommandSender over commands one after the
// other, on arbitrary bytes from the line. The first input byte says how
// the bytes arrive, as in fuzz_wait_for_ack: its low four bits k = 0 put
// every byte in the receive queue before the first command; k = 1..15 put
// the first k there and k more at every pause. Its high four bits give the
// number of commands (1..16); the second byte gives each command's number
// of writes (two bits a command, 1..4, in turn). The pause takes no time.
//
// Checks: every command ends, after a bounded number of pauses (the owed
// ACK wait plus, per write, the acknowledge wait); it only takes bytes that
// are in the queue; it is acknowledged only when an ACK was among the bytes
// it took; the ACKs it owes lie between none and its writes (fewer when
// acknowledged).
#include <cstddef>
#include <cstdint>

#include "common/pause.h"
#include "controller/frames.h"
#include "controller/link.h"
#include "fuzz/fuzz_queue.h"
#include "serial/Ports.h"

namespace {

using namespace duvid::controller;

using Line = duvid::fuzz::PacedLine;

Line g_line;
CPorts* g_port = nullptr;

void Deliver(size_t n)
{
    g_line.Deliver(g_port->m_RxQueue, n);
}

void Pause(uint32_t ms)
{
    // The sender pauses 100 ms at a time; any other pause is MyQueue's
    // GetByte waiting for a byte that is not there.
    if (ms != kAckPauseMs)
        __builtin_trap();
    ++g_line.pauses;
    Deliver(g_line.perPause);
}

// Bytes taken from the queue so far: it hands them out in arrival order.
size_t Taken()
{
    return g_line.delivered - g_port->m_RxQueue.GetCount();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    duvid::SetPauseFunction(&Pause);
    g_port = new CPorts;  // never opened: the writes go nowhere, the waits read its queue
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    g_line = Line{};
    g_line.bytes = data + 2;
    g_line.size = size - 2 < MyQueue::kSlots - 1 ? size - 2 : MyQueue::kSlots - 1;
    g_line.perPause = data[0] & 0x0F;
    const int commands = 1 + (data[0] >> 4);

    MyQueue& q = g_port->m_RxQueue;
    q.Clear();
    Deliver(g_line.perPause == 0 ? g_line.size : g_line.perPause);

    const uint8_t frame[] = {DLE, ENQ, STX, 0x02, 0x07};
    CommandSender sender(*g_port);
    for (int c = 0; c < commands; ++c) {
        const int writes = 1 + ((data[1] >> (2 * (c % 4))) & 0x03);
        const size_t takenBefore = Taken();
        const uint32_t pausesBefore = g_line.pauses;

        const int result = sender.Send(frame, writes);

        const size_t takenAfter = Taken();
        if (takenAfter < takenBefore || q.GetCount() > g_line.delivered)
            __builtin_trap();
        bool ackTaken = false;
        for (size_t i = takenBefore; i < takenAfter; ++i)
            ackTaken = ackTaken || g_line.bytes[i] == ACK;
        if (result != 0 && result != -1)
            __builtin_trap();
        if (result == 0 && !ackTaken)
            __builtin_trap();
        const int owed = sender.OwedAcks();
        if (owed < 0 || owed > (result == 0 ? writes - 1 : writes))
            __builtin_trap();
        // The owed ACK wait, then per write the acknowledge wait: its first
        // pause and one for each byte up to the ACK.
        const uint32_t bound = kOwedAckWaitMs / kAckPauseMs + static_cast<uint32_t>(writes) * (2 + kMaxBytesBeforeAck);
        if (g_line.pauses - pausesBefore > bound)
            __builtin_trap();
    }
    return 0;
}
