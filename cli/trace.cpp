#include "cli/trace.h"

#include "common/display.h"
#include "common/hex.h"

#include <cmath>
#include <cstdio>
#include <vector>


namespace duvid::cli {

// Measured on the steady clock, so setting the system time during a run cannot make the stamps
// jump or run backwards.
double TraceLog::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void TraceLog::Write(const std::string& line)
{
    char stamp[32];
    // The number is padded to eight characters, so the lines stay aligned up to 9999.999 seconds;
    // after that the stamp just grows wider.
    std::snprintf(stamp, sizeof stamp, "[%8.3f] ", Seconds());
    m_to.Line(stamp + line);
}

void TraceLog::WriteJson(Json line)
{
    // Milliseconds, as the text's stamp has them.
    Json j = {{"t", std::round(Seconds() * 1000.0) / 1000.0}};
    // The merge overwrites members of the same name, so a "t" in line would replace the stamp.
    j.update(line);
    // The indent of -1 keeps the object on one line, as JSON Lines needs. With the replace
    // handler, text that is not valid UTF-8 gets replacement characters, where the default handler
    // would throw out of the traced call.
    m_to.Line(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void TraceLog::Bytes(const std::string& who, const char* what, char direction, const uint8_t* data, size_t size)
{
    if (m_json) {
        Json j = {{"device", who}};
        // The serial line passes an empty what, which leaves "transfer" out; the HID calls name
        // the kind of report.
        if (what && *what)
            j["transfer"] = what;
        j["direction"] = direction == '>' ? "out" : "in";
        j["bytes"] = HexPairs(data, size);
        WriteJson(std::move(j));
        return;
    }
    std::string line = who;
    if (what && *what)
        line += std::string(" ") + what;
    line += ' ';
    line += direction;
    if (size) {
        line += ' ';
        line += HexPairs(data, size);
    }
    Write(line);
}

void TraceLog::Note(const std::string& who, const std::string& text)
{
    if (m_json) {
        WriteJson({{"device", who}, {"note", text}});
        return;
    }
    // A path or a name may come from outside (a socket, an argument).
    Write(who + " " + ForDisplay(text));
}

namespace {

// The opened line with its transfers traced; everything else passes on.
class TracingLine final : public serial::ISerialLine {
public:
    TracingLine(std::unique_ptr<serial::ISerialLine> inner, std::string name, TraceLog& log)
        : m_inner(std::move(inner)), m_name(std::move(name)), m_log(log)
    {
    }
    // The body runs before m_inner is destroyed, so "closed" is logged just before the inner line
    // goes away.
    ~TracingLine() override { m_log.Note(m_name, "closed"); }

    bool RequestBuffers(uint32_t in, uint32_t out) override { return m_inner->RequestBuffers(in, out); }
    bool SetTimeouts(uint32_t ms) override { return m_inner->SetTimeouts(ms); }
    bool ApplyLineSettings(const serial::LineSettings& s) override { return m_inner->ApplyLineSettings(s); }
    bool Purge() override { return m_inner->Purge(); }
    bool SetRxEventMask() override { return m_inner->SetRxEventMask(); }
    bool WaitEvent(uint32_t& mask) override { return m_inner->WaitEvent(mask); }
    int32_t ClearErrorAndCountWaiting() override { return m_inner->ClearErrorAndCountWaiting(); }
    void ClearError() override { m_inner->ClearError(); }
    bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) override
    {
        const bool ok = m_inner->Read(buffer, n, moved);
        // Goes by the count and not by ok: bytes that arrived before a failure are still shown,
        // and a read that brought none writes no line, which keeps idle polling out of the trace.
        if (moved)
            m_log.Bytes(m_name, "", '<', buffer, moved);
        return ok;
    }
    bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) override
    {
        const bool ok = m_inner->Write(data, n, moved);
        // Shows all n bytes offered, even when fewer were taken; the note then gives the count, as
        // in "write: 3 of 5 bytes went out".
        m_log.Bytes(m_name, "", '>', data, n);
        if (!ok || moved != n)
            m_log.Note(m_name, "write: " + std::to_string(moved) + " of " + std::to_string(n) + " bytes went out");
        return ok;
    }
    uint32_t LastError() const override { return m_inner->LastError(); }
    void Cancel() override { m_inner->Cancel(); }

private:
    std::unique_ptr<serial::ISerialLine> m_inner;
    std::string m_name;
    TraceLog& m_log;
};

class TracingInterfaceSet final : public hid::IHidInterfaceSet {
public:
    TracingInterfaceSet(std::unique_ptr<hid::IHidInterfaceSet> inner, TracingHid& owner)
        : m_inner(std::move(inner)), m_owner(owner)
    {
    }
    hid::HidPathStep InterfacePath(uint32_t index, std::string& path) override
    {
        return m_inner->InterfacePath(index, path);
    }
    hid::HidProbe ReadAttributes(uint32_t index, const std::string& path, hid::HidAttributes& attributes) override
    {
        const hid::HidProbe probe = m_inner->ReadAttributes(index, path, attributes);
        // With any other answer the ids may not be filled in, so nothing is learnt and the device
        // goes by its path if it is opened.
        if (probe == hid::HidProbe::Attributes)
            m_owner.Learn(path, attributes);
        return probe;
    }

private:
    std::unique_ptr<hid::IHidInterfaceSet> m_inner;
    TracingHid& m_owner;
};

} // namespace

std::unique_ptr<serial::ISerialLine> TracingSerialDriver::Open(const std::string& portName,
                                                               const std::string& devicePath,
                                                               serial::OpenFailure& failure)
{
    std::unique_ptr<serial::ISerialLine> line = m_inner.Open(portName, devicePath, failure);
    if (!line) {
        m_log.Note(portName, "open " + failure.devicePath + " failed");
        return nullptr;
    }
    m_log.Note(portName, "open " + failure.devicePath);
    return std::make_unique<TracingLine>(std::move(line), portName, m_log);
}

void TracingHid::Learn(const std::string& path, const hid::HidAttributes& a)
{
    m_names[path] = "hid " + Hex4(a.vendorId) + ":" + Hex4(a.productId);
}

std::unique_ptr<hid::IHidInterfaceSet> TracingHid::PresentInterfaces()
{
    std::unique_ptr<hid::IHidInterfaceSet> set = m_inner.PresentInterfaces();
    // A null set is handed on as null, since the wrapper calls its inner set without checking it.
    if (!set)
        return nullptr;
    // The set keeps a reference to this object for Learn, so it must not outlive it.
    return std::make_unique<TracingInterfaceSet>(std::move(set), *this);
}

hid::HidHandle TracingHid::Open(const std::string& path)
{
    const hid::HidHandle h = m_inner.Open(path);
    const auto known = m_names.find(path);
    const std::string name = known != m_names.end() ? known->second : "hid " + path;
    if (hid::IsValid(h)) {
        // The later calls get the handle alone, so the name is filed under its value. A failed
        // open leaves no entry.
        m_openNames[h.value] = name;
        m_log.Note(name, "open " + path);
    } else {
        m_log.Note(name, "open " + path + " failed");
    }
    return h;
}

void TracingHid::Close(hid::HidHandle device)
{
    // The name is read before its entry is erased, and the entry goes before the handle is closed,
    // since the system may give a closed handle's value to the next device opened.
    m_log.Note(Name(device), "closed");
    m_openNames.erase(device.value);
    m_inner.Close(device);
}

bool TracingHid::FeatureReportLength(hid::HidHandle device, uint32_t& length)
{
    return m_inner.FeatureReportLength(device, length);
}

std::string TracingHid::Name(hid::HidHandle device) const
{
    const auto it = m_openNames.find(device.value);
    // A handle that was not opened through this object is still traced, under the bare name "hid".
    return it != m_openNames.end() ? it->second : "hid";
}

// Shared by the two calls that read a report. A failed read has no bytes to show, so it becomes a
// note such as "input < failed", and report is not looked at.
void TracingHid::Transfer(hid::HidHandle device, const char* what, char direction, bool ok, const uint8_t* report,
                          uint32_t length)
{
    if (ok)
        m_log.Bytes(Name(device), what, direction, report, length);
    else
        m_log.Note(Name(device), std::string(what) + " " + direction + " failed");
}

bool TracingHid::SetFeature(hid::HidHandle device, const uint8_t* report, uint32_t length)
{
    const bool ok = m_inner.SetFeature(device, report, length);
    // What was offered goes out whether or not the device takes it.
    m_log.Bytes(Name(device), ok ? "feature" : "feature (refused)", '>', report, length);
    return ok;
}

std::optional<uint32_t> TracingHid::GetFeature(hid::HidHandle device, uint8_t* report, uint32_t length)
{
    const std::optional<uint32_t> given = m_inner.GetFeature(device, report, length);
    // Only the bytes the device gave.
    Transfer(device, "feature", '<', given.has_value(), report, given.value_or(0));
    return given;
}

hid::HidSend TracingHid::SetOutputReport(hid::HidHandle device, const uint8_t* report, uint32_t length)
{
    const hid::HidSend sent = m_inner.SetOutputReport(device, report, length);
    const char* what = "output";
    // There is no default, so a compiler that warns of unhandled enumerators points here when one
    // is added; until it has a case it is traced as plain "output".
    switch (sent) {
    case hid::HidSend::Sent: break;
    case hid::HidSend::Refused: what = "output (refused)"; break;
    case hid::HidSend::NotSent: what = "output (not sent)"; break;
    case hid::HidSend::NoAnswer: what = "output (no answer)"; break;
    }
    m_log.Bytes(Name(device), what, '>', report, length);
    return sent;
}

std::optional<uint32_t> TracingHid::GetInputReport(hid::HidHandle device, uint8_t* report, uint32_t length)
{
    const std::optional<uint32_t> given = m_inner.GetInputReport(device, report, length);
    Transfer(device, "input", '<', given.has_value(), report, given.value_or(0));
    return given;
}

} // namespace duvid::cli
