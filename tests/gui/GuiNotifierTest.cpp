// The report bridge: queued calls across threads, the hand-over to the refresh timer, buffer
// records, visualisation requests, registries and the trees it builds.
#include "GuiTestSupport.h"
#include "gui/ActivityTranslation.h"
#include "gui/GuiNotifier.h"
#include "gui/docks/ActivityDockWidget.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTreeWidgetItem>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/ThreadBase.h"
#include "public/DataGetter.h"

namespace {

using Activity = ActivityDockWidget::Activity;

// Stands in for the window: records the forwarded calls and the thread they ran on.
class Receiver : public QObject {
    Q_OBJECT
public:
    // Each slot call as text with its arguments, in order of arrival.
    std::vector<std::string> calls;
    bool allOnGuiThread = true;
    std::weak_ptr<KorvantePublic::CameraHandler> lastCamera;
    // Whether the camera pointer reached `AddCamera` non-null, which shows that the queued copy
    // still held the object.
    bool cameraAliveInSlot = false;

public slots:
    void UpdateHdfPath(std::string path) { Note("UpdateHdfPath " + path); }
    void UpdateHdfTime(bool on) { Note(std::string("UpdateHdfTime ") + (on ? "1" : "0")); }
    void UpdateHdfVideo(bool on) { Note(std::string("UpdateHdfVideo ") + (on ? "1" : "0")); }
    void UpdateDPVideo(bool on) { Note(std::string("UpdateDPVideo ") + (on ? "1" : "0")); }
    void UpdateDPLog(bool on, std::string name, uint32_t level) {
        Note(std::string("UpdateDPLog ") + (on ? "1 " : "0 ") + name + " " + std::to_string(level));
    }
    // The thread id is ignored, so the recorded text holds only the progress text and value.
    void UpdateFlashProgress(std::thread::id, std::string text, int value) {
        Note("UpdateFlashProgress " + text + " " + std::to_string(value));
    }
    void UpdateFlashInfo(std::thread::id, std::string text) { Note("UpdateFlashInfo " + text); }
    void EndProgress(std::thread::id, bool success, int minutes, int seconds,
                     KorvantePublic::UpdaterState state) {
        Note(std::string("EndProgress ") + (success ? "1 " : "0 ") + std::to_string(minutes) + " " +
             std::to_string(seconds) + " " + std::to_string(state));
    }
    void UpdateCameras() { Note("UpdateCameras"); }
    void AddCamera(std::shared_ptr<KorvantePublic::CameraHandler> camera) {
        cameraAliveInSlot = camera != nullptr;
        Note("AddCamera");
    }
    void HideOptrisCamera(uint id) { Note("HideOptrisCamera " + std::to_string(id)); }

private:
    void Note(const std::string& call) {
        // This stays true only while every slot runs on the thread that owns `qApp`. One call on
        // another thread turns it false for good.
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
        calls.push_back(call);
    }
};

class GuiNotifierTest : public ::testing::Test {
protected:
    // The receiver is wired in before each test, so forwarded calls have a target.
    void SetUp() override { m_notifier.SetGui(&m_receiver); }

    // Starts the server's trees, as the window does.
    void StartTrees() {
        // Both trees start with parent 0, and later activities hang under these roots.
        m_notifier.CreateActivityRoot(0, "Korvante");
        m_notifier.CreateDebugRoot(0, "Korvante");
    }

    // The activity tree of the next hand-over (owned by the test).
    std::unique_ptr<QTreeWidgetItem> TakeTree() { return m_notifier.TakeUpdates().activityTree; }

