#include "acquisition/RingViewer.h"

#include <algorithm>

void RingViewer::Taken(int32_t slot) {
    // The viewer has seen the oldest queued slot once its position is past it: such a frame is
    // not shown to it a second time.
    const bool seen = m_position >= 1;
    if (m_position != -1) {
        --m_position;
    }
    if (!seen) {
        if (m_kept.size() >= kKept) {
            m_kept.pop_front();
        }
        m_kept.push_back(slot);
    }
}

void RingViewer::Forget(int32_t slot) {
    m_kept.erase(std::remove(m_kept.begin(), m_kept.end(), slot), m_kept.end());
}

int32_t RingViewer::NextQueued(const std::deque<int32_t>& queue) {
    const int32_t queued = static_cast<int32_t>(queue.size());
    if (queued == 0 || m_position == queued) {
        return -1;
    }
    if (m_position < 1 || m_position > queued) {
        m_position = 1;
        return queue.front();
    }
    return queue[static_cast<size_t>(m_position++)];
}
