#pragma once
// The "Buffer State" panel. UNBUILT: the pages per buffer come with the buffer state panel; for
// now the panel is empty and its operations take the refresh's records without showing them.
#include "gui/GuiRecords.h"
#include "gui/docks/BaseDockWidget.h"

#include <cstdint>
#include <vector>

class BufferStateDockWidget : public BaseDockWidget {
public:
    BufferStateDockWidget(const QString& title, QWidget* parent) : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
    // UNBUILT: pages per buffer.
    void AddBuffers(const std::vector<BufferInfo>& buffers) { (void)buffers; }
    void UpdateBuffers(const std::vector<BufferStatus>& states) { (void)states; }
    void RemoveBuffers(const std::vector<uint64_t>& ids) { (void)ids; }
    void ShowBuffer(uint64_t id) { (void)id; }
};
