#include "sim/cardreader_usb.h"

#include "sim/recent.h"

#include <algorithm>
#include <cstdio>

#include "hid/hid.h"
#include "sim/controller.h"

namespace duvid::sim {
namespace {

constexpr uint8_t kSetup = 'S';
constexpr uint8_t kSetupStart = 'I';
constexpr uint8_t kSetupEnd = 'O';
// What the settings report carries in byte 0 under the wrong-report-id fault.
constexpr uint8_t kWrongReportId = 0x02;

} // namespace

bool UsbCardReader::FeatureReportLength(uint32_t& length)
{
    length = cardwire::kUsbReportLength;
    return true;
}

bool UsbCardReader::SetFeature(const uint8_t* report, uint32_t length)
{
    if (length != cardwire::kUsbReportLength)
        return false;
    KeepRecent(m_writes, std::vector<uint8_t>(report, report + length));
    if (report[0] != cardwire::kUsbReportId)
        return false;
    if (report[1] != wire::kDle || report[2] != wire::kEnq || report[3] != wire::kStx) {
        ++m_ignored;
        return true;
    }
    const uint8_t code = report[4];
    const uint8_t argument = report[5];
    if (code == kSetup && argument == kSetupStart) {
        if (faults.refuseSetupStart)
            return false;
        m_inSetup = true;
        return true;
    }
    if (code == kSetup && argument == kSetupEnd) {
        if (faults.refuseSetupEnd)
            return false;
        m_inSetup = false;
        return true;
    }
    if (faults.refuseCode == code)
        return false;
    // The characters of the error report code follow its length; a length
    // that does not fit the report is refused by the command itself.
    const size_t trailing = std::min<size_t>(CardReaderTrailing(code, argument), length - 6);
    const Bytes data(report + 6, report + 6 + trailing);
    if (!m_inSetup || !ApplyCardReaderCommand(m_state, code, argument, data))
        ++m_ignored;
    return true;
}

bool UsbCardReader::GetFeature(uint8_t* report, uint32_t length)
{
    // The caller names the report it wants in byte 0, which may be read only once the length is
    // known not to be zero.
    if (faults.refuseRead || length == 0 || report[0] != cardwire::kUsbReportId)
        return false;
    auto settings = CardReaderUsbReport(m_state);
    // The fault alters the outgoing copy and not the stored settings.
    if (faults.wrongReportId)
        settings[0] = kWrongReportId;
    // A buffer longer than the report gets a zero tail, a shorter one gets the report's beginning.
    std::fill(report, report + length, uint8_t{0});
    std::copy_n(settings.begin(), std::min<size_t>(settings.size(), length), report);
    return true;
}

bool UsbCardReader::SetOutputReport(const uint8_t*, uint32_t)
{
    return false;
}

bool UsbCardReader::GetInputReport(uint8_t*, uint32_t)
{
    return false;
}

std::vector<std::string> UsbCardReader::Describe() const
{
    std::vector<std::string> lines;
    char line[160];
    std::snprintf(line, sizeof line, "usb card reader: %s, release 0x%04X (%s), setup %s, ignored commands %d",
                  present ? "plugged in" : "unplugged", release, hid::HidVersionText(release).c_str(),
                  m_inSetup ? "open" : "closed", m_ignored);
    lines.push_back(line);
    for (const std::string& l : DescribeCardReader(m_state, "usb card reader"))
        lines.push_back(l);
    std::string f;
    auto add = [&f](const std::string& s) { f += (f.empty() ? "" : ", ") + s; };
    if (faults.refuseSetupStart)
        add("setup start refused");
    if (faults.refuseSetupEnd)
        add("setup end refused");
    if (faults.refuseRead)
        add("read refused");
    if (faults.wrongReportId)
        add("wrong report id");
    if (faults.refuseCode >= 0) {
        std::snprintf(line, sizeof line, "command %02X refused", faults.refuseCode);
        add(line);
    }
    if (faults.lateMs > 0) {
        std::snprintf(line, sizeof line, "answers %u ms late", faults.lateMs);
        add(line);
    }
    lines.push_back("usb card reader faults: " + (f.empty() ? std::string("none") : f));
    return lines;
}

} // namespace duvid::sim
