#pragma once
// The detection-list and tracker blocks as the window tests read them, and the curves a page
// draws of them: points (x, y) in metres.
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace TargetBlocks {

using Points = std::vector<std::pair<double, double>>;

inline float FloatAt(const uint8_t* at, uint64_t word) {
    float value;
    std::memcpy(&value, at + 4 * word, sizeof(value));
    return value;
}

// The detections a tracker frame carries after its track records, sorted; their word count is
// what the frame leaves for them (x and y, or a whole detection: range, velocity, magnitude,
// angle ...).
inline Points TrackerDetections(const std::vector<uint8_t>& frame, int trackSlots,
                                int detectionSlots) {
    uint32_t history;
    std::memcpy(&history, frame.data(), sizeof(history));
    const uint64_t first = 12 + 4 * (2 * uint64_t{history} + 9) * trackSlots;
    const uint64_t words = (frame.size() - first) / (4 * uint64_t(detectionSlots));
    Points points;
    for (int d = 0; d < detectionSlots; ++d) {
        const uint8_t* at = frame.data() + first + 4 * words * d;
        const float a = FloatAt(at, 0);
        const float b = FloatAt(at, words == 2 ? 1 : 3);
        if (a == 0.0f && b == 0.0f) {
            break;
        }
        points.emplace_back(words == 2 ? a : a * std::sin(b), words == 2 ? b : a * std::cos(b));
    }
    std::sort(points.begin(), points.end());
    return points;
}

// The points of plottable `index` of a page in the curve's order; none where it is no curve.
inline Points CurvePoints(QCustomPlot& page, int index) {
    Points points;
    auto* curve = qobject_cast<QCPCurve*>(page.plottable(index));
    if (curve == nullptr) {
        return points;
    }
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        points.emplace_back(it->key, it->value);
    }
    return points;
}

}  // namespace TargetBlocks
