#pragma once
// A serial driver for page tests that fails chosen openings of the port.
#include <memory>
#include <set>
#include <string>

#include "serial/line.h"

namespace duvid::testsupport {

inline duvid::serial::OpenFailure MissingDevice()
{
    duvid::serial::OpenFailure f;
    f.reason = duvid::serial::OpenFailureReason::NoSuchDevice;
    return f;
}

// Fails the chosen openings of the port (counted from 1) and passes the
// others on to the driver it wraps.
class FailingOpens final : public duvid::serial::ISerialDriver {
public:
    explicit FailingOpens(duvid::serial::ISerialDriver& inner) : m_inner(inner) {}
    std::unique_ptr<duvid::serial::ISerialLine> Open(const std::string& portName, const std::string& devicePath,
                                                     duvid::serial::OpenFailure& failure) override
    {
        ++opens;
        if (failing.count(opens)) {
            failure = refusal;
            return nullptr;
        }
        return m_inner.Open(portName, devicePath, failure);
    }
    std::set<int> failing;
    int opens = 0;
    // Why the chosen openings fail.
    duvid::serial::OpenFailure refusal = MissingDevice();

private:
    duvid::serial::ISerialDriver& m_inner;
};

} // namespace duvid::testsupport
