// Message boxes asked for by another thread (the serial reader thread,
// through the sink that the shell installs). That thread only queues the
// text: the window thread may be asleep in an exchange or waiting in
// CPorts::Close for that very reader thread, so waiting for it here could
// hang both. The window thread shows the boxes when it next runs its loop.
#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/backend.h"

namespace duvid::ui {
namespace {

struct ReaderMessages {
    std::mutex mutex;
    std::deque<std::string> waiting;
    std::vector<std::string> onScreen;
};

ReaderMessages& Messages()
{
    static ReaderMessages messages;
    return messages;
}

bool Contains(const auto& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

void PostReaderMessage(const std::string& text)
{
    ReaderMessages& m = Messages();
    {
        std::lock_guard lock(m.mutex);
        // A repeat of a box that is still to come, or still up, tells the
        // user nothing new.
        if (Contains(m.waiting, text) || Contains(m.onScreen, text))
            return;
        m.waiting.push_back(text);
    }
    if (IBackend* b = CurrentBackend())
        b->WakeForReaderMessages();
}

void ShowPendingReaderMessages()
{
    ReaderMessages& m = Messages();
    for (;;) {
        std::string text;
        {
            std::lock_guard lock(m.mutex);
            if (m.waiting.empty())
                return;
            text = std::move(m.waiting.front());
            m.waiting.pop_front();
            m.onScreen.push_back(text);
        }
        AfxMessageBox(text, MB_OK);
        std::lock_guard lock(m.mutex);
        m.onScreen.erase(std::find(m.onScreen.begin(), m.onScreen.end(), text));
    }
}

size_t PendingReaderMessageCount()
{
    ReaderMessages& m = Messages();
    std::lock_guard lock(m.mutex);
    return m.waiting.size();
}

void DiscardPendingReaderMessages()
{
    ReaderMessages& m = Messages();
    std::lock_guard lock(m.mutex);
    m.waiting.clear();
}

} // namespace duvid::ui
