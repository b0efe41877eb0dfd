#pragma once
// The replay loop of a plot window's worker (VisualizationHandler): the state of one replay run
// and one method per event (VisualizationReplay.cpp), and the reader's moves
// (ReplayMoves.cpp). Worker thread only.
#include "gui/visualization/ReplayTrail.h"
#include "gui/visualization/VisualizationHandler.h"

#include <cstdint>

namespace ReplaySteps {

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

// The entry the paused steps point at. `pos` and `sub` name the next entry until a step has
// moved them; then they name the entry that step chose (`chosen`), and a further queued step
// moves on from that entry.
struct StepTarget {
    int64_t pos = 0;
    int64_t sub = 0;  // relative to the first entry of its frame
    bool chosen = false;
};

// What a paused pass does with the frame once the steps are taken.
// Fail: the reader refused to move; Lost: a frame on the way could not be read.
enum class StepAction { None, Read, Show, Fail, Lost };

}  // namespace ReplaySteps

// One replay run on the worker thread: the state of the run and one method per event. Used by
// RunReplay only, on the worker thread; it reads and drives the handler's members.
class VisualizationHandler::ReplayLoop {
public:
    explicit ReplayLoop(VisualizationHandler& handler)
        : m_handler(handler), m_mult(handler.m_mult) {}
    void Run();

private:
    // Events.
    bool Begin();
    bool Tick(int64_t advance);
    bool Paused();
    bool StepForward(ReplaySteps::StepTarget& target, int64_t steps);
    void StepBack(ReplaySteps::StepTarget& target, int64_t steps);
    void ResetAsked();
    void ReadFailed(int64_t entry);
    void PlayFailed(VisualizationData& source, int64_t buffered, int64_t failed);

    // The parts of a tick and of a paused pass.
    bool TickTarget(int64_t advance, int64_t& entry, int64_t& rel);
    bool ReadAhead(VisualizationData& source, int64_t entry, int64_t rel);
    bool TakeCommands(ReplaySteps::StepTarget& target);
    void MoveOnFromChosen(ReplaySteps::StepTarget& target);
    void Relocate(VisualizationData& source, const ReplaySteps::StepTarget& target);
    ReplaySteps::StepAction Plan(VisualizationData& source, ReplaySteps::StepTarget& target);
    void Carry(ReplaySteps::StepAction action, VisualizationData& source,
               ReplaySteps::StepTarget& target);
    void EndSteps(ReplaySteps::StepTarget& target, bool keepStepFailed);

    const char* CounterFor(int64_t entry);
    int Read(VisualizationData& source, uint32_t* frameNumber);
    void Show(uint32_t at, int16_t frameNumber, const char* counter);
    void ShowEntry(VisualizationData& source, int64_t entry, int64_t at);
    bool PlaceAt(VisualizationData& source, int64_t frame);

    // The moves of a source read frame by frame (ReplayMoves.cpp): where the source's
    // computation or the plot carries state from frame to frame, the reader reads every frame on
    // its way, the plot following the frames it does not show.
    enum class Move { Done, Refused, Failed };  // Failed: frame m_failedFrame was not read
    bool Sequential(VisualizationData& source);
    // Places the reader so that the next read gives frame `frame` as a run from the first frame
    // gives it: on from where it stands, or from the newest state kept before the frame.
    Move Seek(VisualizationData& source, int64_t frame);
    // Moves the reader by whole frames (back where negative); a source read frame by frame
    // seeks, the others are placed at once.
    Move MoveBy(VisualizationData& source, int64_t frames);
    // Back to the first frame, afresh (the plot's slots too).
    void Rewind(VisualizationData& source);
    // Keeps the state before the next read when one is due, and counts the read.
    void BeforeRead(VisualizationData& source);
    void AfterRead(int result);
    // The frame read last, not shown, is handed to the plot to follow.
    void FollowRead();

    VisualizationHandler& m_handler;
    const int64_t m_mult;
    int64_t m_unit = 1;  // entries per step: Mult where whole frames are shown
    // The last entry a replay shows: the last one, or the first of the last frame when whole
    // frames are shown; -1 for a recording without entries.
    int64_t m_lastShown = -1;
    ReplaySteps::ReplayState m_state;
    char m_counter[48] = {};
    // What the window shows: the place in the buffered frame and the frame number (-1: nothing).
    int64_t m_shownAt = -1;
    int16_t m_shownNumber = 0;

    // A source read frame by frame: the states kept, the frame its computation takes next, and
    // whether that count and the reader's place are known (a failed read leaves them unknown).
    bool m_sequential = false;
    ReplayTrail m_trail;
    int64_t m_next = 0;
    bool m_stateKnown = true;
    bool m_placed = true;
    int64_t m_failedFrame = -1;
};
