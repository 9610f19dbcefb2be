#pragma once
// What every command is given: where its output goes and how to show it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <thread>

#include "cli/line_writer.h"
#include "common/scoped_install.h"
#include "controller/link.h"

namespace duvid::cli {

struct Context {
    std::ostream& out;  // the report: text, or the one JSON object
    std::ostream& err;  // messages, the progress line, the trace
    bool json = false;
    // The serial device that COM5's port opens for this command (--port);
    // empty: COM5's own.
    std::string port{};
    // The command prints a stream of JSON objects, one to a line, and its
    // final object on a line of its own too.
    bool jsonLines = false;
    // Draw the progress line and say what a long wait waits for: stderr is
    // a terminal, and neither --quiet nor --trace was given.
    bool progress = false;
    // stderr's whole lines, shared with the reader thread's messages; set
    // while a command runs.
    LineWriter* errLines = nullptr;
};

// A wait that may last seconds (a controller that does not answer, a drawer
// that charges): once it has lasted a second, one line on stderr says what
// it waits for and how long it may take. Nothing when the context does not
// draw progress. OnRetry: a reading whose own pauses take a second or more
// when all goes well is no wait until a query of it has to be tried again;
// the line comes then (and not before the second).
class WaitNote {
public:
    static constexpr std::chrono::milliseconds kAfter{1000};
    enum class When { AfterASecond, OnRetry };

    WaitNote(Context& ctx, std::string text, When when = When::AfterASecond)
    {
        if (!ctx.progress || !ctx.errLines)
            return;
        m_retried = when == When::AfterASecond;
        if (when == When::OnRetry)
            m_observer.emplace([this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_retried = true;
                m_done.notify_all();
            });
        m_thread = std::thread([this, &lines = *ctx.errLines, text = std::move(text)] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, kAfter, [this] { return m_over; }))
                return;
            m_done.wait(lock, [this] { return m_over || m_retried; });
            if (!m_over)
                lines.Line("duvid: " + text);
        });
    }
    ~WaitNote()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    bool m_retried = true;
    std::thread m_thread;
    std::optional<duvid::ScopedInstall<&controller::SetRetryObserver>> m_observer;
};

// A progress line on stderr, redrawn in place while a write sequence runs;
// drawn only when the context asks for it, and ended with a newline. When
// stepWait is given and a step has kept the count for a second, the line
// says after the count what the step waits for ("waiting for ...").
class ProgressLine {
public:
    ProgressLine(Context& ctx, std::string label, std::string stepWait = {});
    ~ProgressLine();
    void Range(int lower, int upper);
    // Never backwards: a sequence that puts its bar back when it is done
    // (as the page does) would flash 0/8 after 8/8.
    void Set(int pos);
    void End();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    // With m_mutex held.
    void Draw(bool waiting);
    void Write(const std::string& text);
    void WatchSteps();
    // A step began: the watch is told, or started.
    void StepBegun();

    Context& m_ctx;
    const std::string m_label;
    const std::string m_stepWait;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_watch;
    int m_lower = 0;
    int m_upper = 0;
    int m_shown = 0;
    bool m_drawn = false;
    bool m_over = false;
    size_t m_drawnLength = 0;
    // Counts the draws, so the watch tells a step that moved on from one
    // that waits.
    uint64_t m_step = 0;
};

} // namespace duvid::cli
