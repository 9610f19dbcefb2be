#pragma once
// --trace: every byte on the serial line and every HID report, both
// directions, each line with the seconds since duvid started. The tracers
// sit between the sequences and the platform's serial driver and HID
// access, so they see exactly what goes over the wire and nothing is
// traced twice.
//
//   [   0.512] COM5 > 10 05 02 10 FF
//   [   1.013] COM5 < 06 10 02 56 53 54 44 20 32 2E 30 32 E7 10 03
//   [   2.100] hid 1C8A:0202 input < 00 00 01
//
// With --json each line is a JSON object instead (JSON Lines):
//   {"t":0.512,"device":"COM5","direction":"out","bytes":"10 05 02 10 FF"}
//   {"t":2.1,"device":"hid 1C8A:0202","transfer":"input","direction":"in","bytes":"00 00 01"}
//   {"t":2.2,"device":"COM5","note":"closed"}
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "cli/line_writer.h"
#include "cli/report.h"
#include "hid/platform.h"
#include "serial/line.h"

namespace duvid::cli {

// The lines, written whole through the stream's one LineWriter: the
// serial reader thread and the main thread both write, and so does the
// reader thread's message sink.
class TraceLog {
public:
    explicit TraceLog(LineWriter& to, bool json = false)
        : m_to(to), m_json(json), m_start(std::chrono::steady_clock::now())
    {
    }
    // "[   0.512] who > 10 05 02"; direction '>' to the device, '<' from it.
    void Bytes(const std::string& who, const char* what, char direction, const uint8_t* data, size_t size);
    // "[   0.512] who text".
    void Note(const std::string& who, const std::string& text);

private:
    void Write(const std::string& line);
    void WriteJson(Json line);
    double Seconds() const;

    LineWriter& m_to;
    bool m_json;
    std::chrono::steady_clock::time_point m_start;
};

// Opens through inner and traces the opened line's writes and reads.
class TracingSerialDriver final : public serial::ISerialDriver {
public:
    TracingSerialDriver(serial::ISerialDriver& inner, TraceLog& log) : m_inner(inner), m_log(log) {}
    std::unique_ptr<serial::ISerialLine> Open(const std::string& portName, const std::string& devicePath,
                                              serial::OpenFailure& failure) override;

private:
    serial::ISerialDriver& m_inner;
    TraceLog& m_log;
};

// Passes every call on to inner and traces the report transfers, naming
// each device by the ids its search read.
class TracingHid final : public hid::IHidPlatform {
public:
    TracingHid(hid::IHidPlatform& inner, TraceLog& log) : m_inner(inner), m_log(log) {}

    std::unique_ptr<hid::IHidInterfaceSet> PresentInterfaces() override;
    hid::HidHandle Open(const std::string& path) override;
    void Close(hid::HidHandle device) override;
    bool FeatureReportLength(hid::HidHandle device, uint32_t& length) override;
    bool SetFeature(hid::HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetFeature(hid::HidHandle device, uint8_t* report, uint32_t length) override;
    hid::HidSend SetOutputReport(hid::HidHandle device, const uint8_t* report, uint32_t length) override;
    std::optional<uint32_t> GetInputReport(hid::HidHandle device, uint8_t* report, uint32_t length) override;

    // Called by the interface set this platform hands out.
    void Learn(const std::string& path, const hid::HidAttributes& attributes);

private:
    std::string Name(hid::HidHandle device) const;
    void Transfer(hid::HidHandle device, const char* what, char direction, bool ok, const uint8_t* report,
                  uint32_t length);

    hid::IHidPlatform& m_inner;
    TraceLog& m_log;
    std::map<std::string, std::string> m_names;           // path -> "hid 1C8A:0202"
    std::map<std::intptr_t, std::string> m_openNames;     // handle -> name
};

} // namespace duvid::cli
