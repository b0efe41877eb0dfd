// The worker's replay loop: a recording read frame by frame (whole frames of Mult entries),
// played at the chosen speed, and stepped by the window's commands while paused. Each tick shows
// one entry (a whole frame where the steps count whole frames) and moves on as many entries as
// the speed asks; the last entry (frame) is always shown, and ends the run. A read that fails (not
// the end) ends the run too, after the window was told the entry (playing, the first one it cannot
// read, where the counter then stands beside the picture of the last one read); the next step
// places the reader anew, as a failed read leaves it wherever the source left it. Where each
// frame depends on the frames before it, the reader's moves read every frame on their way
// (ReplayMoves.cpp).
#include "gui/visualization/ReplayLoop.h"
#include "gui/visualization/VisualizationWidget.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace ReplaySteps;

void VisualizationHandler::RunReplay() {
    ReplayLoop(*this).Run();
}

void VisualizationHandler::ReplayLoop::Run() {
    if (!Begin()) {
        return;
    }
    const int64_t entries = m_handler.m_entryCount;
    m_lastShown = entries <= 0 ? -1 : m_unit != 1 ? (entries - 1) / m_mult * m_mult : entries - 1;
    while (!m_handler.IsStopped()) {
        const bool running = m_handler.Running();
        int64_t advance;
        {
            std::lock_guard<std::mutex> lock(m_handler.m_speedMutex);
            advance = static_cast<int64_t>(m_handler.m_speed.framesPerTick) * m_handler.m_stepUnit;
        }
        if (!(running ? Tick(advance) : Paused())) {
            return;
        }
    }
}

const char* VisualizationHandler::ReplayLoop::CounterFor(int64_t entry) {
    std::snprintf(m_counter, sizeof(m_counter), "%lld/%u", static_cast<long long>(entry),
                  m_handler.m_entryCount);
    return m_counter;
}

int VisualizationHandler::ReplayLoop::Read(VisualizationData& source, uint32_t* frameNumber) {
    VisualizationHandler& h = m_handler;
    BeforeRead(source);
    const int result =
        source.ReadFrame(h.m_mult, h.m_readFrame.data(), h.m_frameBytes, frameNumber, nullptr);
    if (result == 0) {
        h.m_frame.swap(h.m_readFrame);
    }
    AfterRead(result);
    return result;
}

void VisualizationHandler::ReplayLoop::Show(uint32_t at, int16_t frameNumber, const char* counter) {
    m_handler.Show(at, frameNumber, counter);
    m_shownAt = at;
    m_shownNumber = frameNumber;
}

// Shows entry `entry`, at `at` in the buffered frame, and leaves the state naming the entry
// after it: still in the buffered frame, or the first of the next one.
void VisualizationHandler::ReplayLoop::ShowEntry(VisualizationData& source, int64_t entry,
                                                 int64_t at) {
    Show(static_cast<uint32_t>(at), static_cast<int16_t>(entry + 1), CounterFor(entry + 1));
    m_handler.ShowCameras(source, false, static_cast<uint32_t>(entry), false);
    m_state.index = entry + 1;
    m_state.sub = (at + 1) % m_mult;
    m_state.moved = m_state.sub == 0;
    m_state.framesAhead = m_state.sub == 0 ? 1 : 0;
    m_state.lastRead = 0;
}

// Places the reader at the first entry of frame `frame`.
bool VisualizationHandler::ReplayLoop::PlaceAt(VisualizationData& source, int64_t frame) {
    return source.Reset() && (frame == 0 || source.Next(static_cast<int>(frame * m_mult)));
}