    // Members are destroyed in reverse order, so the notifier dies before the receiver it forwards
    // to.
    Receiver m_receiver;
    GuiNotifier m_notifier;
};

// Every forwarded report is made on a second thread, so each one must be queued to the GUI thread
// and must not run on the core thread. The receiver records them only when the events are
// processed.
TEST_F(GuiNotifierTest, ForwardedReportsRunQueuedOnTheGuiThreadInOrder) {
    // The int owns the control block that the camera pointer below shares through the aliasing
    // constructor. Through `watch`, the test sees when every copy of the camera is gone, although
    // no real camera is made.
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owner;
    // The lambda is mutable so that `camera.reset()` can clear its own copy, since captures are
    // const otherwise. The copy is made when the lambda is built, before the thread starts.
    std::thread core(
        [&, camera = std::shared_ptr<KorvantePublic::CameraHandler>(
                owner, reinterpret_cast<KorvantePublic::CameraHandler*>(owner.get()))]() mutable {
            m_notifier.UpdateHdfPath("/data/rec");
            m_notifier.UpdateHdfTime(true);
            m_notifier.UpdateHdfVideo(false);
            m_notifier.UpdateDPVideo(true);
            m_notifier.UpdateDPLog(true, "Log", 3);
            m_notifier.UpdateFlashProgress(std::this_thread::get_id(), "Erasing", 40);
            m_notifier.UpdateFlashInfo(std::this_thread::get_id(), "Info");
            m_notifier.EndProgress(std::this_thread::get_id(), true, 2, 5,
                                   KorvantePublic::kUpdaterSuccess);
            m_notifier.UpdateCameras();
            // The camera is passed to a queued slot. The queued call must hold its own copy of the
            // shared pointer, or the object could die before the slot runs.
            m_notifier.AddCamera(camera);
            m_notifier.HideOptrisCamera(17);
            // This drops the core thread's copy. After `owner.reset()` below, only the copy held
            // by the queued `AddCamera` keeps the count above zero.
            camera.reset();
        });
    // This may happen while the thread still runs. The lambda's capture already holds a count, so
    // `watch` stays valid.
    owner.reset();
    core.join();
    // Nothing ran on the core thread; the queued copy keeps the camera alive.
    EXPECT_TRUE(m_receiver.calls.empty());
    // The core thread has ended and `owner` is gone, so only the pending queued call can keep the
    // camera alive here.
    EXPECT_FALSE(watch.expired());
    // `WaitFor` runs the event loop, and that delivers the 11 queued calls made on the core
    // thread.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_receiver.calls.size() == 11; }));
    EXPECT_TRUE(m_receiver.allOnGuiThread);
    EXPECT_TRUE(m_receiver.cameraAliveInSlot);
    // After the slot ran, the queued copy was released. If a copy were kept past delivery, this
    // check would fail.
    EXPECT_TRUE(watch.expired());
    const std::vector<std::string> expected = {
        "UpdateHdfPath /data/rec", "UpdateHdfTime 1",
        "UpdateHdfVideo 0",        "UpdateDPVideo 1",
        "UpdateDPLog 1 Log 3",     "UpdateFlashProgress Erasing 40",
        "UpdateFlashInfo Info",    "EndProgress 1 2 5 0",
        "UpdateCameras",           "AddCamera",
        "HideOptrisCamera 17"};
    EXPECT_EQ(m_receiver.calls, expected);
}

TEST_F(GuiNotifierTest, CalledOnTheGuiThreadTheSlotRunsAtOnce) {
    // The test body runs on the thread that owns `qApp`, so the call is delivered at once. One
    // call is recorded without any events being processed.
    m_notifier.UpdateHdfPath("here");
    ASSERT_EQ(m_receiver.calls.size(), 1u);
    EXPECT_EQ(m_receiver.calls[0], "UpdateHdfPath here");
}

// There are 4 threads of 2000 lines each, so 8000 entries are expected. The line index decides the
// kind of each line: for i % 3 == 0 it is an error, for 1 a highlight, for 2 a plain message.
TEST_F(GuiNotifierTest, LogLinesFromManyThreadsArriveCompleteAndInOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (i % 3 == 0) {
                    m_notifier.AddLogError(text);
                } else if (i % 3 == 1) {
                    m_notifier.AddLogHighlight(text);
                } else {
                    m_notifier.AddLogMessage(text);
                }
            }
        });
    }
    std::vector<LogEntry> received;
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        for (auto& thread : threads) {
            thread.join();
        }
        done = true;
    });
    // The GUI side takes and empties lists while the threads report.
    while (true) {
        // `done` is read before the take. Then the final take happens only after every thread has
        // been joined, so no line reported after an earlier take is missed. If `done` were read
        // after the take, lines reported between the take and the read would be lost.
        const bool last = done;
        GuiUpdates updates = m_notifier.TakeUpdates();
        if (updates.logChanged) {
            // Each take empties the notifier's list, so appending every changed list rebuilds the
            // full stream.
            received.insert(received.end(), updates.logList.begin(), updates.logList.end());
        }
        if (last) {
            break;
        }
    }
    joiner.join();
    ASSERT_EQ(received.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const LogEntry& entry : received) {
        std::string text = entry.text;
        if (entry.level == 2) {
            ASSERT_EQ(text.substr(0, 2), "  ");
            text = text.substr(2);
        }
        const int thread = std::stoi(text.substr(0, text.find(':')));
        const int line = std::stoi(text.substr(text.find(':') + 1));
        // `next` holds the line each thread should deliver next. Any line that is lost, doubled or
        // reordered within one thread breaks the count.
        EXPECT_EQ(line, next[thread]++);
        EXPECT_EQ(entry.level, line % 3 == 0 ? 2u : (line % 3 == 1 ? 1u : 0u));
    }
    // A second hand-over without reports says nothing changed.
    GuiUpdates quiet = m_notifier.TakeUpdates();
    // All earlier reports were drained, so every change flag must be false.
    EXPECT_FALSE(quiet.logChanged || quiet.buffersChanged || quiet.statusChanged ||
                 quiet.removedChanged || quiet.activityChanged || quiet.debugChanged);
    EXPECT_TRUE(quiet.requests.empty());
}

