// The simulator's text commands, as duvid-sim with its USB devices takes
// them from its terminal: the input is the lines typed, each run by
// RunUsbCommand and, when that does not know it, by RunTextCommand. After
// the lines, the controller is asked every query the host sends (version,
// the Dallas reader's settings and three codes, the card reader's settings
// and error report code), so that what the commands set goes out on the
// line.
//
// Checks: a refused line says why, as "error: ..."; a line's outcome sends
// at most what it was asked to (a key's bytes, the bytes of "send"). Every
// answer to a query is bounded and well formed: noise bytes, at most one
// ACK, then either nothing or DLE STX, the type, for a code its length byte
// matching the code's length, the payload, the checksum and DLE ETX.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/cardreader_state.h"
#include "sim/commands.h"
#include "sim/controller.h"
#include "sim/usb_commands.h"
#include "sim/usb_devices.h"

namespace {

using namespace duvid::sim;

constexpr uint8_t kDle = 0x10, kEnq = 0x05, kStx = 0x02, kEtx = 0x03, kAck = 0x06, kNoise = 0x15;

// The longest answer a query may get: a queue's worth of noise, the ACK,
// and a frame around the longest payload (a version text is a line).
size_t AnswerBound(size_t inputSize)
{
    return 4096 + 1 + 7 + 255 + inputSize;
}

void CheckAnswer(const Bytes& out, bool codeFrame, size_t inputSize)
{
    if (out.size() > AnswerBound(inputSize))
        __builtin_trap();
    size_t i = 0;
    while (i < out.size() && out[i] == kNoise)
        ++i;
    if (i < out.size() && out[i] == kAck)
        ++i;
    if (i == out.size())
        return;
    // DLE STX type [length] payload sum DLE ETX
    const size_t rest = out.size() - i;
    if (rest < 6 || out[i] != kDle || out[i + 1] != kStx || out[out.size() - 2] != kDle || out.back() != kEtx)
        __builtin_trap();
    if (codeFrame && (rest < 7 || out[i + 3] != rest - 7))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Controller controller;
    UsbDevices devices([] { return uint64_t{0}; });

    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    for (const std::string& line : lines) {
        const auto usb = RunUsbCommand(devices, controller, line);
        const CommandOutcome o = usb ? *usb : RunTextCommand(controller, line);
        if (!o.ok && o.output.rfind("error: ", 0) != 0)
            __builtin_trap();
        // A key's prefix, id and suffix (the codes came from earlier lines,
        // at least two characters a byte), or one byte per word of the line.
        if (o.send.size() > size + 2 * 9)
            __builtin_trap();
        if (o.quit)
            break;
    }

    struct Query {
        uint8_t code;
        bool codeFrame;
    };
    const Query queries[] = {
        {Controller::kQueryVersion, false},
        {DallasFunction::kQuerySettings, false},
        {DallasFunction::kQueryPrefix, true},
        {DallasFunction::kQuerySuffix, true},
        {DallasFunction::kQueryRemoval, true},
        {cardwire::kQuerySettings, false},
        {cardwire::kQueryErrorCode, false},
    };
    for (const Query& q : queries) {
        const uint8_t frame[] = {kDle, kEnq, kStx, q.code, 0xFF};
        CheckAnswer(controller.Receive(frame), q.codeFrame, size);
    }
    return 0;
}
