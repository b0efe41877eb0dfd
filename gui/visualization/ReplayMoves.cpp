// The reader's moves of the replay loop where each frame depends on the frames before it: a
// detection list's clutter map, a tracker's tracks, the tracker window's slots. A frame then shows
// what a run from the first frame shows there, however it was reached: a step forward reads the
// frames it passes and hands them to the plot undrawn, a step back starts again from the newest
// state kept before its frame (at worst the first frame), and a reset from the first frame.
#include "gui/visualization/ReplayLoop.h"

#include "gui/visualization/VisualizationWidget.h"

// Only where whole frames are stepped; decided once, before the first read.
bool VisualizationHandler::ReplayLoop::Sequential(VisualizationData& source) {
    return m_unit == m_mult &&
           (source.SaveCarriedState() != nullptr || m_handler.m_window->FollowsFrames());
}

void VisualizationHandler::ReplayLoop::BeforeRead(VisualizationData& source) {
    if (m_sequential && m_stateKnown && m_placed && m_trail.Due(m_next)) {
        // The plot has taken every frame before this one, shown or passed.
        m_trail.Keep({m_next, source.SaveCarriedState(), m_handler.m_window->SavePlotSlots()});
    }
}

void VisualizationHandler::ReplayLoop::AfterRead(int result) {
    if (!m_sequential) {
        return;
    }
    if (result == 0 && m_stateKnown && m_placed) {
        ++m_next;
        return;
    }
    // Where the reader stands is not known; after a failed read neither is what it computed.
    m_placed = false;
    if (result != -2) {
        m_stateKnown = false;
    }
}

void VisualizationHandler::ReplayLoop::FollowRead() {
    if (m_sequential) {
        VisualizationHandler& h = m_handler;
        h.m_window->FollowFrame(h.m_frame.data(), static_cast<int>(h.m_frameBytes));
    }
}

VisualizationHandler::ReplayLoop::Move VisualizationHandler::ReplayLoop::Seek(
    VisualizationData& source, int64_t frame) {
    VisualizationHandler& h = m_handler;
    if (frame < 0 || frame * m_mult >= h.m_entryCount) {
        return Move::Refused;
    }
    if (!(m_stateKnown && m_placed && m_next <= frame)) {
        const ReplayTrail::Mark* mark = m_trail.Before(frame);
        if (mark == nullptr || !PlaceAt(source, mark->frame) ||
            (mark->source && !source.RestoreCarriedState(*mark->source))) {
            m_placed = false;
            m_stateKnown = false;
            return Move::Refused;
        }
        h.m_window->RestorePlotSlots(mark->plot);
        m_next = mark->frame;
        m_placed = true;
        m_stateKnown = true;
    }
    while (m_next < frame) {
        if (h.IsStopped()) {
            return Move::Refused;
        }
        const int64_t reading = m_next;
        if (Read(source, nullptr) != 0) {
            m_failedFrame = reading;
            return Move::Failed;
        }
        FollowRead();
    }
    return Move::Done;
}

VisualizationHandler::ReplayLoop::Move VisualizationHandler::ReplayLoop::MoveBy(
    VisualizationData& source, int64_t frames) {
    if (m_sequential) {
        return Seek(source, m_next + frames);
    }
    const bool moved = frames >= 0 ? source.Next(static_cast<int>(frames * m_mult))
                                   : source.Back(static_cast<int>(-frames * m_mult), true);
    return moved ? Move::Done : Move::Refused;
}

void VisualizationHandler::ReplayLoop::Rewind(VisualizationData& source) {
    if (m_sequential) {
        Seek(source, 0);
    } else {
        source.Reset();
    }
}
