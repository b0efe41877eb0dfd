#pragma once
// Converts a recording of an older format (or any readable recording) into a new recording of
// the current format: the raw frames with their timestamps, every camera stream with its
// timestamps, every stored computed result with its parameters, and the root attributes under
// their current names. A one-shot job: prepared by the core facade, run once on its own thread
// through UpdaterThreadEntry, progress reported through the notifier under that thread's id.
//
// A conversion that cannot copy every item of the old recording ends with a failure state and
// removes the new file; the old recording is only ever read. The new file never replaces the
// old one, nor any other file that is there.
//
// Threading: prepared on the caller's thread, run on the job's thread, destroyed by the last
// owner; nothing is shared while it runs. All HDF5 work goes through the reader and the writer.
#include "core/UpdaterBase.h"
#include "public/ConfigData.h"
#include "recording/HdfVideoInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HdfManager;
class HdfReader;
class HdfWriter;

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

    // oldName: a recording in the recording folder, without ".h5"; newName: the name of the new
    // recording, made into a file name as for any new recording.
    HdfUpdater(HdfManager& manager, KorvantePublic::Notifier* notifier, const std::string& oldName,
               const std::string& newName);
    ~HdfUpdater() override;

    bool IsReady() const { return m_ready; }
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

    void Prepare(const std::string& oldName, const std::string& newName);
    ParameterMap MakeAttributes(uint32_t n, uint32_t nrChn);
    bool PrepareCameras(std::vector<HdfVideoInfo>& infos);
    void CopyRaw();
    void CopyCameras();
    void CopyResults();
    // Counts one copied item; true when its progress is to be reported (every fifth).
    bool Count() { return ++m_count % 5 == 0; }
    void Report(const std::string& text);
    void Fail(State state);
    void RemoveNewFile();

    HdfManager& m_manager;
    KorvantePublic::Notifier* m_notifier;  // not owned, may be null
    bool m_ready = false;
    bool m_created = false;  // the writer made the new file (also when its creation failed)
    std::string m_oldName;
    std::string m_newFile;
    std::unique_ptr<HdfReader> m_reader;
    std::unique_ptr<HdfWriter> m_writer;
    double m_total = 0.0;
    bool m_raw = false;
    uint32_t m_frames = 0;
    uint32_t m_mult = 1;
    uint32_t m_frameBytes = 0;
    std::vector<int16_t> m_data;  // one raw frame or one computed frame
    std::vector<Camera> m_cameras;
    bool m_camerasLost = false;  // a stream with frames whose format could not be read
    std::vector<uint8_t> m_image;
    uint64_t m_count = 0;  // copied items over all phases
    State m_result = kSuccess;
};
