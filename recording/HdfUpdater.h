#pragma once
// Converts a recording of an older format (or any readable recording) into a new recording of
// the current format: the raw frames with their timestamps, every camera stream with its
// timestamps, every stored computed result with its parameters, and the root attributes under
// their current names. A one-shot job: prepared by the core facade, run once on its own thread
// through UpdaterThreadEntry, progress reported through the notifier under that thread's id.
//
// A conversion that cannot copy every item of the old recording ends with a failure state and
// removes the new file; the old recording is only ever read. The new file never replaces the
// old one, nor any other file that is there. Why a conversion was not prepared, or failed, is
// said in the Server Log ("<old file>: The recording couldn't be converted: " and why).
//
// Threading: prepared on the caller's thread, run on the job's thread, destroyed by the last
// owner; nothing is shared while it runs. All HDF5 work goes through the reader and the writer.
#include "core/UpdaterBase.h"
#include "public/ConfigData.h"
#include "public/Reason.h"
#include "recording/HdfVideoInfo.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfJournalDisk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HdfManager;
class HdfReader;

namespace KorvantePublic {
class Notifier;
}

class HdfUpdater : public UpdaterBase {
public:
    // Failure states of a conversion (0 is success).
    static constexpr State kReadFailed = static_cast<State>(1);   // a part could not be read
    static constexpr State kWriteFailed = static_cast<State>(2);  // the new file refused items
    static constexpr State kIncomplete = static_cast<State>(3);   // fewer items than the source

    static constexpr const char* kComponent = "HdfUpdater";
    static constexpr const char* kRawProgress = "Transferring raw data [";
    static constexpr const char* kVideoProgress = "Transferring video data ";
    static constexpr const char* kResultProgress = "Transferring ";
    static constexpr const char* kResultProgressEnd = " data [";
    static constexpr const char* kOf = " of ";
    static constexpr const char* kProgressEnd = "]...";
    static constexpr const char* kAsDoubleSuffix = " (as double)";

    // No reason when the recording at path could be converted into a new recording, else why
    // not (a clause of the conversion's forms, public/Reasons.inc): it is read as a conversion
    // reads it, so a recording it refuses is not offered. Why a conversion was not prepared or
    // failed is said in the Server Log after kNotConvertedBecause.
    static Reason CheckSource(HdfManager& manager, const std::string& path);

    // oldName: a recording in the recording folder, without ".h5"; newName: the name of the new
    // recording, made into a file name as for any new recording.
    // The new recording's checkpoints go through `disk`, as `cadence` says.
    HdfUpdater(HdfManager& manager, KorvantePublic::Notifier* notifier, const std::string& oldName,
               const std::string& newName, HdfJournal::Disk& disk = HdfJournal::RealDisk(),
               HdfWriter::Cadence cadence = HdfWriter::kCadence);
    ~HdfUpdater() override;

    bool IsReady() const { return m_ready; }
    // Why the conversion was not prepared (a clause); none when it is ready.
    const Reason& GetRefusal() const { return m_refusal; }
    // The full file name of the new recording.
    std::string GetNewFile() const { return m_newFile; }
    void Run() override;

private:
    struct Camera {
        int readerIndex = 0;
        uint32_t frameBytes = 0;
        uint32_t frameCount = 0;
        std::string name;
    };

    // Reads the old recording at path only, as CheckSource does.
    struct SourceOnly {};
    HdfUpdater(HdfManager& manager, const std::string& path, SourceOnly);

    void Prepare(const std::string& oldName, const std::string& newName);
    // The old recording, opened by m_reader, read as the copy reads it: false with m_refusal
    // when it cannot be. Sizes what the copy needs without allocating it.
    bool ReadSource();
    // Why the reader could not open the old recording.
    Reason OpenRefusal() const;
    // Why the reader's channels could not be opened: the reader's reason, else its layout's.
    Reason ChannelRefusal() const;
    // Keeps the first reason; false.
    bool Refuse(const Reason& why);
    // Says in the Server Log why the old recording was not converted.
    void Log(const Reason& why);
    ParameterMap MakeAttributes(uint32_t n, uint32_t nrChn);
    bool PrepareCameras();
    void CopyRaw();
    void CopyCameras();
    void CopyResults();
    // Counts one copied item; true when its progress is to be reported (every fifth).
    bool Count() { return ++m_count % 5 == 0; }
    void Report(const std::string& text);
    // Keeps the first failure and its reason.
    void Fail(State state, const Reason& why);
    // One phase's outcome: items written and read, and the items the old recording names.
    void Tally(uint64_t written, uint32_t read, uint32_t expected, const Reason& shortWhy);
    void RemoveNewFile();

    HdfManager& m_manager;
    HdfJournal::Disk* m_disk = &HdfJournal::RealDisk();  // not owned
    HdfWriter::Cadence m_cadence = HdfWriter::kCadence;
    KorvantePublic::Notifier* m_notifier;  // not owned, may be null
    bool m_ready = false;
    bool m_created = false;  // the writer made the new file (also when its creation failed)
    std::string m_oldName;
    std::string m_sourcePath;  // the old recording's file
    std::string m_newFile;
    std::unique_ptr<HdfReader> m_reader;
    std::unique_ptr<HdfWriter> m_writer;
    double m_total = 0.0;
    bool m_raw = false;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint32_t m_frames = 0;
    uint32_t m_mult = 1;
    uint32_t m_frameBytes = 0;
    uint64_t m_dataBytes = 0;     // of the larger of a raw frame and a computed frame
    std::vector<int16_t> m_data;  // one raw frame or one computed frame
    std::vector<Camera> m_cameras;
    std::vector<HdfVideoInfo> m_cameraInfos;  // the new file's description of m_cameras
    uint32_t m_largestImage = 0;
    std::vector<uint8_t> m_image;
    uint64_t m_count = 0;  // copied items over all phases
    State m_result = kSuccess;
    Reason m_refusal;  // why it was not prepared
    Reason m_failure;  // why the copy failed
};