// The first frame: read and shown before the loop starts. False: the source is gone.
bool VisualizationHandler::ReplayLoop::Begin() {
    VisualizationHandler& h = m_handler;
    std::shared_ptr<VisualizationData> source = h.m_source.lock();
    if (!source) {
        return false;
    }
    if (h.m_type == VisualizationData::kRangeDoppler ||
        h.m_type == VisualizationData::kDetectionList ||
        h.m_type == VisualizationData::kTargetTracker) {
        std::lock_guard<std::mutex> lock(h.m_speedMutex);
        h.m_stepUnit = static_cast<int32_t>(h.m_mult);
        m_unit = h.m_stepUnit;
    }
    if (m_unit != 1) {
        for (double& ratio : h.m_cameraRatios) {
            ratio *= static_cast<double>(h.m_mult);
        }
    }
    m_sequential = Sequential(*source);
    uint32_t frameNumber = 0;
    const int result = Read(*source, &frameNumber);
    if (result == 0) {
        Show(0, static_cast<int16_t>(frameNumber), CounterFor(1));
        h.ShowCameras(*source, false, 0, true);
        m_state.index = 1;
        m_state.loaded = true;
        m_state.lastRead = 0;
    } else {
        m_state.index = 0;
        m_state.loaded = false;
        m_state.lastRead = result;
        if (result != -2) {
            ReadFailed(0);
        }
    }
    m_state.sub = m_state.index;
    return true;
}

// The read of entry `entry` (counted from 0) failed: the window hears which, and the run ends.
void VisualizationHandler::ReplayLoop::ReadFailed(int64_t entry) {
    m_handler.m_window->UpdateReadFailure(entry + 1);
    m_handler.EndRun();
    m_state.ended = true;
    m_state.lost = true;
    m_state.loaded = false;
    m_state.moved = false;
    m_state.playing = false;
    m_state.lastRead = -1;
}

// Playing, the read of frame `failed` failed; the frames between the buffered one and it were
// passed over unread. The run ends at the first of them that cannot be read, naming its first
// entry, with the picture of the entry before it (the first of the frame before where whole
// frames are shown) and the counter where the recording stops being readable.
void VisualizationHandler::ReplayLoop::PlayFailed(VisualizationData& source, int64_t buffered,
                                                  int64_t failed) {
    bool loaded = m_state.loaded;  // the buffer holds the frame before `failed`
    for (int64_t frame = buffered + 1; frame < failed; ++frame) {
        if (m_handler.IsStopped()) {
            return;
        }
        if (!PlaceAt(source, frame) || Read(source, nullptr) != 0) {
            failed = frame;
            break;
        }
        loaded = true;
    }
    if (loaded) {
        const int64_t before = failed - 1;
        const int64_t entry = m_unit != 1 ? before * m_mult : failed * m_mult - 1;
        ShowEntry(source, entry, entry - before * m_mult);
    }
    // The counter stands at the entry that failed, beside the picture of the last one read,
    // and a step back goes to the entry before it.
    if (m_shownAt >= 0) {
        m_handler.Show(static_cast<uint32_t>(m_shownAt), m_shownNumber,
                       CounterFor(failed * m_mult + 1));
    }
    ReadFailed(failed * m_mult);
    m_state.index = failed * m_mult + 1;
}

// A playing tick: shows the next entry to show, then sleeps one period. False: leave.
bool VisualizationHandler::ReplayLoop::Tick(int64_t advance) {
    ReplayState& st = m_state;
    if (st.ended) {
        m_handler.EndRun();
        return true;
    }
    std::shared_ptr<VisualizationData> source = m_handler.m_source.lock();
    if (!source) {
        return false;
    }
    if (!st.moved && st.lastRead != 0) {
        // Nothing readable here: the last read's result stands.
        if (st.lastRead == -2) {
            m_handler.EndRun();
            st.ended = true;
        } else {
            ReadFailed(st.index);
        }
        return true;
    }
    int64_t entry = 0;
    int64_t rel = 0;
    if (!TickTarget(advance, entry, rel) || !ReadAhead(*source, entry, rel)) {
        return true;
    }
    ShowEntry(*source, entry, rel % m_mult);
    st.playing = true;
    if (entry >= m_lastShown) {
        m_handler.EndRun();
        st.ended = true;
        return true;
    }
    m_handler.SleepPeriod();
    return true;
}

