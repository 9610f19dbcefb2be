#pragma once
// The serial reader thread's messages ("Receive Queue FULL!") on the command
// line. A device that floods the line makes the reader say the same thing
// for every chunk it cannot take: hundreds of thousands of lines that bury
// the one that matters. A burst of one message is written as its first line
// at once and, when the burst ends, one line with how many more came.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "cli/line_writer.h"

namespace duvid::cli {

class ReaderMessageLines {
public:
    // Milliseconds on a steady clock; empty: the real one.
    using Clock = std::function<uint64_t()>;
    // The same message again within this long of the last one belongs to
    // its burst.
    static constexpr uint64_t kBurstGapMs = 1000;

    // Lines through the stream's writer, shared with the trace.
    explicit ReaderMessageLines(LineWriter& err, Clock now = {});
    // A writer of its own.
    explicit ReaderMessageLines(std::ostream& err, Clock now = {});
    ~ReaderMessageLines() { Flush(); }
    ReaderMessageLines(const ReaderMessageLines&) = delete;
    ReaderMessageLines& operator=(const ReaderMessageLines&) = delete;

    // Each line a JSON object, {"message": ...}, as the rest of a JSON
    // trace is; set before the reader thread starts.
    void WriteJsonLines() { m_json = true; }

    // From the reader thread; never waits for anything but the stream.
    void Show(const std::string& text);
    // Ends the burst in progress (the run is over): writes its count.
    void Flush();

private:
    void EndBurstLocked();

    std::mutex m_mutex;
    std::unique_ptr<LineWriter> m_own;
    LineWriter& m_err;
    Clock m_now;
    std::string m_last;
    uint64_t m_lastAt = 0;
    uint64_t m_repeats = 0;
    bool m_json = false;
};

} // namespace duvid::cli
