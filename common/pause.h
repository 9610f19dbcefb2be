#pragma once
// Every pause the program makes (protocol waits, queue polling) goes through
// duvid::Pause, so tests can run the exchanges on a virtual clock.
#include <cstdint>
#include <functional>

namespace duvid {

using PauseFunction = std::function<void(uint32_t ms)>;

// Sleeps for ms milliseconds through the installed pause function
// (a real sleep unless a test installed its own).
void Pause(uint32_t ms);

// Installs fn as the pause function; an empty function restores the real
// sleep. Not thread-safe: install before the threads that pause start.
void SetPauseFunction(PauseFunction fn);

// Restores the previous pause function when it leaves scope.
class ScopedPauseFunction {
public:
    explicit ScopedPauseFunction(PauseFunction fn);
    ~ScopedPauseFunction();
    ScopedPauseFunction(const ScopedPauseFunction&) = delete;
    ScopedPauseFunction& operator=(const ScopedPauseFunction&) = delete;

private:
    PauseFunction m_previous;
};

} // namespace duvid
