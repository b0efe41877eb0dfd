#include "recording/HdfManager.h"

#include <sys/stat.h>
#include <algorithm>
#include <ctime>

HdfManager::HdfManager() = default;

HdfManager::~HdfManager() = default;

std::string HdfManager::GetHdfPath() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_hdfPath;
}

bool HdfManager::GetHdfTime() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_addTime;
}

bool HdfManager::GetHdfVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_addVideo;
}

bool HdfManager::GetLogVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_logVideoToFile;
}

bool HdfManager::GetDPVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_addDataPortVideo;
}

std::string HdfManager::GetDPLogName() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_logFileName;
}

bool HdfManager::GetDPLog(uint32_t* level) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (level) {
        *level = m_logLevel;
    }
    return m_logDataPortToFile;
}

void HdfManager::GetHdfCameras(std::vector<HdfCameraRecord>& cameras) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    cameras = m_cameras;
}

void HdfManager::SetHdfTime(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_addTime = on;
}

void HdfManager::SetHdfVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_addVideo = on;
}

void HdfManager::SetLogVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_logVideoToFile = on;
}

void HdfManager::SetDPVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_addDataPortVideo = on;
}

void HdfManager::SetDPLog(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_logDataPortToFile = on;
}

void HdfManager::SetDPLogLevel(uint32_t level) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_logLevel = level;
}

void HdfManager::SetDPLogName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_logFileName = name;
}

bool HdfManager::SetHdfPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_hdfPath = path;
    return true;
}

void HdfManager::AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                              int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_cameras.push_back({name, rate, type, source, width, height});
}

void HdfManager::RemoveHdfCamera(uint32_t source) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_cameras.erase(std::remove_if(m_cameras.begin(), m_cameras.end(),
                                   [source](const HdfCameraRecord& record) {
                                       return record.cameraSource == source;
                                   }),
                    m_cameras.end());
}

void HdfManager::ClearHdfCameras() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_cameras.clear();
}

bool HdfManager::IsHdfDataSetUnique(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return std::none_of(m_cameras.begin(), m_cameras.end(),
                        [&name](const HdfCameraRecord& record) { return record.name == name; });
}

bool HdfManager::FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string HdfManager::MakeFileName(const std::string& name, std::string* pathUsed) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::string path = GetHdfPath();
    if (pathUsed) {
        *pathUsed = path;
    }
    std::string result;
    if (path.empty()) {
        result = name;
    } else if (path.back() == '/') {
        result = path + name;
    } else {
        result = path + "/" + name;
    }
    if (GetHdfTime()) {
        result += std::string("_") + stamp;
    }
    return result + ".h5";
}

std::string HdfManager::MakeFilePath(const std::string& name) {
    std::string path = GetHdfPath();
    if (path.empty()) {
        return name;
    }
    return path.back() == '/' ? path + name : path + "/" + name;
}

void HdfManager::LockHdf() {
    m_hdfMutex.lock();
}

void HdfManager::UnlockHdf() {
    m_hdfMutex.unlock();
}
