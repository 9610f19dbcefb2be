#pragma once
// Whole lines onto a stream that more than one thread writes: the trace
// (the main thread and the serial reader thread) and the reader thread's
// messages go to stderr. Each line goes out in one write under one lock
// shared by every writer of the stream, so no line is ever cut by another.
#include <mutex>
#include <ostream>
#include <string>

namespace duvid::cli {

class LineWriter {
public:
    explicit LineWriter(std::ostream& to) : m_to(to) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // text without its newline.
    void Line(const std::string& text)
    {
        const std::string line = text + '\n';
        std::lock_guard<std::mutex> lock(m_mutex);
        m_to.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_to.flush();
    }

    // Text that is no whole line (the progress line, redrawn in place),
    // under the same lock.
    void Part(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_to.write(text.data(), static_cast<std::streamsize>(text.size()));
        m_to.flush();
    }

private:
    std::ostream& m_to;
    std::mutex m_mutex;
};

} // namespace duvid::cli
