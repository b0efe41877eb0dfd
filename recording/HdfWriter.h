#pragma once
// Writer of one recording in format "3.0.0": the raw frames as one int16 dataset per channel
// ("Chn1".."Chn<NrChn>", one chunk of Mult rows per frame, written directly), the frame
// timestamps ("ChnTime"), optionally the per-frame results of one computation ("Extension_..."),
// and the root attributes. The recording is complete when the writer is destroyed.
//
// Threading: one thread at a time uses a writer, but that may be any thread; creation, frames
// and destruction may come from different threads when the owner hands the writer over with a
// happens-before (a mutex, a thread start). Every HDF5 call takes HdfManager's lock for a few
// calls only, so writers of other recordings and readers interleave with this one.
//
// Crash safety: about every second or every 1000 frames, whichever comes first, the datasets are
// set to the rows written and the file is flushed; what the library wrote is then saved as one
// unit (a checkpoint, HdfCheckpointDriver). Between checkpoints only chunk data past the last
// one reaches the file. A process killed at any write, a power cut or a failed write leaves a
// file that opens with every frame up to its last whole checkpoint (a checkpoint cut short is
// rolled back by the next open). The library's flush runs under the HDF5 lock, the save of the
// checkpoint (its syncs) without it.
// Frames drive the checkpoints; an owner that waits idle between frames calls CheckpointIfDue
// on its wake-ups.
// A timestamp is stored only after every chunk of its frame was written.
// Camera images go to one HdfVideoWriter per camera of the creation list. Frames and images may
// come from different threads (a data-port log gets radar frames from the data port and images
// from the video ports): m_writeMutex serialises every write and checkpoint, before the HDF5 lock.
#include "public/ConfigData.h"
#include "public/Reason.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfVideoInfo.h"
#include "recording/edit/HdfJournalDisk.h"

#include <hdf5.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HdfManager;
class HdfVideoWriter;
namespace HdfCheckpointDriver {
class Writing;
}

class HdfWriter {
public:
    static constexpr const char* kComponent = "HdfWriter";
    static constexpr const char* kWritingFailed = "Writing failed...";
    static constexpr const char* kSetExtentFailed = "Set extent failed.";
    static constexpr const char* kInvalidFormat = "Invalid recording format.";
    static constexpr const char* kNotDeleted = "Existing recording couldn't be deleted.";
    static constexpr const char* kNotCreated = "Recording couldn't be created.";
    static constexpr const char* kNotCreatedBecause = "Recording couldn't be created: ";
    static constexpr const char* kCheckpointFailed = "Checkpoint failed: ";
    static constexpr const char* kKeepsLastCheckpoint =
        "The recording takes no more frames and keeps those of its last checkpoint.";
    static constexpr const char* kFormatVersion = "3.0.0";
    static constexpr const char* kTimeTable = "ChnTime";
    static constexpr uint64_t kGrowthFrames = 1000;
    static constexpr uint64_t kCheckpointFrames = 1000;
    static constexpr std::chrono::milliseconds kCheckpointInterval{1000};
    // Chunks between two checkpoints at most, whatever the frames: what they add to the chunk
    // indexes stays far below what one checkpoint may save.
    static constexpr uint64_t kCheckpointChunks = 65536;

    // When checkpoints come: after `frames` frames (raw frames, computed rows and camera images
    // together) or `chunks` chunks, or once `interval` passed since the last one with frames
    // written since.
    struct Cadence {
        uint64_t frames;
        uint64_t chunks;
        std::chrono::milliseconds interval;
    };
    static constexpr Cadence kCadence{kCheckpointFrames, kCheckpointChunks, kCheckpointInterval};

    // The manager's lock guards every HDF5 call. Every step on the disk a checkpoint makes goes
    // through `disk`.
    explicit HdfWriter(HdfManager& manager);
    HdfWriter(HdfManager& manager, HdfJournal::Disk& disk, Cadence cadence = kCadence);
    virtual ~HdfWriter();
    HdfWriter(const HdfWriter&) = delete;
    HdfWriter& operator=(const HdfWriter&) = delete;

    // Creates the file (an older file of that name is deleted first, unless this process has it
    // open) with the standard attributes when asked, the property map as attributes in byte-wise
    // name order, and with raw the channel datasets and "ChnTime".
    bool Create(const std::string& fileName, int32_t nrChn, int32_t n, int32_t mult,
                const ParameterMap& properties, bool videos,
                const std::vector<HdfVideoInfo>& cameras, bool raw, bool standardAttributes);
    // Adds the datasets of one computed result: "Extension_<name>", or split per channel
    // "Extension_<name>1".."Extension_<name><NrChn>", with their three attributes. A further
    // result first finishes the current one (trimmed to its rows and closed); frames then go to
    // the new one.
    bool CreateExtensionDataSets(const std::string& path, int32_t samples, bool split,
                                 const std::string& name);

