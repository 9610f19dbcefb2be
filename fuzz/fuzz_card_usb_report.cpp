// The card reader's USB settings report: any 32 bytes read into the record.
// The rules must hold whatever the device sent: one printable character per
// sentinel, track 1 off with the pair 2/3, the carriage return switch
// derived from the pair's two tracks, an error report code of at most 9
// characters with no 0x00 in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cardreader/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace duvid::cardreader;
    duvid::cardreader::FeatureReport report{};
    std::copy_n(data, std::min(size, report.size()), report.begin());

    Settings s;
    s.errorCode = "keep";
    const Settings original = s;
    if (!ApplyUsbSettingsReport(report, s)) {
        if (report[0] == 0x01 || !(s == original))
            __builtin_trap();
        return 0;
    }
    for (const std::string* t : {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3, &s.endSentinel1,
                                 &s.endSentinel2, &s.endSentinel3}) {
        if (t->size() != 1 || !IsSentinelByte(static_cast<uint8_t>((*t)[0])))
            __builtin_trap();
    }
    if (s.trackPair == 1 && s.track1)
        __builtin_trap();
    if (s.useCR != (s.trackPair == 1 ? (s.cr2 || s.cr3) : (s.cr1 || s.cr2)))
        __builtin_trap();
    if (s.errorCode.size() > kMaxErrorCodeLength || s.errorCode.find('\0') != std::string::npos)
        __builtin_trap();
    return 0;
}
