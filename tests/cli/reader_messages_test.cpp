// The reader thread's messages on duvid's stderr: a flood of one message is
// two lines, its first and its count, whatever its length; and they share
// stderr with the trace a whole line at a time.
#include "cli/reader_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/trace.h"

namespace {

using duvid::cli::ReaderMessageLines;

struct Shown {
    uint64_t at;  // ms
    const char* text;
};

struct Case {
    const char* name;
    std::vector<Shown> shown;
    std::string expected;  // stderr after the run's end
};

class ReaderMessageBursts : public testing::TestWithParam<Case> {};

TEST_P(ReaderMessageBursts, AreOneLineAndTheirCount)
{
    uint64_t now = 0;
    std::ostringstream err;
    {
        ReaderMessageLines lines(err, [&now] { return now; });
        for (const Shown& s : GetParam().shown) {
            now = s.at;
            lines.Show(s.text);
        }
    }
    EXPECT_EQ(err.str(), GetParam().expected);
}

const char* const kFull = "Receive Queue FULL!";
const char* const kThread = "Error while creating ThreadReadComm(5)";

std::vector<Shown> Flood(uint64_t from, int count, uint64_t every)
{
    std::vector<Shown> v;
    for (int i = 0; i < count; ++i)
        v.push_back({from + static_cast<uint64_t>(i) * every, kFull});
    return v;
}

std::vector<Shown> Join(std::vector<Shown> a, const std::vector<Shown>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderMessageBursts,
    testing::Values(
        Case{"Once", {{0, kFull}}, "duvid: Receive Queue FULL!\n"},
        Case{"Twice", Flood(0, 2, 10), "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (1 more time in that burst)\n"},
        Case{"AFloodLongerThanTheGap", Flood(0, 100000, 1),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (99999 more times in that burst)\n"},
        Case{"TwoBurstsAQuietSecondApart", Join(Flood(0, 3, 100), Flood(1300, 2, 100)),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (2 more times in that burst)\n"
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (1 more time in that burst)\n"},
        Case{"AnotherMessageEndsTheBurst", Join(Flood(0, 3, 1), {{5, kThread}}),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (2 more times in that burst)\n"
             "duvid: Error while creating ThreadReadComm(5)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// stderr as the system sees it: each write, and whether two were under way
// at once. A line that goes out in pieces, or two writers that overlap,
// let another thread's line cut into it.
class WriteRecorder final : public std::streambuf {
public:
    std::vector<std::string> writes;
    std::atomic<int> overlaps{0};

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        Record(std::string(s, static_cast<size_t>(n)));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            Record(std::string(1, traits_type::to_char_type(c)));
        return traits_type::not_eof(c);
    }

private:
    void Record(std::string text)
    {
        if (m_busy.exchange(true))
            ++overlaps;
        // Long enough for the other thread to come in, were it let.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            writes.push_back(std::move(text));
        }
        m_busy = false;
    }

    std::atomic<bool> m_busy{false};
    std::mutex m_mutex;
};

TEST(ReaderMessagesAndTrace, ShareStderrALineAtATime)
{
    WriteRecorder recorder;
    std::ostream err(&recorder);
    duvid::cli::LineWriter stderrLines(err);
    duvid::cli::TraceLog trace(stderrLines);
    std::atomic<uint64_t> now{0};
    {
        // Each message a burst of its own, so each is written.
        ReaderMessageLines messages(stderrLines, [&now] { return now += 2 * ReaderMessageLines::kBurstGapMs; });
        std::thread reader([&] {
            for (int i = 0; i < 200; ++i) {
                messages.Show("Receive Queue FULL!");
                messages.Show("another message");
            }
        });
        const uint8_t bytes[] = {0x10, 0x05, 0x02, 0x10, 0xFF};
        for (int i = 0; i < 200; ++i)
            trace.Bytes("COM5", "", '>', bytes, sizeof bytes);
        reader.join();
    }
    EXPECT_EQ(recorder.overlaps, 0);
    ASSERT_EQ(recorder.writes.size(), 600u);
    const std::string traced = "] COM5 > 10 05 02 10 FF\n";
    for (const std::string& w : recorder.writes) {
        const bool whole = w == "duvid: Receive Queue FULL!\n" || w == "duvid: another message\n" ||
                           (w.rfind("[", 0) == 0 && w.size() > traced.size() &&
                            w.compare(w.size() - traced.size(), traced.size(), traced) == 0);
        EXPECT_TRUE(whole) << "a write that is not one whole line: \"" << w << "\"";
    }
}

} // namespace
