#pragma once
// Records port streams into one recording: for every port of its list it connects to that port
// as a client (one SocketFileSink each), receives its blocks and writes them, raw frames with
// the timestamp in their last 8 bytes, extension values into the extension datasets, camera
// images into the camera streams. Used for the log of a data port and for recordings of what
// an extension process computes. The recording is complete when the sink is destroyed.
// Threading: Run on the "FileSink" thread, which receives the first port; every further port
// has a "FileWriter" thread of its own, started by Run and joined by the destructor. All of
// them write through the one HdfWriter, which serialises the writes. Stop from any thread ends
// the further ports; the first ends when its port closes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/DataPortInfo.h"
#include "core/ThreadBase.h"
#include "recording/HdfWriter.h"

class DeviceHandler;
class Observer;
class SocketFileSink;

class FileSink : public ThreadBase {
public:
    static constexpr const char* kThreadName = "FileSink";
    static constexpr const char* kFurtherThreadName = "FileWriter";
    static constexpr const char* kVideosPrefix = "Video(s) ";
    static constexpr const char* kVideosSuffix = " could not be added.";

    // name: the recording's base name. An empty port list, or one that starts with a camera,
    // gives a sink that is not valid.
    FileSink(const std::string& name, int32_t nrChn, int32_t n, int32_t mult, DeviceHandler* owner,
             Observer* registry, const std::vector<DataPortInfo>& ports,
             const std::vector<HdfVideoInfo>& cameras);
    ~FileSink() override;

    bool IsValid() const { return m_valid; }
    std::string GetFileName() const { return m_fileName; }
    // Why the recording could not be made; empty when it was.
    std::string GetCreateError() const { return m_createError; }
    // Before the thread starts: the extension library path and whether its values are stored
    // split by channel (both must ask for it).
    void SetExtension(const std::string& path, bool split);
    // Before the thread starts: raw frames, and camera images, that carry no timestamp of
    // their own (their port appends none) are stamped with the time they arrive.
    void SetStampOnArrival(bool frames, bool images) {
        m_stampOnArrival = frames;
        m_stampImagesOnArrival = images;
    }

    void Run() override;
    // Sets the stop flag and ends every further port's connection.
    void Stop() override;
    // Ends the first port's connection too, which otherwise ends with its port: for a port
    // that outlived its own stop. What the port still had on its way is lost.
    void EndFirstConnection();
    // Waits until Run has returned, at most `limit`; true when it has.
    bool WaitUntilDone(std::chrono::milliseconds limit);

    // One block of a port stream; called by the sinks from their threads.
    void WriteData(uint32_t kind, int32_t index, const uint8_t* block, int32_t size);

    // Identity in the activity tree.
    uint64_t GetKey() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }

private:
    // Makes the sinks and starts the further ones; false when the first cannot receive.
    bool StartSinks();
    void CreateExtensionDataSets(const DataPortInfo& port);

    std::string m_fileName;
    std::string m_createError;
    HdfWriter m_writer;
    std::string m_extensionPath;
    bool m_split = false;
    bool m_stampOnArrival = false;
    bool m_stampImagesOnArrival = false;
    std::vector<DataPortInfo> m_ports;
    std::mutex m_sinkMutex;
    std::shared_ptr<SocketFileSink> m_first;               // set under m_sinkMutex by Run
    std::vector<std::weak_ptr<SocketFileSink>> m_further;  // guarded by m_sinkMutex
    std::condition_variable m_doneChanged;                 // with m_sinkMutex
    bool m_done = false;                                   // guarded by m_sinkMutex
    std::vector<std::thread> m_threads;                    // one slot per further port
    bool m_valid = true;
};
