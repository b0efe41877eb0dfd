#pragma once
// The worker of one plot window, on its own thread "Visualization": moves frames from the
// window's source into the window's back page. Live (0): follows the source's newest frame
// whenever the source reports stored frames; reports that arrive while a pass runs coalesce
// into one further pass, so a slow window never works off a backlog. File (1): reads a
// recording frame by frame, paced by the speed setting, and obeys the window's replay commands;
// a read that fails (not the end of the recording) ends the run like the end does, and the
// window is first told the entry (UpdateReadFailure), which the queued StopRun then shows.
// The worker never draws: it calls the window's update functions on its own thread, and the
// only call it makes into the GUI thread is the queued StopRun.
//
// Threads: the worker thread (Run); the GUI thread (Start, Pause, SetSpeed, Reset, Next, Back,
// Stop from the window's destructor); the source's producer (Notify); whoever destroys the
// source (SourceClosed). The thread holds the only strong reference; the window and the source
// keep weak ones. Locks, never nested except as noted: m_runMutex (running), m_speedMutex
// (period, frames per tick, step unit), m_commandMutex then m_wakeMutex (commands, wake count),
// m_wakeMutex then m_runMutex (Start), m_dataMutex (posts), m_sleepMutex (sleeps that Stop
// ends), m_windowMutex (the StopRun target).
#include "core/ThreadBase.h"
#include "public/VisualizationData.h"
#include "public/VisualizationNotifier.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VisualizationWidget;

class VisualizationHandler : public ThreadBase, public VisualizationNotifier {
public:
    static constexpr uint32_t kLive = 0;
    static constexpr uint32_t kFile = 1;
    // Replay command kinds.
    static constexpr int32_t kCommandReset = 0;
    static constexpr int32_t kCommandNext = 1;
    static constexpr int32_t kCommandBack = 2;
    // Live mode: a raw source (a device buffer) hands out its frames in order, so a pass reads
    // as many as were reported, at most this many, to reach the newest; a computed level
    // always gives its newest frame and is read once per pass.
    static constexpr uint64_t kMaxReadsPerPass = 64;
    // A live raw source may hold back up to this many frames its consumers took; once the
    // source falls silent they are read out so the window ends on the newest.
    static constexpr int kSettleReads = 9;

    struct Speed {
        int64_t seconds = 1;
        int64_t nanoseconds = 0;
        int32_t framesPerTick = 1;
    };
    // What the live loop did, for the benchmarks.
    struct Counters {
        uint64_t notifies = 0;    // Notify calls
        uint64_t passes = 0;      // passes that read the source
        uint64_t copies = 0;      // frames copied out of the source
        uint64_t shown = 0;       // frames handed to the window
        uint64_t maxPending = 0;  // the most notifies one pass took care of
    };

    // refreshRate: the main window's refreshes per second, which sets the replay's base period.
    VisualizationHandler(uint32_t mode, std::weak_ptr<VisualizationData> source,
                         VisualizationWidget* window, int refreshRate);
    ~VisualizationHandler() override;

    void RegisterNotifier(const std::shared_ptr<VisualizationHandler>& self);

    // GUI thread: the play controls and replay commands.
    void Start();
    void Pause();
    void SetSpeed(int framesPerSecond);
    void Reset();
    void Next(int step);
    void Back(int step);
    // After this no StopRun reaches the window (its destructor calls it before Stop).
    void DetachWindow();

    void Run() override;
    void Stop() override;
    void SourceClosed() override;
    void Notify() override;

    Speed GetSpeed();
    Counters GetCounters();
    bool HasFrameBuffer() const { return !m_frame.empty(); }

private:
    // A counting semaphore (the wake semaphore of the replay commands).
    class Semaphore {
    public:
        void Post();
        void Wait();

    private:
        std::mutex m_mutex;
        std::condition_variable m_posted;
        int64_t m_count = 0;  // guarded by m_mutex
    };

    struct Command {
        int32_t kind;
        int32_t argument;
    };

    bool Running();
    void WakeFromCommand();
    void WaitForWake();
    // Live mode: waits for stored frames, a wake-up from Pause or Stop, or the time-out (ms,
    // negative: none); returns the frames reported, 0 after a wake-up or time-out.
    uint64_t TakePosts(int timeoutMs, bool& timedOut);
    // Sleeps one replay period; returns early when the worker is stopped.
    void SleepPeriod();
    void EndRun();

    void RunLive();
    void LivePass(VisualizationData& source, int maxReads, bool settle);
    // The replay run: one ReplayLoop (VisualizationReplay.cpp) on the worker thread.
    class ReplayLoop;
    void RunReplay();
    // Hands sub-frame `sub` of the frame buffer to the window's update function of the source's
    // type, with the frame number and the counter text (null: none).
    void Show(uint32_t sub, int16_t frameNumber, const char* counter);
    void ShowCameras(VisualizationData& source, bool live, uint32_t entry, bool descending);

    VisualizationWidget* m_window;  // valid until the window's destructor has joined the thread
    uint32_t m_mode;
    std::weak_ptr<VisualizationData> m_source;
    uint32_t m_type = 0;
    std::shared_ptr<VisualizationData> m_sourceHold;  // file mode: keeps the recording alive
    std::vector<uint8_t> m_frame;                     // one whole frame, allocated once
    // File mode: the frame a read fills, swapped with m_frame when the read succeeds, so that a
    // failed read leaves the frame shown last whole.
    std::vector<uint8_t> m_readFrame;
    uint32_t m_frameBytes = 0;
    uint32_t m_subFrameBytes = 0;
    uint32_t m_entryCount = 0;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint32_t m_mult = 0;
    std::vector<double> m_cameraRatios;
    std::vector<std::vector<uint8_t>> m_cameraBuffers;  // empty: the camera is skipped
    std::vector<uint32_t> m_cameraBytes;

    std::mutex m_runMutex;
    bool m_running = false;  // guarded by m_runMutex

    std::mutex m_speedMutex;
    Speed m_speed;               // guarded by m_speedMutex
    int32_t m_stepUnit = 1;      // guarded by m_speedMutex
    const int32_t m_basePeriod;  // nanoseconds per refresh of the main window

    std::mutex m_commandMutex;
    std::deque<Command> m_commands;  // guarded by m_commandMutex

    std::mutex m_wakeMutex;
    int32_t m_wakeCount = 0;  // guarded by m_wakeMutex
    Semaphore m_wake;

    std::mutex m_dataMutex;
    std::condition_variable m_dataPosted;
    uint64_t m_posts = 0;     // guarded by m_dataMutex: frames reported since the last pass
    bool m_dataWake = false;  // guarded by m_dataMutex: Pause or Stop woke the live loop
    Counters m_counters;      // guarded by m_dataMutex

    std::mutex m_sleepMutex;
    std::condition_variable m_sleepEnd;

    std::mutex m_windowMutex;
    VisualizationWidget* m_stopRunTarget;  // guarded by m_windowMutex
};