// Buffer reports between two refreshes and what the refresh is handed.
struct BufferCase {
    const char* name;
    std::function<void(GuiNotifier&)> reports;
    // Both this list and `removed` are compared in the order in which `TakeUpdates` hands them
    // out.
    std::vector<uint64_t> buffers;     // ids of the buffer records handed out
    std::vector<BufferStatus> states;  // status records handed out
    std::vector<uint64_t> removed;     // removed ids handed out
};

class BufferRecordsTest : public ::testing::TestWithParam<BufferCase> {};

// A fresh notifier with no GUI set: the reports only build the records that a single `TakeUpdates`
// returns.
TEST_P(BufferRecordsTest, MergeAndCancelBetweenTwoRefreshes) {
    GuiNotifier notifier;
    GetParam().reports(notifier);
    GuiUpdates updates = notifier.TakeUpdates();
    std::vector<uint64_t> buffers;
    for (const BufferInfo& info : updates.bufferList) {
        buffers.push_back(info.id);
    }
    EXPECT_EQ(buffers, GetParam().buffers);
    ASSERT_EQ(updates.statusList.size(), GetParam().states.size());
    for (size_t i = 0; i < GetParam().states.size(); ++i) {
        const BufferStatus& got = updates.statusList[i];
        const BufferStatus& want = GetParam().states[i];
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.available, want.available);
        EXPECT_EQ(got.activity, want.activity);
        EXPECT_EQ(got.frameError, want.frameError);
    }
    EXPECT_EQ(updates.removedList, GetParam().removed);
}

// The error defaults to empty, for the cases that report no frame error.
BufferStatus StatusOf(uint64_t id, int32_t available, int32_t activity, std::string error = {}) {
    BufferStatus status;
    status.id = id;
    status.available = available;
    status.activity = activity;
    status.frameError = std::move(error);
    return status;
}

