/*
 * Thins out repeated messages: Show writes the first of a run at once and counts its repeats, and
 * a different or late message, or Flush, writes the count. Both methods share the last text, its
 * time and the count under one mutex.
 */
#include "cli/reader_messages.h"

#include <chrono>

#include "cli/report.h"

namespace duvid::cli {

namespace {

uint64_t SteadyMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

ReaderMessageLines::ReaderMessageLines(LineWriter& err, Clock now)
    : m_err(err), m_now(now ? std::move(now) : Clock(SteadyMs))
{
}

// m_own is declared before m_err and so is built first, which the reference needs.
ReaderMessageLines::ReaderMessageLines(std::ostream& err, Clock now)
    : m_own(std::make_unique<LineWriter>(err)), m_err(*m_own), m_now(now ? std::move(now) : Clock(SteadyMs))
{
}

void ReaderMessageLines::Show(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t now = m_now();
    // The gap runs from the latest repeat: equal messages at 0, 900 and 1800 ms are one burst,
    // while a pause of exactly 1000 ms starts a new one.
    if (!m_last.empty() && text == m_last && now - m_lastAt < kBurstGapMs) {
        ++m_repeats;
        m_lastAt = now;
        return;
    }
    // Must come before m_last is replaced, since the count line quotes the old text.
    EndBurstLocked();
    if (m_json)
        m_err.Line(Json{{"message", text}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    else
        m_err.Line("duvid: " + text);
    m_last = text;
    m_lastAt = now;
}

void ReaderMessageLines::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndBurstLocked();
    m_last.clear();
}

// The caller holds m_mutex.
void ReaderMessageLines::EndBurstLocked()
{
    if (m_repeats > 0 && m_json) {
        m_err.Line(Json{{"message", m_last}, {"moreTimes", m_repeats}}.dump(-1, ' ', false,
                                                                          Json::error_handler_t::replace));
    } else if (m_repeats > 0) {
        m_err.Line("duvid: " + m_last + " (" + std::to_string(m_repeats) + " more time" +
                   (m_repeats == 1 ? "" : "s") + " in that burst)");
    }
    m_repeats = 0;
}

} // namespace duvid::cli