// The entry a tick shows, `rel` entries after the first of the buffered frame: the next one, or
// while playing the one `advance` after the entry shown last; with whole frames the first of
// its frame or a later one; never past the last entry, which is shown. False: the run ended.
bool VisualizationHandler::ReplayLoop::TickTarget(int64_t advance, int64_t& entry, int64_t& rel) {
    ReplayState& st = m_state;
    entry = st.index;
    rel = (st.moved ? st.framesAhead : 0) * m_mult + st.sub;
    if (st.playing) {
        entry += advance - 1;
        rel += advance - 1;
    }
    if (m_unit != 1 && rel % m_mult != 0) {
        const int64_t up = m_mult - rel % m_mult;
        entry += up;
        rel += up;
    }
    if (entry > m_lastShown) {
        if (!st.playing || st.index - 1 >= m_lastShown) {
            m_handler.EndRun();
            st.ended = true;
            return false;
        }
        rel -= entry - m_lastShown;
        entry = m_lastShown;
    }
    return true;
}

// Reads the frame of the tick's entry when it lies beyond the buffered one. False: the run
// ended (the end of the recording, or a read that failed).
bool VisualizationHandler::ReplayLoop::ReadAhead(VisualizationData& source, int64_t entry,
                                                 int64_t rel) {
    ReplayState& st = m_state;
    const int64_t ahead = rel / m_mult;
    if (ahead <= 0) {
        return true;
    }
    // The reader stands at the frame after the buffered one. Read frame by frame, the frames
    // passed were read, and the buffer holds the frame before the entry's.
    const Move move = ahead > 1 ? MoveBy(source, ahead - 1) : Move::Done;
    if (move == Move::Failed) {
        // The buffer holds the last frame read on the way, if any was.
        st.loaded = st.loaded || m_failedFrame > (entry - rel) / m_mult + 1;
        PlayFailed(source, m_failedFrame - 1, m_failedFrame);
        return false;
    }
    if (move == Move::Refused) {
        m_handler.EndRun();
        st.ended = true;
        return false;
    }
    const int result = Read(source, nullptr);
    if (result == -2) {
        st.lastRead = result;
        st.moved = false;
        st.loaded = false;
        st.playing = false;
        m_handler.EndRun();
        st.ended = true;
        return false;
    }
    if (result != 0) {
        PlayFailed(source, m_sequential ? entry / m_mult - 1 : (entry - rel) / m_mult,
                   entry / m_mult);
        return false;
    }
    st.loaded = true;
    return true;
}

// A paused pass: waits for a wake-up, then applies the queued commands. False: leave.
bool VisualizationHandler::ReplayLoop::Paused() {
    m_handler.WaitForWake();
    if (m_handler.IsStopped()) {
        return false;
    }
    m_state.playing = false;
    StepTarget target{m_state.index, m_state.sub, false};
    if (!TakeCommands(target)) {
        // No commands, or steps forward from the last entry: nothing changes, not even what shows.
        return true;
    }
    std::shared_ptr<VisualizationData> source = m_handler.m_source.lock();
    if (!source) {
        return false;
    }
    if (m_state.lost) {
        Relocate(*source, target);
        return true;
    }
    Carry(Plan(*source, target), *source, target);
    return true;
}

// Applies the queued commands to the target; false when none was applied.
bool VisualizationHandler::ReplayLoop::TakeCommands(StepTarget& target) {
    std::deque<Command> commands;
    {
        std::lock_guard<std::mutex> lock(m_handler.m_commandMutex);
        std::deque<Command>& queued = m_handler.m_commands;
        // A reset is carried out before the steps queued after it, which count from the start:
        // they wait for the next pass.
        auto reset = std::find_if(queued.begin(), queued.end(), [](const Command& command) {
            return command.kind == kCommandReset;
        });
        if (reset == queued.end() || std::next(reset) == queued.end()) {
            commands.swap(queued);
        } else {
            commands.assign(queued.begin(), std::next(reset));
            queued.erase(queued.begin(), std::next(reset));
            m_handler.WakeFromCommand();
        }
    }
    int64_t stepUnit;
    {
        std::lock_guard<std::mutex> lock(m_handler.m_speedMutex);
        stepUnit = m_handler.m_stepUnit;
    }
    bool applied = false;  // a command that was not ignored
    for (const Command& command : commands) {
        const int64_t steps = static_cast<int64_t>(command.argument) * stepUnit;
        if (command.kind == kCommandNext) {
            if (m_state.ended || !StepForward(target, steps)) {
                continue;
            }
        } else if (command.kind == kCommandReset) {
            ResetAsked();
        } else {
            StepBack(target, steps);
        }
        applied = true;
    }
    return applied;
}

