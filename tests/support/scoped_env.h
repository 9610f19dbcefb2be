#pragma once
// An environment variable set (or unset) for a scope: leaving it puts back
// what the variable was before, set or not, whatever the test did in
// between; nothing is restored by hand.
//
//     duvid::testsupport::ScopedEnv com5("DUVID_COM5", device.c_str());
//
// Not thread-safe, as the environment is not: set it before the threads
// that read it start.
#include <cstdlib>
#include <optional>
#include <string>

namespace duvid::testsupport {

class ScopedEnv {
public:
    // value nullptr: unset for the scope.
    ScopedEnv(std::string name, const char* value) : m_name(std::move(name))
    {
        if (const char* before = std::getenv(m_name.c_str()))
            m_before = before;
        Set(value);
    }
    ~ScopedEnv()
    {
        Set(m_before ? m_before->c_str() : nullptr);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Another value within the same scope (nullptr: unset).
    void Set(const char* value)
    {
#ifdef _WIN32
        // Windows' runtime has no setenv; an empty value there is unset.
        _putenv_s(m_name.c_str(), value ? value : "");
#else
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
#endif
    }

private:
    std::string m_name;
    std::optional<std::string> m_before;
};

} // namespace duvid::testsupport
