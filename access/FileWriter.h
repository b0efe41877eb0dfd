#pragma once
// Records one live device into one recording from its own thread ("FileWriter"): its frame
// consumer takes every frame of the device's buffer once and hands it to the writer, which
// writes it with its timestamp (HdfFrameSink), and beside it the images of the device's cameras
// (one camera stream per camera buffer).
// The recording is complete when the writer is destroyed (its HdfWriter closes the file).
// Threading: Run on the writer's thread; Stop, SetFrameLimit and the getters from client threads
// (the frame limit under m_limitMutex). On idle wake-ups the recording checkpoints a stall.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/FrameConsumer.h"
#include "access/FrameSink.h"
#include "core/ThreadBase.h"
#include "recording/HdfWriter.h"

class BufferHandler;
class DeviceHandler;
class Observer;
class VideoBufferHandler;

class FileWriter : public ThreadBase, protected FrameSink {
public:
    static constexpr const char* kThreadName = "FileWriter";
    static constexpr const char* kBufferNamePrefix = "Create File: ";
    // Longest idle wait before the loop looks at its flags and checkpoints a stall.
    static constexpr int kIdleWaitMs = 200;
    static constexpr const char* kVideosPrefix = "Video(s) ";
    static constexpr const char* kVideosNotAdded = " could not be added.";

    // name: the recording's base name; raw: the channel datasets are made (the per-level writers
    // record only their computed rows). `unused` is kept for the callers' argument list.
    FileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
               DeviceHandler* owner, Observer* registry, std::shared_ptr<BufferHandler> buffer,
               bool raw, int32_t unused);
    ~FileWriter() override;

    void Run() override;
    // Sets the stop flag and wakes the wait on the buffer.
    void Stop() override;

    bool IsValid() const { return m_valid; }
    std::string GetFileName() const { return m_fileName; }
    // Why the recording could not be made; empty when it was.
    std::string GetCreateError() const { return m_createError; }
    // 0: no limit; else the buffer is stopped after that many frames.
    void SetFrameLimit(uint32_t frames);
    // Identity of the writer in the activity tree.
    uint64_t GetKey() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }

protected:
    // Why RecordFrames ended.
    enum class LoopEnd { kStopped, kClosing, kLimit, kFailed };

    // Takes and records the buffer's frames (Put) until the writer is stopped, the buffer
    // closes, the frame limit is reached or a frame cannot be recorded.
    LoopEnd RecordFrames();
    // What the end of the frame loop leaves to do: a closing buffer is ended by its owner, a
    // failed write stops the device's buffer, a stop or the frame limit stops the buffer.
    void EndRecording(LoopEnd end);
    // FrameSink: one taken frame is written (WriteTaken), the cameras are read, the frame is
    // counted; false when the recording ends (why: m_refusal).
    bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;
    void Idle() override { m_writer.CheckpointIfDue(); }
    // Counts a written frame; true when the frame limit is reached.
    bool CountFrame();
    // Records the frame just taken; false ends the recording (the device's buffer is stopped).
    virtual bool WriteTaken(const uint8_t* frame, uint32_t bytes, uint64_t timestamp);
    // Whether every camera is asked for an image after every frame; else camera i only when its
    // rate divides the frames written before.
    virtual bool CamerasEveryFrame() const { return false; }
    // Takes the cameras' next images and records them, each with its own timestamp.
    void RecordCameraFrames(bool everyFrame);
    // Reads every camera once and writes each delivered frame: the per-level writers with a stage
    // pipeline call it from their final stage, after the level's row.
    void WriteCameraFrames() {
        if (!m_cameras.empty()) {
            RecordCameraFrames(true);
        }
    }
    // Whether the frame loop reads the cameras after each written frame; false where the final
    // stage reads them.
    virtual bool CamerasInFrameLoop() const { return true; }

    Observer* m_registry;    // not owned
    DeviceHandler* m_owner;  // not owned
    std::shared_ptr<BufferHandler> m_buffer;
    FrameConsumer m_consumer;
    HdfWriter m_writer;
    std::string m_fileName;
    std::string m_createError;
    bool m_valid = true;
    uint64_t m_frames = 0;  // the writer thread's

    // One recorded camera stream: its buffer, its image area and how often it is asked.
    struct Camera {
        std::shared_ptr<VideoBufferHandler> buffer;
        std::vector<uint8_t> image;
        uint32_t rate = 0;  // one image every rate-th frame, at least 1
    };
    std::vector<Camera> m_cameras;  // index = stream index of the recording

private:
    // The device's cameras that give their geometry, each with its stream description.
    void TakeCameras(std::vector<HdfVideoInfo>& streams);

    HdfFrameSink m_rawRows;
    LoopEnd m_refusal = LoopEnd::kFailed;  // the writer thread's
    std::mutex m_limitMutex;
    uint32_t m_frameLimit = 0;  // guarded by m_limitMutex
};
