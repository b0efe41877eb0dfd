#pragma once
// A recording opened for reading, as the main window and the replays see it: a frame source that
// a viewer can step through, which also opens the recording's channels, one stored result or a
// camera stream on request. Readers are made by the core (CreateHdfReader) and shared.
// Threading: the reader serialises its own reads; any thread may call it.
#include "public/Reason.h"
#include "public/VisualizationData.h"

#include <cstdint>
#include <string>

namespace KorvantePublic {

class HdfReader : public VisualizationData {
public:
    explicit HdfReader(uint32_t type) : VisualizationData(type) {}

    // Describes the raw channels and, with allocate, opens them for reading.
    virtual bool OpenChannels(bool allocate) = 0;
    // Switches the reader to the stored result of that kind from startRow on; samples receives
    // the values of one stored frame.
    virtual bool OpenExtension(const std::string& name, uint32_t startRow, uint32_t& samples) = 0;
    // Opens camera stream index and its timestamps: 1, or 0 when it cannot.
    virtual int OpenCamera(int index) = 0;
    // The path of the recording, ending in ".h5".
    virtual std::string GetFileName() = 0;
    virtual bool IsValid() = 0;
    // Why a computed level cannot be delivered (the level's reason, else the reader's own);
    // empty for a plain reader.
    virtual Reason GetConfigError() = 0;
    // Why the recording was refused where a reason is known (what follows "File <path> couldn't
    // be opened: "); none otherwise.
    virtual Reason GetRefusal() = 0;
    // Tells the registered viewer that a new frame was read.
    virtual void Notify() = 0;
};

}  // namespace KorvantePublic
