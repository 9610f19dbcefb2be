#include "cardreader/protocol.h"

// The readers of the reader's two settings layouts and the display
// defaults, apart from the links: they take bytes from a device and nothing
// else, so the fuzz targets build them on their own.
#include <algorithm>

namespace duvid::cardreader {

namespace {

constexpr char kStartDefaults[] = {'%', ';', ';'};
constexpr char kEndDefaults[] = {'?', '?', '?'};
// The settings report's error report code starts at byte 18.
constexpr uint32_t kUsbErrorCodeStart = 18;

std::string SentinelOrDefault(uint8_t byte, char fallback)
{
    return std::string(1, IsSentinelByte(byte) ? static_cast<char>(byte) : fallback);
}

// The payload as text, up to its first 0x00 byte.
std::string TextUpToNul(std::span<const uint8_t> payload)
{
    const auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    return std::string(payload.begin(), end);
}

} // namespace

char DefaultStartSentinel(int track) { return kStartDefaults[std::clamp(track, 1, 3) - 1]; }
char DefaultEndSentinel(int track) { return kEndDefaults[std::clamp(track, 1, 3) - 1]; }

bool ApplySettingsPayload(std::span<const uint8_t> payload, Settings& s)
{
    if (payload.size() < kSettingsPayloadLength)
        return false;
    // payload[i - 1] is the layout's byte i.
    auto byte = [&](int i) { return payload[static_cast<size_t>(i - 1)]; };
    s.trackPair = byte(1) != 0 ? 1 : 0;
    s.useStartSentinel = byte(2) != 0;
    s.useEndSentinel = byte(3) != 0;
    s.track1 = byte(4) != 0;
    s.track2 = byte(5) != 0;
    s.track3 = byte(6) != 0;
    s.useErrorCode = byte(7) != 0;
    // Byte 8 is not used.
    const uint8_t cr = byte(9);
    if ((cr & 0x07) != 0) {
        s.useCR = true;
        s.cr1 = (cr & 0x01) != 0;
        s.cr2 = (cr & 0x02) != 0;
        s.cr3 = (cr & 0x04) != 0;
    } else {
        // No carriage return at all: the per-track choices are kept for
        // when the user turns it back on.
        s.useCR = false;
    }
    s.startSentinel1 = SentinelOrDefault(byte(10), DefaultStartSentinel(1));
    s.startSentinel2 = SentinelOrDefault(byte(11), DefaultStartSentinel(2));
    s.startSentinel3 = SentinelOrDefault(byte(12), DefaultStartSentinel(3));
    s.endSentinel1 = SentinelOrDefault(byte(13), DefaultEndSentinel(1));
    s.endSentinel2 = SentinelOrDefault(byte(14), DefaultEndSentinel(2));
    s.endSentinel3 = SentinelOrDefault(byte(15), DefaultEndSentinel(3));
    return true;
}

std::string ErrorCodeFromPayload(std::span<const uint8_t> payload)
{
    return TextUpToNul(payload);
}

uint32_t UsbSettingsReportLength(const FeatureReport& r)
{
    return kUsbErrorCodeStart + static_cast<uint32_t>(std::min<size_t>(r[17], kMaxErrorCodeLength));
}

bool ApplyUsbSettingsReport(const FeatureReport& r, Settings& s)
{
    if (r[0] != kFeatureReportId)
        return false;
    s.trackPair = r[1] != 0 ? 1 : 0;
    // With the pair 2/3 the head cannot read track 1.
    s.track1 = r[2] != 0 && s.trackPair == 0;
    s.track2 = r[3] != 0;
    s.track3 = r[4] != 0;
    s.useStartSentinel = r[5] != 0;
    s.useEndSentinel = r[6] != 0;
    s.cr1 = r[7] != 0;
    s.cr2 = r[8] != 0;
    s.cr3 = r[9] != 0;
    // The report has no carriage return switch of its own.
    s.useCR = s.trackPair != 0 ? (s.cr2 || s.cr3) : (s.cr1 || s.cr2);
    s.startSentinel1 = SentinelOrDefault(r[10], DefaultStartSentinel(1));
    s.startSentinel2 = SentinelOrDefault(r[11], DefaultStartSentinel(2));
    s.startSentinel3 = SentinelOrDefault(r[12], DefaultStartSentinel(3));
    s.endSentinel1 = SentinelOrDefault(r[13], DefaultEndSentinel(1));
    s.endSentinel2 = SentinelOrDefault(r[14], DefaultEndSentinel(2));
    s.endSentinel3 = SentinelOrDefault(r[15], DefaultEndSentinel(3));
    s.useErrorCode = r[16] != 0;
    const size_t n = std::min<size_t>(r[17], kMaxErrorCodeLength);
    s.errorCode = TextUpToNul(std::span<const uint8_t>(r).subspan(kUsbErrorCodeStart, n));
    return true;
}

} // namespace duvid::cardreader
