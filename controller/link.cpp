/*
 * Turns the framing helpers into timed exchanges over a CPorts, along two separate paths. Commands
 * go through CommandSender::Send, which writes a frame, lets WaitForAcks judge the answer and
 * carries the surplus of writes over ACKs into the next Send. Queries go through RunQuery, which
 * skips that wait and leaves the ACK to the reply reader and its pre-ACK limit. Both paths take
 * bytes from the port's one receive queue, so a command and a query running at once on a port
 * would consume each other's answers.
 */
#include "controller/link.h"

#include <utility>

#include "common/pause.h"
#include "serial/Ports.h"

namespace duvid::controller {

int OpenControllerPort(CPorts& port)
{
    if (port.m_bConnected)
        return 0;
    return port.Open(kControllerPortName, kControllerBaudRate, kControllerDataBits, kControllerStopBits,
                     kControllerParity, kControllerFlowControl)
               ? 0
               : -1;
}

void WriteFrame(CPorts& port, std::span<const uint8_t> frame)
{
    port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
}

AckWait WaitForAcks(CPorts& port)
{
    MyQueue& rx = port.m_RxQueue;
    AckWait out;
    int before = 0;
    uint32_t drained = 0;
    duvid::Pause(kAckPauseMs);
    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        if (out.acknowledged) {
            // What follows the ACK is drained without pausing; ACKs among
            // it answer earlier writes of the same command.
            if (b == ACK)
                ++out.acks;
            if (++drained >= kMaxDrainBytes)
                break;
            continue;
        }
        duvid::Pause(kAckPauseMs);
        if (b == ACK) {
            out.acknowledged = true;
            out.acks = 1;
        } else if (++before > kMaxBytesBeforeAck) {
            break;
        }
    }
    return out;
}

int WaitForAck(CPorts& port)
{
    return WaitForAcks(port).acknowledged ? 0 : -1;
}

int CommandSender::DiscardQueued()
{
    MyQueue& rx = m_port.m_RxQueue;
    int acks = 0;
    for (uint32_t n = 0; n < kMaxDrainBytes && !rx.IsEmpty(); ++n)
        if (rx.GetByte() == ACK)
            ++acks;
    return acks;
}

void CommandSender::SetOwedAcksAside()
{
    // More ACKs than were owed make this negative; the loop is then skipped, and the reset to 0
    // keeps the surplus from counting towards a later command.
    m_owed -= DiscardQueued();
    for (uint32_t waited = 0; m_owed > 0 && waited < kOwedAckWaitMs; waited += kAckPauseMs) {
        duvid::Pause(kAckPauseMs);
        m_owed -= DiscardQueued();
    }
    // Whatever did not come in time is given up.
    m_owed = 0;
}

int CommandSender::Send(std::span<const uint8_t> frame, int writes)
{
    if (m_sentBefore)
        SetOwedAcksAside();
    m_sentBefore = true;
    int acks = 0;
    for (int write = 1; write <= writes; ++write) {
        WriteFrame(m_port, frame);
        const AckWait wait = WaitForAcks(m_port);
        acks += wait.acks;
        if (wait.acknowledged) {
            // A first ACK during the third write's wait leaves 3 - 1 = 2 owed. The clamp covers
            // extra 0x06 bytes that push the tally above the writes.
            m_owed = write > acks ? write - acks : 0;
            return 0;
        }
    }
    m_owed = writes > acks ? writes - acks : 0;
    return -1;
}

namespace {

RetryObserver& InstalledRetryObserver()
{
    // Built on the first call, so a setter that runs during another file's static initialisation
    // finds it ready.
    static RetryObserver fn;
    return fn;
}

} // namespace

RetryObserver SetRetryObserver(RetryObserver fn)
{
    return std::exchange(InstalledRetryObserver(), std::move(fn));
}

QueryResult RunQuery(CPorts& port, const QueryForm& form,
                     const std::function<bool(std::span<const uint8_t> payload)>& take)
{
    for (int attempt = 1; attempt <= form.tries; ++attempt) {
        if (attempt > 1) {
            if (const RetryObserver& retrying = InstalledRetryObserver())
                retrying();
            duvid::Pause(form.retryPauseMs);
        }
        if (OpenControllerPort(port) != 0)
            return QueryResult::PortFailed;
        WriteFrame(port, form.frame);
        duvid::Pause(form.replyPauseMs);
        const auto payload = ReadCheckedReply(port.m_RxQueue, form.preAckLimit, form.replyType);
        // Closing before take() runs is harmless to it: the payload is a copy, independent of the
        // queue.
        if (form.closeEachTry)
            port.Close();
        if (payload && take(*payload))
            return QueryResult::Passed;
    }
    return QueryResult::NoReply;
}

VersionQueryResult QueryVersion(CPorts& port, int preAckLimit)
{
    VersionQueryResult out;
    QueryForm form;
    form.frame = BuildCommandFrame(kCmdQueryVersion, kArgQuery);
    form.replyPauseMs = kVersionReplyPauseMs;
    form.preAckLimit = preAckLimit;
    form.replyType = kTypeVersion;
    form.closeEachTry = true;
    // A payload that passed the check ends the query even when empty: the text is then a single
    // space and the number 0.
    out.result = RunQuery(port, form, [&](std::span<const uint8_t> payload) {
        out.text = VersionText(payload);
        out.number = VersionNumber(out.text);
        return true;
    });
    return out;
}

} // namespace duvid::controller
