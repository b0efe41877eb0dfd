#pragma once
// Recording settings shared by every client, the cameras whose streams go into recordings, the
// naming of recording files and the process-wide HDF5 lock. One instance, held by the Observer.
// UNBUILT: saving and loading the settings file.
// Threading: settings and camera records under m_settingsMutex; HDF5 calls under LockHdf.
#include "public/HdfCameraRecord.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using KorvantePublic::HdfCameraRecord;

class HdfManager {
public:
    HdfManager();
    virtual ~HdfManager();
    HdfManager(const HdfManager&) = delete;
    HdfManager& operator=(const HdfManager&) = delete;

    std::string GetHdfPath();
    bool GetHdfTime();
    bool GetHdfVideo();
    bool GetLogVideo();
    bool GetDPVideo();
    std::string GetDPLogName();
    bool GetDPLog(uint32_t* level);
    void GetHdfCameras(std::vector<HdfCameraRecord>& cameras);

    void SetHdfTime(bool on);
    void SetHdfVideo(bool on);
    void SetLogVideo(bool on);
    void SetDPVideo(bool on);
    void SetDPLog(bool on);
    void SetDPLogLevel(uint32_t level);
    void SetDPLogName(const std::string& name);
    bool SetHdfPath(const std::string& path);

    void AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                      int32_t width, int32_t height);
    void RemoveHdfCamera(uint32_t source);
    void ClearHdfCameras();
    bool IsHdfDataSetUnique(const std::string& name);

    static bool FileExists(const std::string& path);
    std::string MakeFileName(const std::string& name, std::string* pathUsed = nullptr);
    std::string MakeFilePath(const std::string& name);

    // Serialises calls into the HDF5 library; not re-entrant, released by the taking thread.
    void LockHdf();
    void UnlockHdf();

private:
    std::mutex m_settingsMutex;
    std::string m_hdfPath;  // guarded by m_settingsMutex, as all settings below
    bool m_addTime = false;
    bool m_addVideo = false;
    bool m_addDataPortVideo = false;
    bool m_logDataPortToFile = false;
    bool m_logVideoToFile = false;
    std::string m_logFileName;
    uint32_t m_logLevel = 0;
    std::vector<HdfCameraRecord> m_cameras;
    std::mutex m_hdfMutex;
};