// Each case is named by its `name` field, so failures show the case rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferRecordsTest,
    ::testing::Values(BufferCase{"IdleThenAvailableMergeIntoOneRecord",
                                 [](GuiNotifier& n) {
                                     // Two reports on buffer 9 are expected as one status record:
                                     // available 5, and activity given as 0xFFFFFFFFu but expected
                                     // as -1.
                                     n.SetBufferActivity(9, 0xFFFFFFFFu);
                                     n.SetBufferDataAvailable(9, 5);
                                 },
                                 {},
                                 {StatusOf(9, 5, -1)},
                                 {}},
                      BufferCase{"FrameErrorAloneLeavesTheRestUnset",
                                 [](GuiNotifier& n) { n.SetBufferFrameError(3, "1 [4]"); },
                                 {},
                                 {StatusOf(3, -1, -2, "1 [4]")},
                                 {}},
                      BufferCase{"RemovedThenAddedAgainIsNoRemoval",
                                 [](GuiNotifier& n) {
                                     // A removal followed by an add of the same id is handed out
                                     // only as buffer record 4, with no status and no removal.
                                     n.RemoveBuffer(4);
                                     n.AddBuffer(4, "Buffer", 64, 2, 4, 100, 8);
                                 },
                                 {4},
                                 {},
                                 {}},
                      BufferCase{"AddedThenRemovedIsOnlyTheRemoval",
                                 [](GuiNotifier& n) {
                                     // The later removal cancels both the add and its status
                                     // record, so only id 4 appears, in the removed list.
                                     n.AddBuffer(4, "Buffer", 64, 2, 4, 100, 8);
                                     n.SetBufferDataAvailable(4, 1);
                                     n.RemoveBuffer(4);
                                 },
                                 {},
                                 {},
                                 {4}},
                      BufferCase{"StatusOfAnUnknownBufferIsStillHandedOut",
                                 [](GuiNotifier& n) {
                                     // Neither report is checked against known buffers. The status
                                     // of 77 and the removal of 78 are both handed out.
                                     n.SetBufferDataAvailable(77, 3);
                                     n.RemoveBuffer(78);
                                 },
                                 {},
                                 {StatusOf(77, 3, -2)},
                                 {78}}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

// Automatic visualisation: level flags (rp, rd, dl, tt), one report under a device, and the
// request the refresh gets.
struct FilterCase {
    const char* name;
    bool autoStart;
    bool levels[4];
    uint32_t type, subtype, dataType;  // the core's report
    int expected;                      // the activity handed out, -1 dropped
};

class VisualizeFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Levels are set in the order rp, rd, dl, tt, as `levels[0..3]`.
TEST_P(VisualizeFilterTest, FallsBackToTheNextLevelTheSourceDelivers) {
    const FilterCase& c = GetParam();
    GuiNotifier notifier;
    notifier.SetVisAutoStart(c.autoStart);
    notifier.SetVisRangeProfile(c.levels[0]);
    notifier.SetVisRangeDoppler(c.levels[1]);
    notifier.SetVisDetectionList(c.levels[2]);
    notifier.SetVisTargetTracker(c.levels[3]);
    notifier.CreateActivityRoot(0, "Korvante");
    // Device 50 sits under root 0 and entry 51 under the device. Only the entry's report can lead
    // to a request.
    notifier.AddActivity(0, 50, "Device", 2, 0, 0);
    notifier.AddActivity(50, 51, "Entry", c.type, c.subtype, c.dataType);
    GuiUpdates updates = notifier.TakeUpdates();
    // A case that expects -1 checks that no request is made at all.
    if (c.expected < 0) {
        EXPECT_TRUE(updates.requests.empty());
        return;
    }
    ASSERT_EQ(updates.requests.size(), 1u);
    EXPECT_EQ(updates.requests[0].activity, static_cast<uint32_t>(c.expected));
    // The request carries the device's id 50 but the entry's name, "Entry".
    EXPECT_EQ(updates.requests[0].id, 50);
    EXPECT_EQ(updates.requests[0].name, "Entry");
}

// For example, with only rp switched on, report 11/4/4 is expected as 7. With all four levels on,
// report 10/5/5 is kept as 9. A type-2 device and a type-0 log never ask.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisualizeFilterTest,
    ::testing::Values(
        FilterCase{"AutoStartOffDropsAll", false, {true, true, true, true}, 5, 0, 0, -1},
        FilterCase{"DataPortPassesUnchanged", true, {false, false, false, false}, 5, 0, 0, 5},
        FilterCase{
            "RangeProfilePortFallsToItsRawData", true, {false, true, true, true}, 8, 5, 5, 5},
        FilterCase{"DetectionListPortFallsToRaw", true, {false, false, false, false}, 10, 5, 5, 5},
        FilterCase{"ReplayedTrackerIsDropped", true, {false, false, false, false}, 11, 3, 3, -1},
        FilterCase{"TrackerFromReplayRawFallsToReplayRaw",
                   true,
                   {false, false, false, false},
                   11,
                   3,
                   13,
                   12},
        FilterCase{"TrackerFromStoredRangeProfileIsDropped",
                   true,
                   {false, false, false, false},
                   11,
                   3,
                   8,
                   -1},
        FilterCase{"LevelSwitchedOnStays", true, {true, true, true, true}, 10, 5, 5, 9},
        FilterCase{
            "StopsAtTheFirstLevelSwitchedOn", true, {true, false, false, false}, 11, 4, 4, 7},
        FilterCase{"DeviceAsksForNothing", true, {true, true, true, true}, 2, 0, 0, -1},
        FilterCase{"LogAsksForNothing", true, {true, true, true, true}, 0, 0, 0, -1}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(GuiNotifierTest, GoneClientIsEmptyAndForgotten) {
    // The session is both a thread and a data getter. `GetClient` returns its `DataGetter` base
    // pointer.
    struct Session : ThreadBase, KorvantePublic::DataGetter {
        void Run() override {}
        std::shared_ptr<RangeProfileData> GetRangeProfileData() override { return {}; }
        std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override { return {}; }
        std::shared_ptr<DetectionListData> GetDetectionListData() override { return {}; }
        std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override { return {}; }
        std::shared_ptr<VisualizationData> GetRawData() override { return {}; }
        std::shared_ptr<KorvantePublic::HdfReader> GetHdfReader() override { return {}; }
    };
    auto session = std::make_shared<Session>();
    const uint64_t key = 0x1234567890ull;
    m_notifier.AddClient(key, session);
    // `static_cast` gives the address of the `DataGetter` subobject, which may differ from the
    // `Session` address.
    EXPECT_EQ(m_notifier.GetClient(key).get(),
              static_cast<KorvantePublic::DataGetter*>(session.get()));
    // The registry does not keep the client alive: once the last owner drops it, lookup yields
    // null.
    session.reset();
    EXPECT_EQ(m_notifier.GetClient(key), nullptr);
    // A client that is no data getter is found but gives nothing.
    struct Plain : ThreadBase {
        void Run() override {}
    };
    auto plain = std::make_shared<Plain>();
    m_notifier.AddClient(key, plain);
    EXPECT_EQ(m_notifier.GetClient(key), nullptr);
    // Once removed, the key finds nothing, whatever was stored under it before.
    m_notifier.RemoveClient(key);
    EXPECT_EQ(m_notifier.GetClient(key), nullptr);
}

}  // namespace

#include "GuiNotifierTest.moc"
