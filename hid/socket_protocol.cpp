/*
 * Turns messages into bytes and back without touching a socket. Outgoing payloads grow through
 * PutU16 and PutU32, and Frame sets the header in front. Incoming ones are read through a Reader,
 * whose position never passes the end and whose failure sticks, so a decoder can read several
 * fields and test Failed once. EncodeInterfaces and DecodeInterfaces must keep the same field
 * order.
 */
#include "hid/socket_protocol.h"

namespace duvid::hid::wire {

Bytes Frame(uint8_t kind, const Bytes& payload)
{
    Bytes out;
    out.reserve(kHeaderLength + payload.size());
    out.push_back(kind);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ParseHeader(const uint8_t* header, uint8_t& kind, uint32_t& length)
{
    kind = header[0];
    // Lowest byte first: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300. The length is set even when
    // the result is false.
    length = uint32_t(header[1]) | uint32_t(header[2]) << 8 | uint32_t(header[3]) << 16 | uint32_t(header[4]) << 24;
    return length <= kMaxPayload;
}

void PutU16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Reader::U8()
{
    if (m_at + 1 > m_p.size()) {
        m_failed = true;
        return 0;
    }
    return m_p[m_at++];
}

uint16_t Reader::U16()
{
    // A short integer gives zero, not its first bytes.
    if (m_p.size() - m_at < 2) {
        m_failed = true;
        m_at = m_p.size();
        return 0;
    }
    // The low byte needs its own statement, because C++ leaves the order of the two operands of |
    // open.
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
}

uint32_t Reader::U32()
{
    if (m_p.size() - m_at < 4) {
        m_failed = true;
        m_at = m_p.size();
        return 0;
    }
    const uint32_t lo = U16();
    return lo | uint32_t(U16()) << 16;
}

Bytes Reader::Take(size_t n)
{
    // m_at never exceeds the size, so this subtraction cannot wrap, whereas m_at + n could for a
    // huge n.
    if (n > m_p.size() - m_at) {
        m_failed = true;
        m_at = m_p.size();
        return {};
    }
    Bytes out(m_p.begin() + static_cast<std::ptrdiff_t>(m_at), m_p.begin() + static_cast<std::ptrdiff_t>(m_at + n));
    m_at += n;
    return out;
}

Bytes Reader::Rest()
{
    return Take(m_p.size() - m_at);
}

Bytes EncodeInterfaces(const std::vector<EnumeratedInterface>& interfaces)
{
    Bytes out;
    PutU16(out, static_cast<uint16_t>(interfaces.size()));
    for (const EnumeratedInterface& i : interfaces) {
        out.push_back(static_cast<uint8_t>(i.probe));
        PutU16(out, i.attributes.vendorId);
        PutU16(out, i.attributes.productId);
        PutU16(out, i.attributes.versionNumber);
        PutU16(out, static_cast<uint16_t>(i.path.size()));
        out.insert(out.end(), i.path.begin(), i.path.end());
    }
    return out;
}

bool DecodeInterfaces(const Bytes& payload, std::vector<EnumeratedInterface>& interfaces)
{
    Reader r(payload);
    const uint16_t count = r.U16();
    interfaces.clear();
    // A count larger than the payload holds ends at the first short read; that partial entry is
    // still appended, so the list counts only when the result is true.
    for (uint16_t n = 0; n < count && !r.Failed(); ++n) {
        EnumeratedInterface i;
        const uint8_t probe = r.U8();
        if (probe > static_cast<uint8_t>(HidProbe::AttributesFailed))
            return false;
        i.probe = static_cast<HidProbe>(probe);
        i.attributes.vendorId = r.U16();
        i.attributes.productId = r.U16();
        i.attributes.versionNumber = r.U16();
        const Bytes path = r.Take(r.U16());
        i.path.assign(path.begin(), path.end());
        interfaces.push_back(std::move(i));
    }
    // Bytes left over after the last entry also make the payload invalid.
    return !r.Failed() && r.AtEnd();
}

} // namespace duvid::hid::wire
