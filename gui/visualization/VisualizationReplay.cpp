// The worker's replay loop: a recording read frame by frame (whole frames of Mult entries),
// played at the chosen speed, and stepped by the window's commands while paused. Each tick shows
// one entry (a whole frame where the steps count whole frames) and moves on as many entries as
// the speed asks; the last entry (frame) is always shown, and ends the run. A read that fails (not
// the end) ends the run too, after the window was told the entry (playing, the first one it cannot
// read, where the counter then stands beside the picture of the last one read); the next step
// places the reader anew, as a failed read leaves it wherever the source left it.
#include "gui/visualization/VisualizationHandler.h"

#include <algorithm>
#include <cstdio>

namespace {

// Where the loop stands; positions count entries (sub-frames) from the first one.
struct ReplayState {
    int64_t index = 0;        // the next entry to show
    int64_t sub = 0;          // that entry relative to the buffered frame's first entry
    int64_t framesAhead = 0;  // whole frames to move forward before the next read
    int64_t framesBack = 0;   // whole frames to move back before the next read
    bool ended = false;
    bool moved = false;  // a frame other than the buffered one must be read
    bool resetPending = false;
    bool loaded = false;  // the buffer holds a frame
    bool stepFailed = false;
    bool lost = false;  // a read failed: where the reader stands is not known
    // Playing: the entry before `index` was shown by the last tick, and the next tick shows the
    // entry `advance` after it (a tick after pause or steps shows `index` itself).
    bool playing = false;
    int lastRead = 0;
};

}  // namespace

