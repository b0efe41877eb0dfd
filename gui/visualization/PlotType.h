#pragma once
// What one kind of plot does on a window's two plot pages. The window owns the pages, their
// locks and the swap; a plot type builds its plottables on both pages, checks that the source's
// frames fit what it reads, fills the back page from a frame on the worker thread, and leaves
// everything that touches axes to Apply, which the window calls on the GUI thread before it
// shows the filled page. One subclass per data type (raw and range profile: ChannelGraphPlot).
//
// Threads: Setup, Apply and SelectChannel on the GUI thread; Fill on the worker thread. Fill and
// Apply run under the window's camera and plot mutexes, SelectChannel under its plot mutex; the
// state a plot type keeps between Fill and Apply is guarded by the plot mutex.
#include <QColor>
#include <QList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QCustomPlot;

// The frame format of a source, as the window read it in Init.
struct SourceFormat {
    uint32_t type = 0;
    uint32_t n = 0;
    uint32_t nrChn = 0;
    uint32_t mult = 0;
    uint32_t entries = 0;
    uint32_t frameBytes = 0;
    double xMin = 0.0;
    double xMax = 0.0;
    uint32_t xCount = 0;
    double yMin = 0.0;
    double yMax = 0.0;
    uint32_t yCount = 0;
    std::vector<double> extra;  // further values some sources report with their format
    // Range profiles: rows channel by channel (c * Mult + m), else in chirp order (m * NrChn + c).
    bool rowsSortedByChannel = false;
};

// What a plot type keeps from frame to frame: per slot the id it holds, or none.
using PlotSlots = std::vector<std::optional<int>>;

class PlotType {
public:
    virtual ~PlotType() = default;

    // Bytes each update carries: the whole frame unless the type shows single sub-frames.
    virtual uint64_t UpdateBytes(const SourceFormat& format) const { return format.frameBytes; }
    // Empty when every frame of this format can be read as the type reads it; otherwise the
    // reason. Sizes are checked in 64 bits.
    virtual std::string CheckFormat(const SourceFormat& format) const = 0;
    // Builds the plottables on both pages and the entries of the channel combo.
    virtual void Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
                       const QList<QColor>& colours) = 0;
    // Worker thread, before the window's locks are taken: the work on one frame that needs no
    // page (Fill then copies its result in). State it keeps is the worker's alone.
    virtual void Prepare(const uint8_t* /*frame*/, int /*subFrame*/) {}
    // Fills the back page from one frame (the sub-frame to show, for types that show one);
    // true when it plotted something.
    virtual bool Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) = 0;
    // The back page is about to be shown and carries the shown page's axis ranges: applies what
    // the fills since the last call left for the axes (ranges, labels).
    virtual void Apply(QCustomPlot& back, QCustomPlot& shown) = 0;
    // Shows the channel chosen in the combo (0: all) on both pages; false when the shown page has
    // nothing to choose from.
    virtual bool SelectChannel(QCustomPlot& shown, QCustomPlot& other, int index) = 0;
    // Whether an update writes its frame number into the page's frame-number text.
    virtual bool ShowsFrameNumber() const { return true; }
    // Types whose picture of a frame depends on the frames before it (the tracker's slots, and
    // with them the colours): Follow takes a frame into what they keep without drawing it;
    // Slots and RestoreSlots save and give back what they keep (an empty list: as before the
    // first frame). Worker thread, under the plot mutex.
    virtual bool FollowsFrames() const { return false; }
    virtual void Follow(const uint8_t* /*frame*/) {}
    virtual PlotSlots Slots() const { return {}; }
    virtual void RestoreSlots(const PlotSlots& /*ids*/) {}
};
