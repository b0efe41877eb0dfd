// The window's summaries of recordings, read by worker threads: asked once per state of a file,
// announced when read, a slow first open holds no other file up, and the window may go while a
// summary is being read.
#include "GuiTestSupport.h"
#include "gui/RecordingSummaries.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A describe function that counts its calls per path and holds the paths it is told to until
// they are released.
class Reader {
public:
    RecordingSummary Describe(const std::string& path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_calls[path];
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_held.count(path) == 0; });
        RecordingSummary summary;
        summary.readable = path.find("bad") == std::string::npos;
        summary.refusal = summary.readable ? "" : "File " + path + " couldn't be opened.";
        summary.held = path.find("held") != std::string::npos;
        return summary;
    }
    void Hold(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.insert(path);
    }
    void Release(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.erase(path);
        m_changed.notify_all();
    }
    int Calls(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls[path];
    }
    // Waits until path is being read, at most 20 s; false when it was not by then.
    bool AwaitCall(const std::string& path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_calls[path] > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, int> m_calls;
    std::set<std::string> m_held;
};

class RecordingSummariesTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = TestPaths::MakeTempDir("korvante-summaries"); }
    void TearDown() override {
        m_summaries.reset();
        fs::remove_all(m_folder);
    }
    std::string Touch(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::app) << name;
        return path;
    }
    bool Known(const std::string& path) {
        RecordingSummary summary;
        return m_summaries->Find(path, summary);
    }

    std::string m_folder;
    Reader m_reader;
    std::unique_ptr<RecordingSummaries> m_summaries = std::make_unique<RecordingSummaries>(
        [this](const std::string& path) { return m_reader.Describe(path); });
};

TEST_F(RecordingSummariesTest, EachStateOfAFileIsReadOnceAndAnnounced) {
    const std::string path = Touch("a.h5");
    QStringList described;
    QObject::connect(m_summaries.get(), &RecordingSummaries::Described,
                     [&](QString announced) { described << announced; });
    // Held, so that the first ask cannot find it read already.
    m_reader.Hold(path);
    EXPECT_FALSE(Known(path));
    m_reader.Release(path);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return described.size() == 1; }));
    EXPECT_EQ(described.at(0).toStdString(), path);
    RecordingSummary summary;
    EXPECT_TRUE(m_summaries->Find(path, summary));
    EXPECT_TRUE(summary.readable);
    EXPECT_EQ(m_reader.Calls(path), 1);
    // Changed on disk: read again; a summary read within the wait is handed out at once.
    Touch("a.h5");
    EXPECT_TRUE(m_summaries->Find(path, summary, std::chrono::seconds(20)));
    EXPECT_EQ(m_reader.Calls(path), 2);
    // The last summary stays at hand, with the state it was read in.
    RecordingSummaries::State state;
    EXPECT_TRUE(m_summaries->Last(path, summary, state));
    EXPECT_EQ(state, RecordingSummaries::StateOf(path));
}

// A recording this process writes or edits is judged once that is done: its summary is handed
// out at once, and read again at the next ask, however unchanged its file.
TEST_F(RecordingSummariesTest, AHeldRecordingIsReadAgainAtEachAsk) {
    const std::string path = Touch("held.h5");
    RecordingSummary summary;
    ASSERT_TRUE(m_summaries->Find(path, summary, std::chrono::seconds(20)));
    EXPECT_TRUE(summary.held);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_summaries->IsBusy(); }));
    EXPECT_TRUE(m_summaries->Find(path, summary));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_reader.Calls(path) == 2; }));
}

TEST_F(RecordingSummariesTest, ASlowFirstOpenHoldsNoOtherFileUp) {
    const std::string slow = Touch("slow.h5");
    const std::string quick = Touch("quick.h5");
    m_reader.Hold(slow);
    EXPECT_FALSE(Known(slow));
    ASSERT_TRUE(m_reader.AwaitCall(slow)) << "the slow file being read";
    RecordingSummary summary;
    EXPECT_TRUE(m_summaries->Find(quick, summary, std::chrono::seconds(20)));
    EXPECT_FALSE(Known(slow));
    EXPECT_EQ(m_reader.Calls(slow), 1);  // asked again while it is read: not read twice
    m_reader.Release(slow);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Known(slow); }));
}

TEST_F(RecordingSummariesTest, ARefusalIsReportedOncePerStateOfTheFile) {
    const std::string path = Touch("bad.h5");
    const RecordingSummaries::State first = RecordingSummaries::StateOf(path);
    EXPECT_TRUE(m_summaries->FirstReport(path, first));
    EXPECT_FALSE(m_summaries->FirstReport(path, first));
    Touch("bad.h5");
    const RecordingSummaries::State second = RecordingSummaries::StateOf(path);
    EXPECT_NE(first, second);
    EXPECT_TRUE(m_summaries->FirstReport(path, second));
}

TEST_F(RecordingSummariesTest, TheWindowMayGoWhileASummaryIsRead) {
    const std::string path = Touch("slow.h5");
    m_reader.Hold(path);
    EXPECT_FALSE(Known(path));
    ASSERT_TRUE(m_reader.AwaitCall(path)) << "the file being read";
    // The end waits for the worker, which ends once its file is read.
    std::thread release([&] {
        m_reader.Release(path);
    });
    m_summaries.reset();
    release.join();
    EXPECT_EQ(m_reader.Calls(path), 1);
}

}  // namespace
