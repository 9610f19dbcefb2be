#include "controller/link.h"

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

int WaitForAck(CPorts& port)
{
    MyQueue& rx = port.m_RxQueue;
    bool ackSeen = false;
    duvid::Pause(kAckPauseMs);
    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        if (ackSeen)
            continue;  // what follows the ACK is drained without pausing
        duvid::Pause(kAckPauseMs);
        if (b == ACK)
            ackSeen = true;
    }
    return ackSeen ? 0 : -1;
}

int SendCommand(CPorts& port, std::span<const uint8_t> frame, int writes)
{
    for (int write = 0; write < writes; ++write) {
        WriteFrame(port, frame);
        if (WaitForAck(port) == 0)
            return 0;
    }
    return -1;
}

QueryResult RunQuery(CPorts& port, const QueryForm& form,
                     const std::function<bool(std::span<const uint8_t> payload)>& take)
{
    for (int attempt = 1; attempt <= form.tries; ++attempt) {
        if (attempt > 1)
            duvid::Pause(form.retryPauseMs);
        if (OpenControllerPort(port) != 0)
            return QueryResult::PortFailed;
        WriteFrame(port, form.frame);
        duvid::Pause(form.replyPauseMs);
        const auto payload = ReadCheckedReply(port.m_RxQueue, form.preAckLimit, form.replyType);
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
    out.result = RunQuery(port, form, [&](std::span<const uint8_t> payload) {
        out.text = VersionText(payload);
        out.number = VersionNumber(out.text);
        return true;
    });
    return out;
}

} // namespace duvid::controller
