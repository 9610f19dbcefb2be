#pragma once
// The text of the Dallas test read: the bytes the controller sends, as
// hexadecimal pairs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace duvid::dallas {

// How often a test read moves the received bytes into its text.
constexpr uint32_t kTestReadPeriodMs = 200;

// The test text keeps the pairs of at most this many of the most recent
// bytes: a test read left running must not make the field, and the work of
// showing it every tick, grow without end.
constexpr size_t kTestTextMaxBytes = 1024;

// Appends each byte to text as "%02X " (two upper-case hexadecimal digits
// and a space), then drops the oldest text so that at most maxBytes * 3
// characters are left. The cut goes forward to just after a space, so it
// never splits a pair (the text may also hold what was typed into the
// field, which is cut the same way).
void AppendTestBytes(std::string& text, std::span<const uint8_t> bytes, size_t maxBytes = kTestTextMaxBytes);

} // namespace duvid::dallas