// A step past the entry a previous queued step chose starts from the entry after it.
void VisualizationHandler::ReplayLoop::MoveOnFromChosen(StepTarget& target) {
    if (!target.chosen) {
        return;
    }
    target.pos += 1;
    target.sub += 1;
    if (target.sub >= m_mult) {
        target.sub -= m_mult;
        m_state.framesAhead += 1;
        m_state.moved = true;
    }
    target.chosen = false;
}

// A step that would pass the last entry to show lands on it, as playing does. False: the target
// stands on that entry already.
bool VisualizationHandler::ReplayLoop::StepForward(StepTarget& target, int64_t steps) {
    ReplayState& st = m_state;
    const int64_t first = target.chosen ? target.pos + 1 : target.pos;  // a step of one entry
    if (first > m_lastShown) {
        return false;
    }
    steps = std::min(steps, m_lastShown - first + 1);
    MoveOnFromChosen(target);
    target.chosen = true;
    target.pos += steps - 1;
    if (m_mult > 1 && steps % m_mult == 0) {
        st.framesAhead += steps / m_mult;
        target.sub -= 1;
        if (target.sub < 0) {
            st.framesAhead -= 1;
            target.sub += m_mult;
        }
        st.moved = true;
    } else if (m_mult - target.sub > steps - 1) {
        target.sub += steps - 1;
    } else {
        const int64_t rest = (steps - 1) - (m_mult - target.sub);
        st.framesAhead += rest / m_mult + 1;
        target.sub = rest % m_mult;
        st.moved = true;
    }
    return true;
}

void VisualizationHandler::ReplayLoop::StepBack(StepTarget& target, int64_t steps) {
    ReplayState& st = m_state;
    MoveOnFromChosen(target);
    if (target.pos <= steps) {
        st.resetPending = true;
        st.moved = true;
        return;
    }
    target.chosen = true;
    target.pos -= steps + 1;
    if (steps + 1 > target.sub) {
        const int64_t beyond = (steps + 1) - target.sub;
        const int64_t frames = (beyond + m_mult - 1) / m_mult;
        st.framesBack += frames;
        target.sub = frames * m_mult - beyond;
        st.moved = true;
    } else {
        target.sub -= steps + 1;
        st.ended = false;
    }
}

void VisualizationHandler::ReplayLoop::ResetAsked() {
    m_state.resetPending = true;
    m_state.moved = true;
}

// After a failed read the reader is placed anew: at the start after a reset, else at the frame
// of the entry the steps chose.
void VisualizationHandler::ReplayLoop::Relocate(VisualizationData& source,
                                                const StepTarget& target) {
    ReplayState& st = m_state;
    const int64_t entry =
        st.resetPending ? 0 : std::max<int64_t>(0, std::min(target.pos, m_lastShown));
    st.resetPending = false;
    st.framesAhead = 0;
    st.framesBack = 0;
    st.stepFailed = false;
    st.moved = false;
    const Move move = m_sequential                      ? Seek(source, entry / m_mult)
                      : PlaceAt(source, entry / m_mult) ? Move::Done
                                                        : Move::Refused;
    if (move == Move::Failed) {
        ReadFailed(m_failedFrame * m_mult);
        return;
    }
    if (move == Move::Refused) {
        m_handler.EndRun();
        st.ended = true;
        return;
    }
    const int result = Read(source, nullptr);
    if (result == -2) {
        st.lastRead = result;
        m_handler.EndRun();
        st.ended = true;
    } else if (result != 0) {
        ReadFailed(entry);
    } else {
        st.lost = false;
        st.loaded = true;
        st.ended = false;
        ShowEntry(source, entry, entry % m_mult);
        if (entry >= m_lastShown) {
            m_handler.EndRun();
            st.ended = true;
        }
    }
}

