#include "cli/context.h"

namespace duvid::cli {

ProgressLine::ProgressLine(Context& ctx, std::string label, std::string stepWait)
    : m_ctx(ctx), m_label(std::move(label)), m_stepWait(std::move(stepWait))
{
}

ProgressLine::~ProgressLine()
{
    End();
}

void ProgressLine::Range(int lower, int upper)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lower = lower;
        m_upper = upper;
        m_shown = lower;
        ++m_step;
    }
    StepBegun();
}

void ProgressLine::Set(int pos)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ctx.progress || pos < m_shown || m_over)
            return;
        m_shown = pos;
        ++m_step;
        Draw(false);
    }
    StepBegun();
}

void ProgressLine::StepBegun()
{
    if (!m_ctx.progress || m_stepWait.empty())
        return;
    // The first step waits as much as the others: the watch begins with
    // the range.
    if (m_watch.joinable())
        m_changed.notify_all();
    else
        m_watch = std::thread([this] { WatchSteps(); });
}

void ProgressLine::End()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_over = true;
    }
    // Set and Range run on the thread that ends the line: no watch can
    // begin while this one is joined.
    m_changed.notify_all();
    if (m_watch.joinable())
        m_watch.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drawn)
        Write("\n");
    m_drawn = false;
}

void ProgressLine::Draw(bool waiting)
{
    std::string line = m_label + ' ' + std::to_string(m_shown - m_lower) + '/' + std::to_string(m_upper - m_lower);
    if (waiting)
        line += "  " + m_stepWait;
    else
        line += "   ";
    // A shorter line than the one before must cover what that one left.
    const size_t length = line.size();
    if (length < m_drawnLength)
        line.append(m_drawnLength - length, ' ');
    m_drawnLength = length;
    Write('\r' + line);
    m_drawn = true;
}

void ProgressLine::Write(const std::string& text)
{
    // The reader thread's messages and the wait notes share stderr.
    if (m_ctx.errLines) {
        m_ctx.errLines->Part(text);
    } else {
        m_ctx.err << text;
        m_ctx.err.flush();
    }
}

void ProgressLine::WatchSteps()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_over) {
        const uint64_t step = m_step;
        if (m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_over || m_step != step; }))
            continue;
        // The step has kept the count for a second: said once, until the
        // count moves on.
        Draw(true);
        m_changed.wait(lock, [&] { return m_over || m_step != step; });
    }
}

} // namespace duvid::cli
