#pragma once
// What every command is given: where its output goes and how to show it.
#include <ostream>
#include <string>

namespace duvid::cli {

struct Context {
    std::ostream& out;  // the report: text, or the one JSON object
    std::ostream& err;  // messages, the progress line, the trace
    bool json = false;
    // The command prints a stream of JSON objects, one to a line, and its
    // final object on a line of its own too.
    bool jsonLines = false;
    bool progress = false;  // draw the progress line (stderr is a terminal)
};

// A progress line on stderr, redrawn in place while a write sequence runs;
// drawn only when the context asks for it, and ended with a newline.
class ProgressLine {
public:
    ProgressLine(Context& ctx, std::string label) : m_ctx(ctx), m_label(std::move(label)) {}
    ~ProgressLine() { End(); }
    void Range(int lower, int upper)
    {
        m_lower = lower;
        m_upper = upper;
    }
    void Set(int pos)
    {
        if (!m_ctx.progress)
            return;
        m_ctx.err << '\r' << m_label << ' ' << (pos - m_lower) << '/' << (m_upper - m_lower) << "   ";
        m_ctx.err.flush();
        m_drawn = true;
    }
    void End()
    {
        if (m_drawn)
            m_ctx.err << '\n';
        m_drawn = false;
    }

private:
    Context& m_ctx;
    std::string m_label;
    int m_lower = 0;
    int m_upper = 0;
    bool m_drawn = false;
};

} // namespace duvid::cli
