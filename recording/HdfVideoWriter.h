#pragma once
// Writer of one camera stream S inside a recording: the attributes "S_Cols", "S_Rows",
// "S_Channels", "S_Type", "S_Rate", the dataset S (one chunk of Cols*Channels x Rows unsigned
// values per image, the image's bytes unchanged) and the time table "STime_ms" (one packet of
// one unsigned 64-bit millisecond timestamp per image).
// Threading: used by its HdfWriter only, one thread at a time. Every HDF5 call runs under
// HdfManager's lock: the constructor and the *Locked operations expect the caller to hold it,
// the others take it themselves.
#include "recording/HdfVideoInfo.h"

#include <hdf5.h>

#include <cstdint>
#include <string>

class HdfManager;

class HdfVideoWriter {
public:
    // The unsigned HDF5 type of a stream's values by their size in bytes; -1 for other sizes.
    static hid_t ElementType(uint32_t elementSize);

    static constexpr const char* kComponent = "HdfVideoWriter";
    static constexpr const char* kWritingFailed = "Writing failed...";
    static constexpr const char* kSetExtentFailed = "Set extent failed.";
    static constexpr const char* kTimeSuffix = "Time_ms";
    static constexpr uint64_t kGrowthFrames = 100;

    // Caller holds the HDF5 lock.
    HdfVideoWriter(hid_t file, const HdfVideoInfo& info, HdfManager& manager);
    virtual ~HdfVideoWriter();
    HdfVideoWriter(const HdfVideoWriter&) = delete;
    HdfVideoWriter& operator=(const HdfVideoWriter&) = delete;

    bool IsValid() const { return m_valid; }
    std::string GetName() const { return m_name; }
    uint64_t GetFramesWritten() const { return m_frames; }

    // One image of exactly Rows*Cols*Channels*element size bytes; other sizes are ignored.
    void WriteFrame(const uint8_t* image, uint32_t size, const uint64_t* timestamp);
    // Trims the dataset and the time table to the images written and closes them.
    void Close();
    void CloseLocked();
    // Trims to the images written (a checkpoint of the recording follows), then takes fresh
    // handles so the library's cache lets go of what is on disk. Caller holds the HDF5 lock.
    bool TrimLocked();
    void ReopenLocked();

private:
    bool Create(hid_t file, const HdfVideoInfo& info);
    bool GrowLocked();
    void Fail(const char* text);

    hid_t m_file;
    hid_t m_dataSet = -1;
    hid_t m_timeTable = -1;
    bool m_valid = false;
    HdfManager* m_manager;  // not owned, for the HDF5 lock
    hsize_t m_chunk[2] = {0, 0};
    uint64_t m_frames = 0;      // images written
    uint64_t m_size = 0;        // current first dimension of the dataset, in images
    uint64_t m_timeSize = 0;    // current size of the time table, in packets
    uint64_t m_frameBytes = 0;  // Rows*Cols*Channels*element size
    uint32_t m_elementSize = 1;
    std::string m_name;
};