// Moves the reader to the frame of the target: back to the start, back or forward some frames,
// or not at all; says what is then to be done with the frame.
StepAction VisualizationHandler::ReplayLoop::Plan(VisualizationData& source, StepTarget& target) {
    ReplayState& st = m_state;
    if (st.moved && st.resetPending) {
        bool rewound = false;
        if (target.pos != 0) {
            Rewind(source);
            target.pos = 0;
            rewound = true;
        }
        target.sub = 0;
        st.resetPending = false;
        st.framesAhead = 0;
        st.framesBack = 0;
        st.ended = false;
        return rewound || !st.loaded ? StepAction::Read : StepAction::Show;
    }
    if (st.moved && st.framesAhead < st.framesBack) {
        const Move move = MoveBy(source, st.framesAhead - st.framesBack - 1);
        if (move != Move::Done) {
            return move == Move::Failed ? StepAction::Lost : StepAction::Fail;
        }
        st.framesAhead = 0;
        st.framesBack = 0;
        st.ended = false;
        return StepAction::Read;
    }
    if (st.moved && st.framesAhead == st.framesBack) {
        st.framesAhead = 0;
        st.framesBack = 0;
        if (target.sub < m_mult - 1) {
            st.ended = false;
        }
        return st.loaded ? StepAction::Show : StepAction::Read;
    }
    if (st.moved) {
        if (st.framesBack > 0 || st.framesAhead > 1) {
            const Move move = MoveBy(source, st.framesAhead - 1 - st.framesBack);
            if (move != Move::Done) {
                return move == Move::Failed ? StepAction::Lost : StepAction::Fail;
            }
        }
        st.framesAhead = 0;
        st.framesBack = 0;
        return StepAction::Read;
    }
    return st.loaded ? StepAction::Show : StepAction::Read;
}

// The run ends where the steps stand: the end of the recording, or a move that failed.
void VisualizationHandler::ReplayLoop::EndSteps(StepTarget& target, bool keepStepFailed) {
    ReplayState& st = m_state;
    m_handler.EndRun();
    if (!keepStepFailed) {
        st.stepFailed = false;
    }
    st.index = target.pos;
    st.sub = target.sub;
    st.lastRead = -2;
    st.moved = false;
    st.ended = true;
}

// Does what Plan said: a failed move, a read, and showing the target's entry.
void VisualizationHandler::ReplayLoop::Carry(StepAction action, VisualizationData& source,
                                             StepTarget& target) {
    ReplayState& st = m_state;
    if (action == StepAction::Lost) {
        // What shows stays; the window hears which frame on the way could not be read.
        st.framesAhead = 0;
        st.framesBack = 0;
        ReadFailed(m_failedFrame * m_mult);
        return;
    }
    if (action == StepAction::Fail) {
        st.framesAhead = 0;
        st.framesBack = 0;
        if (st.loaded) {
            target.pos = st.index;
            target.sub = st.sub;
            EndSteps(target, false);
            action = StepAction::None;
        } else {
            st.resetPending = false;
            st.stepFailed = true;
            action = StepAction::Read;
        }
    }
    if (action == StepAction::Read) {
        const int64_t shownNext = st.index;
        if (st.stepFailed) {
            target.pos = st.index;
            target.sub = st.sub;
        } else {
            st.index = target.pos;
            st.sub = target.sub;
        }
        st.lastRead = Read(source, nullptr);
        st.moved = false;
        if (st.lastRead == 0) {
            action = StepAction::Show;
        } else if (st.lastRead == -2) {
            EndSteps(target, true);
            action = StepAction::None;
        } else {
            // What shows stays, and so does the entry the next steps count from.
            st.index = shownNext;
            ReadFailed(target.pos);
            return;
        }
    }
    if (action == StepAction::Show) {
        if (st.stepFailed) {
            // Read but not shown: the plot still follows it.
            FollowRead();
            EndSteps(target, false);
        } else {
            ShowEntry(source, target.pos, target.sub);
            if (target.pos >= m_lastShown) {
                m_handler.EndRun();
                st.ended = true;
            }
        }
    }
    st.loaded = true;
}
