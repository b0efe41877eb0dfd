#pragma once
// Callback a viewer registers on a frame source. Notify comes from the producing thread after
// each stored frame (a live buffer calls it with its queue mutex held, so it only wakes the
// viewer's own thread and never calls back into the source); SourceClosed comes from the
// source's destructor while the viewer still lives.
class VisualizationNotifier {
public:
    virtual ~VisualizationNotifier() = default;
    virtual void SourceClosed() = 0;
    virtual void Notify() = 0;
};
