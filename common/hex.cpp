#include "common/hex.h"

namespace duvid {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

void AppendHexByte(std::string& out, uint8_t b)
{
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
}

std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out.push_back(' ');
        AppendHexByte(out, bytes[i]);
    }
    return out;
}

std::string Hex4(uint16_t v)
{
    std::string out;
    AppendHexByte(out, static_cast<uint8_t>(v >> 8));
    AppendHexByte(out, static_cast<uint8_t>(v & 0xFF));
    return out;
}

} // namespace duvid
