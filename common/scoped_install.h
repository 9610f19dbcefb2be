#pragma once
// The program's process-wide seams (the serial driver, the HID platform, the
// window backend, the pause and clock functions, the port path override,
// the reader message sink, the open failure reporter, the program's name)
// are each installed by a setter that returns what it replaced. A program
// or a test installs its own for a while with one kind of object:
//
//     duvid::ScopedInstall<&duvid::serial::SetSerialDriver> driver(&fake);
//
// and leaving the scope puts back what was there before, whatever the test
// did in between; nothing is reset by hand. Not thread-safe: install before
// the threads that use the seam start, and leave the scope after they end.
#include <type_traits>
#include <utility>

namespace duvid {

namespace detail {
template <class Setter>
struct SetterValue;
template <class Value, class Arg>
struct SetterValue<Value (*)(Arg)> {
    using Type = std::decay_t<Arg>;
    static_assert(std::is_same_v<Value, Type>, "a setter returns the value it replaced");
};
} // namespace detail

template <auto Setter>
class ScopedInstall {
public:
    using Value = typename detail::SetterValue<decltype(Setter)>::Type;

    explicit ScopedInstall(Value value) : m_previous(Setter(std::move(value))) {}
    ~ScopedInstall() { Setter(std::move(m_previous)); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

    // What was installed before, which leaving the scope puts back: a seam
    // that wraps the one it replaces calls it through this.
    const Value& Replaced() const { return m_previous; }

private:
    Value m_previous;
};

} // namespace duvid
