#pragma once
// Tracker frames on the ground plane: the frame's detections, and per track slot the current
// position, the recent path and an ellipse from the track's two size values; the tracker's
// areas as rectangles with ShowAreas. A tracker id keeps its slot (and so its curves and colour)
// while it keeps coming; a slot whose id is missing from a frame is free again after it.
//
// The format's further values say how many track and detection slots a frame has. Live holders
// report (tracks, detections, words per detection); recordings report (tracks, detections) and
// four values per area. The count tells them apart (2 + 4 per area never leaves 3 over 4), so a
// recording's first area is never read as a word count; its detection words follow from the
// frame: what the frame holds after the tracks, shared by the detection slots.
//
// Every frame is checked in 64 bits against what its header and the slot counts need before a
// word is read. Threads: as the detection-list plot.
#include "gui/visualization/TargetPlot.h"

#include <vector>

class TargetTrackerPlot : public TargetPlot {
public:
    static constexpr int kEllipsePoints = 37;

    struct Area {
        double xMin, xMax, yMin, yMax;
    };

    TargetTrackerPlot(const TargetOptions& options, const SourceFormat& format);

    std::string CheckFormat(const SourceFormat& format) const override;
    void Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
               const QList<QColor>& colours) override;
    bool Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) override;
    // The slots follow every frame, drawn or passed over.
    bool FollowsFrames() const override { return m_trackSlots > 0; }
    void Follow(const uint8_t* frame) override;
    PlotSlots Slots() const override;
    void RestoreSlots(const PlotSlots& ids) override;

    // The colour wheel of the slots when the centre and line colours are the same; false and no
    // table otherwise. GUI thread, while the plot is set up.
    bool BuildTrackColors();

    int TrackSlots() const { return m_trackSlots; }
    int DetectionSlots() const { return m_detectionSlots; }
    // -1: taken from each frame (recordings).
    int DetectionWords() const { return m_detectionWords; }
    const std::vector<Area>& Areas() const { return m_areas; }
    const std::vector<QColor>& TrackColours() const { return m_trackColours; }
    // The colour table entry of slot k (slot colours only exist with a table).
    int ColourEntry(int slot) const;
    // Tracker id shown in each slot, -1 when free; guarded by the window's plot mutex.
    std::vector<int> SlotIds() const;
    // Frames refused because they cannot hold what their header and the slot counts need.
    uint64_t RefusedFrames() const { return m_refused; }

private:
    struct Slot {
        int id = -1;
        bool free = true;
        bool seen = false;
    };

    void ReadFormatValues(const std::vector<double>& values);
    // Gives the frame's tracks their slots and, with a page, draws the frame on it; false for a
    // frame refused.
    bool Take(const uint8_t* frame, QCustomPlot* back);
    int SlotFor(int id);
    void DrawTrack(QCustomPlot& back, int slot, const uint8_t* record, uint64_t history);
    void DrawDetections(QCustomPlot& back, const uint8_t* first, uint64_t words);

    int m_trackSlots = 0;
    int m_detectionSlots = 0;
    int m_detectionWords = 0;
    std::vector<Area> m_areas;
    std::string m_formatError;
    std::vector<QColor> m_trackColours;
    std::vector<Slot> m_slots;  // guarded by the window's plot mutex
    // Both pages, whose target curves each frame empties (under the window's plot mutex).
    std::vector<QCustomPlot*> m_pages;
    uint64_t m_refused = 0;  // guarded by the window's plot mutex
};
