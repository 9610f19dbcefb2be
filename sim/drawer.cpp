/*
 * Answers HID reports as the drawer controller would, from a few fields kept in memory.
 * SetOutputReport decodes a three-byte command and changes the drawers, the charge or the supply;
 * GetInputReport packs that same state into three bytes. Nothing runs in the background: a charge
 * is an end time that Charging() compares with the clock whenever it is asked. The late-answer
 * times are only printed here, not waited for.
 */
#include "sim/drawer.h"

#include "sim/recent.h"

#include <chrono>
#include <cstdio>

#include "hid/hid.h"

namespace duvid::sim {
namespace {

uint64_t SteadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    // Room for a space, two hex digits and the terminating zero, the longest piece one byte makes.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
        s += b;
    }
    return s;
}

} // namespace

// Calling an empty std::function throws, so SteadyMs takes its place.
UsbDrawer::UsbDrawer(Clock now) : m_now(now ? std::move(now) : Clock(SteadyMs)) {}

void UsbDrawer::Close(int drawer)
{
    // Any number but 2 means drawer 1, so no argument can index outside the array.
    m_open[drawer == 2 ? 1 : 0] = false;
}

void UsbDrawer::OpenByHand(int drawer)
{
    m_open[drawer == 2 ? 1 : 0] = true;
}

bool UsbDrawer::Charging() const
{
    if (!m_charging)
        return false;
    // The end time itself no longer counts: with m_chargeEnds at 2500, a clock of 2499 gives true
    // and 2500 gives false.
    return m_chargingForever || m_now() < m_chargeEnds;
}

void UsbDrawer::SetChargingForever(bool on)
{
    // A charge that has already ended must not come back.
    m_charging = Charging();
    m_chargingForever = on;
}

void UsbDrawer::StopCharging()
{
    m_charging = false;
}

uint8_t UsbDrawer::StatusByte() const
{
    uint8_t status = 0;
    // One bit stands for both drawers. With drawer 2 open and a charge running the result is 0x01
    // | 0x02 = 0x03.
    if (m_open[0] || m_open[1])
        status |= 0x01;
    if (Charging())
        status |= 0x02;
    return status;
}

bool UsbDrawer::FeatureReportLength(uint32_t& length)
{
    length = 0;
    return true;
}

bool UsbDrawer::SetFeature(const uint8_t*, uint32_t)
{
    return false;
}

bool UsbDrawer::GetFeature(uint8_t*, uint32_t)
{
    return false;
}

bool UsbDrawer::SetOutputReport(const uint8_t* report, uint32_t length)
{
    if (faults.refuseOutput || length != 3 || report[0] != 0x00)
        return false;
    // Kept before the command is decoded, so ignored and unknown ones are recorded too.
    KeepRecent(m_outputs, std::vector<uint8_t>(report, report + length));
    ++m_outputCount;
    const uint8_t target = report[1];
    const uint8_t action = report[2];
    if ((target == 0x01 || target == 0x02) && action == 0x01) {
        if (faults.ignoreOpens)
            return true;
        // With the default 1500 ms, an open at 1000 charges until 2500: a command for either
        // drawer at 1200 is only counted, and one at 2500 works.
        if (Charging()) {
            ++m_ignoredOpens;
            return true;
        }
        m_open[target - 1] = true;
        m_charging = true;
        // Fixed at the open, so a later change of chargingMs counts from the next open on.
        m_chargeEnds = m_now() + chargingMs;
    } else if (target == 0x01 && action == 0x12) {
        m_supply = kSupply12V;
    } else if (target == 0x01 && action == 0x24) {
        m_supply = kSupply24V;
    } else {
        ++m_unknown;
    }
    return true;
}

bool UsbDrawer::GetInputReport(uint8_t* report, uint32_t length)
{
    // Counts down on each read, even one of the wrong length. Set to 2, it fails two reads and
    // leaves the third to the checks below.
    if (faults.refuseInputs > 0) {
        --faults.refuseInputs;
        return false;
    }
    if (faults.refuseInput || length != 3)
        return false;
    report[0] = 0x00;
    report[1] = StatusByte();
    report[2] = m_supply;
    return true;
}

std::vector<std::string> UsbDrawer::Describe() const
{
    std::vector<std::string> lines;
    char line[128];
    std::snprintf(line, sizeof line, "drawer release: 0x%04X (%s)", release, hid::HidVersionText(release).c_str());
    lines.push_back(line);
    lines.push_back(std::string("drawer 1: ") + (m_open[0] ? "open" : "closed"));
    lines.push_back(std::string("drawer 2: ") + (m_open[1] ? "open" : "closed"));
    if (!Charging()) {
        lines.push_back("charging: no");
    } else if (m_chargingForever) {
        lines.push_back("charging: yes, for ever");
    } else {
        std::snprintf(line, sizeof line, "charging: yes, %llu ms left",
                      static_cast<unsigned long long>(m_chargeEnds - m_now()));
        lines.push_back(line);
    }
    std::snprintf(line, sizeof line, "charging period: %u ms", chargingMs);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "supply: %dV", SupplyVolts());
    lines.push_back(line);
    std::snprintf(line, sizeof line, "status report: 00 %02X %02X", StatusByte(), m_supply);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "output reports: %zu%s%s", m_outputCount, m_outputs.empty() ? "" : ", last ",
                  m_outputs.empty() ? "" : Hex(m_outputs.back()).c_str());
    lines.push_back(line);
    std::snprintf(line, sizeof line, "opens ignored while charging: %d, unknown commands: %d", m_ignoredOpens, m_unknown);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "late answers: status %u ms, commands %u ms", faults.lateStatusMs,
                  faults.lateCommandMs);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "faults: input %s, output %s, charging-forever %s", faults.refuseInput ? "refused" : "ok",
                  faults.refuseOutput ? "refused" : "ok", m_chargingForever ? "on" : "off");
    lines.push_back(line);
    std::snprintf(line, sizeof line, "faults ahead: input reads to refuse %u, opens ignored %s", faults.refuseInputs,
                  faults.ignoreOpens ? "on" : "off");
    lines.push_back(line);
    return lines;
}

} // namespace duvid::sim