    // One raw frame: Mult blocks of NrChn channels of N int16 samples. A frame of another size
    // is ignored.
    void WriteFrame(const uint8_t* frame, uint32_t size, const uint64_t* timestamp);
    // One computed frame of the samples given at creation; another count is ignored.
    void WriteExtensionFrame(const int16_t* values, uint32_t samples);
    // One camera image for the stream of that index.
    void WriteVideoFrame(int32_t camera, const uint8_t* image, uint32_t size,
                         const uint64_t* timestamp);
    // Names of the camera streams that could not be created, joined by ",".
    std::string GetFailedVideos();

    // Checkpoints when frames were written since the last one and it is due by time.
    void CheckpointIfDue();
    // Why the last Create failed; empty after a success.
    std::string GetError() const { return m_error; }
    bool IsOpen() const { return m_open; }
    // True once Create made a file on disk (also when it failed after that).
    bool HasCreatedFile() const { return m_created; }
    // What went in: raw frames with their timestamps, rows of the current computed result,
    // images of one camera stream.
    uint64_t GetFramesWritten();
    uint64_t GetExtensionRowsWritten();
    uint64_t GetVideoFramesWritten(int32_t camera);

private:
    bool CreateChannelDataSets();  // caller holds the HDF5 lock
    void WriteFileAttributes(const std::string& fileName);
    void WriteMeasurementStart();
    bool Grow(const hid_t* sets, size_t count, uint64_t rows, hsize_t columns);
    // Counts a frame of `chunks` chunks; checkpoints when one is due.
    void CountFrame(uint64_t chunks);
    void Reopen(hid_t& set, const std::string& name);  // caller holds the HDF5 lock
    void CheckpointIfDueLocked();  // caller holds m_writeMutex
    // Caller holds m_writeMutex while the writer is in use, never the HDF5 lock.
    bool Checkpoint();
    bool TrimLocked();  // caller holds the HDF5 lock
    // Saves what the library wrote as a checkpoint; caller holds neither lock but
    // m_writeMutex while the writer is in use.
    bool SaveCheckpoint();
    // Settles a checkpoint cut short of the recording `fileName` replaces: why it cannot be
    // replaced, none when it can.
    Reason SettleReplaced(const std::string& fileName);
    void Close();
    void CreateVideoWriters(const std::vector<HdfVideoInfo>& cameras);  // caller holds the lock
    // Caller holds the HDF5 lock, and m_writeMutex while the writer is in use.
    void CloseExtensionDataSets();
    void Fail(const std::string& text);

    HdfManager* m_manager;  // not owned
    HdfJournal::Disk* m_disk;  // not owned
    Cadence m_cadence;
    std::shared_ptr<HdfCheckpointDriver::Writing> m_writing;  // the file's, while it is written
    std::string m_lastCheckpointFailure;  // said once until another is met
    bool m_takesNoMore = false;  // a checkpoint cut short: the file keeps its last one
    HdfPropertyWriter m_attributes;
    std::vector<int16_t> m_chunk;  // one channel's Mult rows, assembled per frame
    hid_t m_file = 0;
    std::vector<hid_t> m_channels;
    hid_t m_timeTable = -1;
    int32_t m_n = 0;
    int32_t m_nrChn = 0;
    int32_t m_mult = 0;
    bool m_open = false;
    bool m_videos = false;
    std::vector<std::shared_ptr<HdfVideoWriter>> m_videoWriters;  // in camera order
    bool m_raw = false;
    uint64_t m_frameSize = 0;
    uint64_t m_rows = 0;      // channel rows written
    uint64_t m_size = 0;      // current first dimension of the channel datasets
    uint64_t m_times = 0;     // timestamps written
    uint64_t m_timeSize = 0;  // current size of "ChnTime"
    bool m_extension = false;
    bool m_split = false;
    int32_t m_extensionSamples = 0;
    hsize_t m_extensionCols = 0;
    std::vector<hid_t> m_extensionSets;
    std::vector<std::string> m_extensionNames;
    uint64_t m_extensionRows = 0;
    uint64_t m_extensionSize = 0;
    bool m_measurementStartPending = true;
    std::string m_fileName;
    bool m_claimed = false;
    bool m_created = false;
    std::string m_error;
    uint64_t m_sinceCheckpoint = 0;  // frames written since the last checkpoint
    uint64_t m_chunksSinceCheckpoint = 0;
    std::chrono::steady_clock::time_point m_lastCheckpoint;
    std::mutex m_writeMutex;  // serialises frames, images and checkpoints
};
