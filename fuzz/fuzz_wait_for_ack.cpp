// WaitForAck on arbitrary bytes from the line. The first input byte says
// how the bytes arrive: its low four bits k = 0 put every byte in the
// receive queue before the wait; k = 1..15 put the first k there and k more
// at every pause, as the reader thread does while the window thread sleeps.
// The pause itself takes no time.
//
// Checks: the wait always ends; it only takes bytes that are in the queue
// (it never waits on an empty queue, which MyQueue::GetByte would do in
// 10 ms pauses); a 0 result means a 0x06 was among the bytes it took; a
// first byte 0x06 is an ACK; every pause after the first one stands for a
// byte taken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pause.h"
#include "controller/frames.h"
#include "controller/link.h"
#include "fuzz/fuzz_queue.h"
#include "serial/Ports.h"

namespace {

using Line = duvid::fuzz::PacedLine;

Line g_line;
CPorts* g_port = nullptr;

void Deliver(size_t n)
{
    g_line.Deliver(g_port->m_RxQueue, n);
}

void Pause(uint32_t ms)
{
    // The acknowledge wait pauses 100 ms at a time; any other pause is
    // MyQueue::GetByte waiting for a byte that is not there.
    if (ms != duvid::controller::kAckPauseMs)
        __builtin_trap();
    ++g_line.pauses;
    Deliver(g_line.perPause);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    duvid::SetPauseFunction(&Pause);
    g_port = new CPorts;  // never opened: the wait only reads its queue
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_line = Line{};
    g_line.bytes = data + 1;
    // Never more than the queue holds, whatever the pace of arrival.
    g_line.size = size - 1 < MyQueue::kSlots - 1 ? size - 1 : MyQueue::kSlots - 1;
    g_line.perPause = data[0] & 0x0F;

    MyQueue& q = g_port->m_RxQueue;
    q.Clear();
    Deliver(g_line.perPause == 0 ? g_line.size : g_line.perPause);
    const bool firstIsAck = g_line.delivered > 0 && g_line.bytes[0] == duvid::controller::ACK;

    const int result = duvid::controller::WaitForAck(*g_port);

    const size_t left = q.GetCount();
    if (left > g_line.delivered)
        __builtin_trap();
    const size_t taken = g_line.delivered - left;
    bool ackTaken = false;
    for (size_t i = 0; i < taken; ++i)
        ackTaken = ackTaken || g_line.bytes[i] == duvid::controller::ACK;

    if (result != 0 && result != -1)
        __builtin_trap();
    if (result == 0 && !ackTaken)
        __builtin_trap();
    if (firstIsAck && result != 0)
        __builtin_trap();
    if (g_line.pauses < 1 || g_line.pauses > 1 + taken)
        __builtin_trap();
    return 0;
}
