#include "cli/device_lock.h"

#include <optional>

#include "cli/platform.h"

namespace duvid::cli {

namespace {

// Who has the lock file open is who holds the lock; a node is held open by
// a page for its transfers too, which is named as well.
std::string Holder(const std::string& path)
{
    const std::string file = hid::DeviceLockFile(path);
    if (file.empty())
        return {};
    const std::string self = std::to_string(ProcessId());
    std::string holder;
    for (const std::string& p : ProcessesHolding(file))
        if (p.rfind(self + " ", 0) != 0 && p != self)
            holder += (holder.empty() ? "" : ", ") + p;
    return holder;
}

} // namespace

Outcome LockDevice(Context& ctx, const std::string& device, const std::string& path,
                   std::unique_ptr<hid::DeviceLock>& lock, uint32_t waitMs)
{
    const std::string seconds = std::to_string((waitMs + 999) / 1000) + " s";
    std::string held;
    std::optional<WaitNote> note;
    hid::LockTry how = hid::LockTry::Failed;
    lock = hid::LockDeviceWithin(path, waitMs, how, [&] {
        const std::string holder = Holder(path);
        held = device + " is in use by another program" + (holder.empty() ? "" : " (process " + holder + ")");
        note.emplace(ctx, "waiting: " + held + " (at most " + seconds + ")");
    });
    if (how != hid::LockTry::Held)
        return {};
    return Outcome::Fail(ExitStatus::Busy,
                         held + " for more than " + seconds + "; try again once it is done");
}

} // namespace duvid::cli
