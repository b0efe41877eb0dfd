#pragma once
// What the "WindowHandler" thread hands to the owners of extension windows and channels. All
// three are called on that thread, with the window, channel or process lock of the handler held:
// an implementation must not call back into the WindowHandler from them.
#include <cstdint>

// One message of an extension process to its source's window.
struct CopyData {
    uint64_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

class CopyDataReceiver {
public:
    virtual void ReceiveCopyData(const CopyData& data) = 0;

protected:
    ~CopyDataReceiver() = default;
};

class VisualizationDataReceiver {
public:
    // One block of a channel: kind 2 range profile ... 5 target tracker, straight from the view.
    virtual void ReceiveData(uint8_t kind, const void* block, uint32_t size) = 0;
    virtual ~VisualizationDataReceiver() = default;
};

class ProcessEndReceiver {
public:
    // The watched process (by its process descriptor) has ended; it is not yet reaped.
    virtual void ProcessEnded(int descriptor) = 0;

protected:
    ~ProcessEndReceiver() = default;
};
