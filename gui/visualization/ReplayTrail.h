#pragma once
// The states a recording's replay keeps on its way when each frame depends on the frames before
// it (the source's clutter map and tracks, the tracker plot's slots), so that the way back to a
// frame starts at the newest state kept before it instead of at the first frame. States are due
// every `spacing` frames. Those along the whole recording stay within a budget: when they would
// take more, their spacing doubles and the states between go (the state before the first frame
// always stays). Those in between are kept near the frames last reached, within a budget of their
// own that lets the ones farthest from the newest go. Used by the plot window's worker only.
#include "gui/visualization/PlotType.h"
#include "public/VisualizationData.h"

#include <cstdint>
#include <memory>
#include <vector>

class ReplayTrail {
public:
    struct Mark {
        int64_t frame = 0;  // the frame read next from this state
        std::shared_ptr<const VisualizationData::CarriedState> source;  // null: carries none
        PlotSlots plot;
    };
    static constexpr uint64_t kBudgetBytes = uint64_t{32} << 20;
    static constexpr uint64_t kNearBytes = uint64_t{8} << 20;
    static constexpr int64_t kSpacing = 16;

    explicit ReplayTrail(uint64_t budgetBytes = kBudgetBytes, uint64_t nearBytes = kNearBytes,
                         int64_t spacing = kSpacing);

    // Whether the state that reads `frame` next is to be kept.
    bool Due(int64_t frame) const;
    void Keep(Mark mark);
    // The newest state kept at or before `frame`; null while none is.
    const Mark* Before(int64_t frame) const;

    // The spacing of the states along the whole recording, what they take, and what the states
    // near the frames last reached take.
    int64_t Spacing() const { return m_spacing; }
    uint64_t Bytes() const { return m_bytes; }
    uint64_t NearBytes() const { return m_nearBytes; }

private:
    static uint64_t BytesOf(const Mark& mark);
    static bool Has(const std::vector<Mark>& marks, int64_t frame);
    static const Mark* Before(const std::vector<Mark>& marks, int64_t frame);
    static void Insert(std::vector<Mark>& marks, Mark mark);

    uint64_t m_budget;
    uint64_t m_nearBudget;
    int64_t m_dueSpacing;  // the spacing of all states due
    int64_t m_spacing;     // of the states along the whole recording, a multiple of m_dueSpacing
    uint64_t m_bytes = 0;
    uint64_t m_nearBytes = 0;
    std::vector<Mark> m_marks;  // along the whole recording, by frame
    std::vector<Mark> m_near;   // between those, by frame
};
