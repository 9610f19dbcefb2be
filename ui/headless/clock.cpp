// The headless backend's virtual clock and its loop: timers and scheduled
// actions fire in time order, the clock jumping from one to the next.
#include "ui/headless/internal.h"

namespace duvid::ui::headless {

// Loop simulates time instead of waiting for it: it picks the earliest due action or timer, moves
// the clock there, runs it and starts over until its condition, its time bound or a stall ends it.
// Modal runs pass a condition, RunFor only a bound. Callbacks may enter Loop again, so the queues
// are brought up to date before a callback runs.
uint64_t HeadlessBackend::Now() const
{
    return m_clockNow ? m_clockNow() : m_now;
}

void HeadlessBackend::AdvanceTo(uint64_t t)
{
    // A target that has passed is ignored, so an overdue event runs at the current time: due at
    // 100 with the clock at 150, it runs at 150.
    if (t <= Now())
        return;
    if (m_clockAdvance)
        m_clockAdvance(t);
    else
        m_now = t;
}

void HeadlessBackend::Advance(uint64_t ms)
{
    AdvanceTo(Now() + ms);
}

std::function<void(uint32_t)> HeadlessBackend::PauseFunction()
{
    return [this](uint32_t ms) { Advance(ms); };
}

void HeadlessBackend::UseClock(std::function<uint64_t()> now, std::function<void(uint64_t)> advanceTo)
{
    m_clockNow = std::move(now);
    m_clockAdvance = std::move(advanceTo);
}

void HeadlessBackend::At(uint64_t atMs, std::function<void()> action)
{
    // Timers draw from the same counter, which settles ties between entries of one kind by the
    // order they were queued.
    m_actions.push_back({atMs, ++m_order, std::move(action)});
}

void HeadlessBackend::Loop(const std::function<bool()>& done, std::optional<uint64_t> until)
{
    for (;;) {
        ShowPendingReaderMessages();
        if (done())
            return;
        // The earliest thing that happens next: a scheduled action (first on
        // a tie, the test asked for it) or a timer of a live window.
        const Action* action = nullptr;
        for (const Action& a : m_actions)
            if (!action || a.at < action->at || (a.at == action->at && a.order < action->order))
                action = &a;
        Window* timerWindow = nullptr;
        const TimerState* timer = nullptr;
        for (auto& w : m_windows) {
            if (!w->alive || !w->dialog)
                continue;
            for (const TimerState& t : w->timers)
                if (!timer || t.dueAt < timer->dueAt || (t.dueAt == timer->dueAt && t.order < timer->order)) {
                    timer = &t;
                    timerWindow = w.get();
                }
        }
        std::optional<uint64_t> next;
        if (action)
            next = action->at;
        if (timer && (!next || timer->dueAt < *next))
            next = timer->dueAt;
        if (!next) {
            // A bounded run lets the remaining time pass; an unbounded one could never end now.
            if (until) {
                AdvanceTo(*until);
                return;
            }
            Stall("nothing left to happen");
            return;
        }
        // An event due exactly at the bound still runs: RunFor(100) from 0 fires a timer due at
        // 100 but not one due at 101.
        if (until && *next > *until) {
            AdvanceTo(*until);
            return;
        }
        if (*next > m_timeLimit) {
            Stall("time limit of " + std::to_string(m_timeLimit) + " ms reached");
            return;
        }
        AdvanceTo(*next);
        if (action && action->at == *next) {
            // Moved out and erased first, because the action may queue others or nest a loop,
            // which would shift the vector or run it twice.
            auto run = std::move(const_cast<Action*>(action)->run);
            m_actions.erase(m_actions.begin() + (action - m_actions.data()));
            run();
        } else {
            unsigned id = timer->id;
            for (TimerState& t : timerWindow->timers)
                if (t.id == id) {
                    // The next period counts from now and missed ones are not made up: due at 100,
                    // fired at 130 with period 50, it is next due at 180.
                    t.dueAt = Now() + t.periodMs;
                    t.order = ++m_order;
                }
            Note("timer " + timerWindow->Name() + " " + std::to_string(id));
            DispatchTimer(*timerWindow->dialog, id);
        }
    }
}

void HeadlessBackend::RunFor(uint64_t ms)
{
    Loop([] { return false; }, Now() + ms);
}

} // namespace duvid::ui::headless