void VisualizationHandler::RunReplay() {
    ReplayState st;
    const int64_t mult = m_mult;
    char counter[48];
    const auto counterFor = [&](int64_t entry) {
        std::snprintf(counter, sizeof(counter), "%lld/%u", static_cast<long long>(entry),
                      m_entryCount);
        return counter;
    };
    const auto read = [&](VisualizationData& source, uint32_t* frameNumber) {
        const int result =
            source.ReadFrame(m_mult, m_readFrame.data(), m_frameBytes, frameNumber, nullptr);
        if (result == 0) {
            m_frame.swap(m_readFrame);
        }
        return result;
    };
    // What the window shows: the place in the buffered frame and the frame number (-1: nothing).
    int64_t shownAt = -1;
    int16_t shownNumber = 0;
    const auto show = [&](uint32_t at, int16_t frameNumber, const char* counter) {
        Show(at, frameNumber, counter);
        shownAt = at;
        shownNumber = frameNumber;
    };
    // The read of entry `entry` (counted from 0) failed: the window hears which, and the run ends.
    const auto readFailed = [&](int64_t entry) {
        m_window->UpdateReadFailure(entry + 1);
        EndRun();
        st.ended = true;
        st.lost = true;
        st.loaded = false;
        st.moved = false;
        st.playing = false;
        st.lastRead = -1;
    };
    int64_t unit = 1;
    {
        std::shared_ptr<VisualizationData> source = m_source.lock();
        if (!source) {
            return;
        }
        if (m_type == VisualizationData::kRangeDoppler ||
            m_type == VisualizationData::kDetectionList ||
            m_type == VisualizationData::kTargetTracker) {
            std::lock_guard<std::mutex> lock(m_speedMutex);
            m_stepUnit = static_cast<int32_t>(m_mult);
            unit = m_stepUnit;
        }
        if (unit != 1) {
            for (double& ratio : m_cameraRatios) {
                ratio *= static_cast<double>(m_mult);
            }
        }
        uint32_t frameNumber = 0;
        const int result = read(*source, &frameNumber);
        if (result == 0) {
            show(0, static_cast<int16_t>(frameNumber), counterFor(1));
            ShowCameras(*source, false, 0, true);
            st.index = 1;
            st.loaded = true;
            st.lastRead = 0;
        } else {
            st.index = 0;
            st.loaded = false;
            st.lastRead = result;
            if (result != -2) {
                readFailed(0);
            }
        }
        st.sub = st.index;
    }

    // The last entry a replay shows: the last one, or the first of the last frame when whole
    // frames are shown; -1 for a recording without entries.
    const int64_t entries = m_entryCount;
    const int64_t lastShown = entries <= 0 ? -1
                              : unit != 1  ? (entries - 1) / mult * mult
                                           : entries - 1;
    // Shows entry `entry`, at `at` in the buffered frame, and leaves the state naming the entry
    // after it: still in the buffered frame, or the first of the next one.
    const auto showEntry = [&](VisualizationData& source, int64_t entry, int64_t at) {
        show(static_cast<uint32_t>(at), static_cast<int16_t>(entry + 1), counterFor(entry + 1));
        ShowCameras(source, false, static_cast<uint32_t>(entry), false);
        st.index = entry + 1;
        st.sub = (at + 1) % mult;
        if (st.sub == 0) {
            st.moved = true;
            st.framesAhead = 1;
        } else {
            st.moved = false;
            st.framesAhead = 0;
        }
        st.lastRead = 0;
    };

    // Places the reader at the first entry of frame `frame`.
    const auto placeAt = [&](VisualizationData& source, int64_t frame) {
        return source.Reset() && (frame == 0 || source.Next(static_cast<int>(frame * mult)));
    };
    // Playing, the read of frame `failed` failed; the frames between the buffered one and it were
    // passed over unread. The run ends at the first of them that cannot be read, naming its first
    // entry, with the picture of the entry before it (the first of the frame before where whole
    // frames are shown) and the counter where the recording stops being readable.
    const auto playFailed = [&](VisualizationData& source, int64_t buffered, int64_t failed) {
        bool loaded = st.loaded;  // the buffer holds the frame before `failed`
        for (int64_t frame = buffered + 1; frame < failed; ++frame) {
            if (IsStopped()) {
                return;
            }
            if (!placeAt(source, frame) || read(source, nullptr) != 0) {
                failed = frame;
                break;
            }
            loaded = true;
        }
        if (loaded) {
            const int64_t before = failed - 1;
            const int64_t entry = unit != 1 ? before * mult : failed * mult - 1;
            showEntry(source, entry, entry - before * mult);
        }
        // The counter stands at the entry that failed, beside the picture of the last one read,
        // and a step back goes to the entry before it.
        if (shownAt >= 0) {
            Show(static_cast<uint32_t>(shownAt), shownNumber, counterFor(failed * mult + 1));
        }
        readFailed(failed * mult);
        st.index = failed * mult + 1;
    };

    // A paused pass: waits for a wake-up, then applies the queued commands. False: leave.
    const auto pausedPass = [&]() -> bool {
        WaitForWake();
        if (IsStopped()) {
            return false;
        }
        st.playing = false;
        std::deque<Command> commands;
        {
            std::lock_guard<std::mutex> lock(m_commandMutex);
            commands.swap(m_commands);
        }
        int64_t stepUnit;
        {
            std::lock_guard<std::mutex> lock(m_speedMutex);
            stepUnit = m_stepUnit;
        }
        int64_t pos = st.index;
        int64_t s = st.sub;
        // pos and s name the next entry until a step has moved them; then they name the entry
        // that step chose, and a further queued step moves on from that entry.
        bool chosen = false;
        const auto fromChosen = [&] {
            if (!chosen) {
                return;
            }
            pos += 1;
            s += 1;
            if (s >= mult) {
                s -= mult;
                st.framesAhead += 1;
                st.moved = true;
            }
            chosen = false;
        };
        bool applied = false;  // a command that was not ignored
        for (const Command& command : commands) {
            const int64_t d = static_cast<int64_t>(command.argument) * stepUnit;
            if (command.kind == kCommandNext) {
                if (st.ended) {
                    continue;
                }
                applied = true;
                fromChosen();
                chosen = true;
                pos += d - 1;
                if (mult > 1 && d % mult == 0) {
                    st.framesAhead += d / mult;
                    s -= 1;
                    if (s < 0) {
                        st.framesAhead -= 1;
                        s += mult;
                    }
                    st.moved = true;
                } else if (mult - s > d - 1) {
                    s += d - 1;
                } else {
                    const int64_t r = (d - 1) - (mult - s);
                    st.framesAhead += r / mult + 1;
                    s = r % mult;
                    st.moved = true;
                }
            } else if (command.kind == kCommandReset) {
                applied = true;
                st.resetPending = true;
                st.moved = true;
            } else {
                applied = true;
                fromChosen();
                if (pos <= d) {
                    st.resetPending = true;
                    st.moved = true;
                } else {
                    chosen = true;
                    pos -= d + 1;
                    if (d + 1 > s) {
                        const int64_t e = (d + 1) - s;
                        const int64_t k = (e + mult - 1) / mult;
                        st.framesBack += k;
                        s = k * mult - e;
                        st.moved = true;
                    } else {
                        s -= d + 1;
                        st.ended = false;
                    }
                }
            }
        }
        if (!applied) {
            // No commands, or steps forward past the end: nothing changes, not even what shows.
            return true;
        }

        std::shared_ptr<VisualizationData> source = m_source.lock();
        if (!source) {
            return false;
        }
        if (st.lost) {
            // After a failed read the reader is placed anew: at the start after a reset, else at
            // the frame of the entry the steps chose.
            const int64_t entry =
                st.resetPending ? 0 : std::max<int64_t>(0, std::min(pos, lastShown));
            st.resetPending = false;
            st.framesAhead = 0;
            st.framesBack = 0;
            st.stepFailed = false;
            st.moved = false;
            if (!placeAt(*source, entry / mult)) {
                EndRun();
                st.ended = true;
                return true;
            }
            const int result = read(*source, nullptr);
            if (result == -2) {
                st.lastRead = result;
                EndRun();
                st.ended = true;
            } else if (result != 0) {
                readFailed(entry);
            } else {
                st.lost = false;
                st.loaded = true;
                st.ended = false;
                showEntry(*source, entry, entry % mult);
                if (entry >= lastShown) {
                    EndRun();
                    st.ended = true;
                }
            }
            return true;
        }
        enum class Action { None, Read, Show, Fail };
        Action action;
        if (st.moved && st.resetPending) {
            bool rewound = false;
            if (pos != 0) {
                source->Reset();
                pos = 0;
                rewound = true;
            }
            s = 0;
            st.resetPending = false;
            st.framesAhead = 0;
            st.framesBack = 0;
            st.ended = false;
            action = rewound || !st.loaded ? Action::Read : Action::Show;
        } else if (st.moved && st.framesAhead < st.framesBack) {
            if (source->Back(static_cast<int>((st.framesBack - st.framesAhead + 1) * mult), true)) {
                st.framesAhead = 0;
                st.framesBack = 0;
                st.ended = false;
                action = Action::Read;
            } else {
                action = Action::Fail;
            }
        } else if (st.moved && st.framesAhead == st.framesBack) {
            st.framesAhead = 0;
            st.framesBack = 0;
            if (s < mult - 1) {
                st.ended = false;
            }
            action = st.loaded ? Action::Show : Action::Read;
        } else if (st.moved) {
            bool ok = true;
            if (st.framesBack > 0 || st.framesAhead > 1) {
                ok = source->Next(static_cast<int>((st.framesAhead - 1 - st.framesBack) * mult));
            }
            if (ok) {
                st.framesAhead = 0;
                st.framesBack = 0;
                action = Action::Read;
            } else {
                action = Action::Fail;
            }
        } else {
            action = st.loaded ? Action::Show : Action::Read;
        }

        const auto endTheRun = [&](bool keepStepFailed) {
            EndRun();
            if (!keepStepFailed) {
                st.stepFailed = false;
            }
            st.index = pos;
            st.sub = s;
            st.lastRead = -2;
            st.moved = false;
            st.ended = true;
        };
        if (action == Action::Fail) {
            if (st.loaded) {
                pos = st.index;
                s = st.sub;
                st.framesAhead = 0;
                st.framesBack = 0;
                endTheRun(false);
                action = Action::None;
            } else {
                st.resetPending = false;
                st.framesAhead = 0;
                st.framesBack = 0;
                st.stepFailed = true;
                action = Action::Read;
            }
        }
        if (action == Action::Read) {
            const int64_t shownNext = st.index;
            if (st.stepFailed) {
                pos = st.index;
                s = st.sub;
            } else {
                st.index = pos;
                st.sub = s;
            }
            st.lastRead = read(*source, nullptr);
            st.moved = false;
            if (st.lastRead == 0) {
                action = Action::Show;
            } else if (st.lastRead == -2) {
                endTheRun(true);
                action = Action::None;
            } else {
                // What shows stays, and so does the entry the next steps count from.
                st.index = shownNext;
                readFailed(pos);
                return true;
            }
        }
        if (action == Action::Show) {
            if (st.stepFailed) {
                endTheRun(false);
            } else {
                showEntry(*source, pos, s);
                if (pos >= lastShown) {
                    EndRun();
                    st.ended = true;
                }
            }
        }
        st.loaded = true;
        return true;
    };

    while (true) {
        if (IsStopped()) {
            return;
        }
        const bool running = Running();
        int64_t advance;
        {
            std::lock_guard<std::mutex> lock(m_speedMutex);
            advance = static_cast<int64_t>(m_speed.framesPerTick) * m_stepUnit;
        }
        if (!running) {
            if (!pausedPass()) {
                return;
            }
            continue;
        }
        if (st.ended) {
            EndRun();
            continue;
        }
        std::shared_ptr<VisualizationData> source = m_source.lock();
        if (!source) {
            return;
        }
        if (!st.moved && st.lastRead != 0) {
            // Nothing readable here: the last read's result stands.
            if (st.lastRead == -2) {
                EndRun();
                st.ended = true;
            } else {
                readFailed(st.index);
            }
            continue;
        }
        // The entry to show, `rel` entries after the first of the buffered frame: the next one,
        // or while playing on the one `advance` after the entry shown last; with whole frames
        // the first of its frame or a later one; never past the last entry, which is shown.
        int64_t entry = st.index;
        int64_t rel = (st.moved ? st.framesAhead : 0) * mult + st.sub;
        if (st.playing) {
            entry += advance - 1;
            rel += advance - 1;
        }
        if (unit != 1 && rel % mult != 0) {
            const int64_t up = mult - rel % mult;
            entry += up;
            rel += up;
        }
        if (entry > lastShown) {
            if (!st.playing || st.index - 1 >= lastShown) {
                EndRun();
                st.ended = true;
                continue;
            }
            rel -= entry - lastShown;
            entry = lastShown;
        }
        const int64_t ahead = rel / mult;
        if (ahead > 0) {
            // The reader stands at the frame after the buffered one.
            if (ahead > 1 && !source->Next(static_cast<int>((ahead - 1) * mult))) {
                EndRun();
                st.ended = true;
                continue;
            }
            const int result = read(*source, nullptr);
            if (result == -2) {
                st.lastRead = result;
                st.moved = false;
                st.loaded = false;
                st.playing = false;
                EndRun();
                st.ended = true;
                continue;
            }
            if (result != 0) {
                playFailed(*source, (entry - rel) / mult, entry / mult);
                continue;
            }
            st.loaded = true;
        }
        showEntry(*source, entry, rel % mult);
        st.playing = true;
        if (entry >= lastShown) {
            EndRun();
            st.ended = true;
            continue;
        }
        SleepPeriod();
    }
}
