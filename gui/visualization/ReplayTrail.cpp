/*
 * Keeps two lists of marks, each sorted by frame: marks on the current m_spacing along the whole
 * recording, and due marks between them in m_near. Keep sends a due mark to one list by its frame,
 * then trims that list to its budget. The main list is thinned by doubling its spacing; the near
 * list drops its end farthest from the new frame. Before searches both lists and returns the later
 * of the two answers.
 */
#include "gui/visualization/ReplayTrail.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

bool Earlier(const ReplayTrail::Mark& mark, int64_t frame) {
    return mark.frame < frame;
}

int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

// The due spacing is clamped to at least 1, so the modulo in Due and Keep never divides by zero.
// m_spacing starts equal to it and only ever doubles.
ReplayTrail::ReplayTrail(uint64_t budgetBytes, uint64_t nearBytes, int64_t spacing)
    : m_budget(budgetBytes),
      m_nearBudget(nearBytes),
      m_dueSpacing(std::max<int64_t>(1, spacing)),
      m_spacing(m_dueSpacing) {}

uint64_t ReplayTrail::BytesOf(const Mark& mark) {
    return sizeof(Mark) + (mark.source ? mark.source->Bytes() : 0) +
           mark.plot.size() * sizeof(PlotSlots::value_type);
}

bool ReplayTrail::Has(const std::vector<Mark>& marks, int64_t frame) {
    auto at = std::lower_bound(marks.begin(), marks.end(), frame, Earlier);
    return at != marks.end() && at->frame == frame;
}

const ReplayTrail::Mark* ReplayTrail::Before(const std::vector<Mark>& marks, int64_t frame) {
    auto after =
        std::upper_bound(marks.begin(), marks.end(), frame,
                         [](int64_t value, const Mark& mark) { return value < mark.frame; });
    return after == marks.begin() ? nullptr : &*std::prev(after);
}

// The mark goes before the first one not earlier than it, so the list stays sorted by frame. Due
// has already turned away a frame that either list holds.
void ReplayTrail::Insert(std::vector<Mark>& marks, Mark mark) {
    auto at = std::lower_bound(marks.begin(), marks.end(), mark.frame, Earlier);
    marks.insert(at, std::move(mark));
}

bool ReplayTrail::Due(int64_t frame) const {
    return frame >= 0 && frame % m_dueSpacing == 0 && !Has(m_marks, frame) && !Has(m_near, frame);
}

void ReplayTrail::Keep(Mark mark) {
    if (!Due(mark.frame)) {
        return;
    }
    const int64_t frame = mark.frame;
    const uint64_t bytes = BytesOf(mark);
    // After one doubling (16 to 32), frame 16 is still due but no longer on the main spacing, so
    // it goes to the near list.
    if (frame % m_spacing != 0) {
        // Near the frames last reached: the ones farthest from this one go first.
        m_nearBytes += bytes;
        Insert(m_near, std::move(mark));
        // Only the first or the last near mark is dropped, whichever is farther from the new
        // frame; a tie drops the first. With 16 and 80 kept around a new 48, 16 goes. If the new
        // mark alone is over budget, it goes too.
        while (m_nearBytes > m_nearBudget && !m_near.empty()) {
            auto farthest =
                Distance(m_near.front().frame, frame) >= Distance(m_near.back().frame, frame)
                    ? m_near.begin()
                    : std::prev(m_near.end());
            m_nearBytes -= BytesOf(*farthest);
            m_near.erase(farthest);
        }
        return;
    }
    m_bytes += bytes;
    Insert(m_marks, std::move(mark));
    // Over the budget: every other state goes, the first one stays.
    while (m_bytes > m_budget && m_marks.size() > 1) {
        m_spacing *= 2;
        std::vector<Mark> kept;
        m_bytes = 0;
        for (Mark& each : m_marks) {
            if (each.frame % m_spacing == 0) {
                m_bytes += BytesOf(each);
                kept.push_back(std::move(each));
            }
        }
        m_marks = std::move(kept);
    }
}

const ReplayTrail::Mark* ReplayTrail::Before(int64_t frame) const {
    const Mark* along = Before(m_marks, frame);
    const Mark* near = Before(m_near, frame);
    // A near mark is returned only when it is later than the main list's answer, or when the main
    // list has none.
    if (along == nullptr || (near != nullptr && near->frame > along->frame)) {
        return near;
    }
    return along;
}
