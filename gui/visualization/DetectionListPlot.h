#pragma once
// Detection lists on the ground plane: each detection at (r·sin θ, r·cos θ) in the curve of its
// velocity class (slow or moving, positive or negative; slow ones hidden with HideSlow). While the
// user collects frames for the map adjustment, frames add to the pages instead of replacing them,
// and each refresh gathers the points that were on the screen into the collected points.
//
// Threads: Fill on the worker thread, Apply, SetCollecting and Collected on the GUI thread, all
// under the window's plot mutex (which guards the collecting state).
#include "gui/visualization/TargetPlot.h"

#include <vector>

class DetectionListPlot : public TargetPlot {
public:
    DetectionListPlot(const TargetOptions& options, const SourceFormat& format);

    std::string CheckFormat(const SourceFormat& format) const override;
    void Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
               const QList<QColor>& colours) override;
    bool Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) override;
    void Apply(QCustomPlot& back, QCustomPlot& shown) override;

    // Starting clears the collected-frame count; frames keep adding to the pages until stopped.
    void SetCollecting(bool collecting);
    bool Collecting() const { return m_collecting; }
    int CollectedFrames() const { return m_collectedFrames; }
    const std::vector<MapPoint>& Collected() const { return m_collected; }
    // Target curves of a page, in plottable order, with their class colours.
    int TargetCurves() const { return m_options.HideSlow ? 2 : 4; }
    Qt::GlobalColor CurveColour(int index) const;

    // Gathers the shown curve's points that the back curve lacks into both; GUI thread.
    void CopyPageGraph(QCPCurve& back, QCPCurve& shown, Qt::GlobalColor colour);

private:
    uint64_t RecordBytes() const { return 8 * uint64_t{m_format.nrChn} + 20; }

    bool m_collecting = false;
    int m_framesSinceRefresh = 0;
    int m_collectedFrames = 0;
    std::vector<MapPoint> m_collected;
};
