/*
 * Carries the controller's bytes from the port's receive queue through a private ring into
 * hexadecimal text, between a Start that opens the port and a Stop that closes it.
 */
#include "dallas/testread.h"

#include "controller/link.h"
#include "dallas/testtext.h"
#include "serial/Ports.h"

namespace duvid::dallas {

TestReadStart DallasTestRead::Start(CPorts& port)
{
    m_ring.Clear();
    if (controller::OpenControllerPort(port) != 0)
        return TestReadStart::PortFailed;
    // Reached only when the open returned 0; a failed open leaves the flag as it was.
    m_reading = true;
    return TestReadStart::Started;
}

TestReadTick DallasTestRead::Tick(CPorts& port, std::string& text)
{
    MyQueue& rx = port.m_RxQueue;
    // Past kSlots - 1 the ring would wrap onto bytes not yet shown.
    while (!rx.IsEmpty() && m_ring.GetCount() < MyQueue::kSlots - 1)
        m_ring.PutByte(rx.GetByte());
    TestReadTick tick;
    while (!m_ring.IsEmpty())
        tick.bytes.push_back(m_ring.GetByte());
    AppendTestBytes(text, tick.bytes, kTestTextMaxBytes);
    return tick;
}

void DallasTestRead::Stop(CPorts& port)
{
    port.Close();
    m_reading = false;
}

} // namespace duvid::dallas
