#pragma once
// Common part of every camera kind: identity, open state (rate, stream name, requested size) and
// a message for the log that the camera buffer takes once. The kinds supply GrabFrame.
// Threading: rate, stream name and size are guarded by m_mutex; the pending message by
// m_messageMutex; name, id, type name and description are set during construction only.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "public/CameraHandler.h"

class CameraHandler : public KorvantePublic::CameraHandler {
public:
    static constexpr int32_t kDefaultWidth = 1920;
    static constexpr int32_t kDefaultHeight = 1080;

    CameraHandler(std::string name, std::string typeName);
    ~CameraHandler() override;

    int32_t GetId() override { return m_id; }
    std::string GetTypeName() override { return m_typeName; }
    bool GetInfo(std::string& name, std::string& type, std::string& description) override;
    bool GetOpenInfo(std::string& name, std::string& type, std::string& description,
                     std::string& streamName, int32_t& rate, int32_t& width,
                     int32_t& height) override;
    bool GrabFrame(cv::Mat& frame) override = 0;
    void ReColor() override {}
    bool Close() override;

    // Stores the four values; a rate below 1 leaves the camera closed.
    bool Open(int32_t rate, const std::string& streamName, int32_t width, int32_t height);

    std::string GetName() const { return m_name; }
    // The open rate, or -1 while closed.
    int32_t GetRate();
    // The stream name while open, else "".
    std::string GetFormat();
    bool IsOpen();
    bool IsAvailable() const { return m_available; }
    std::string GetDescription() const { return m_description; }
    // The pending message, emptied.
    std::string TakeMessage();

protected:
    void SetIdentity(int32_t id, const std::string& name, const std::string& description);
    void SetAvailable(bool available) { m_available = available; }
    void SetMessage(const std::string& message);
    void GetRequestedSize(int32_t& width, int32_t& height);

private:
    std::string m_name;
    int32_t m_id = 0;
    std::string m_typeName;
    std::string m_description;

    std::mutex m_mutex;
    std::string m_streamName;         // guarded by m_mutex
    int32_t m_rate = -1;              // guarded by m_mutex
    int32_t m_width = kDefaultWidth;  // guarded by m_mutex
    int32_t m_height = kDefaultHeight;

    std::atomic<bool> m_available{false};

    std::mutex m_messageMutex;
    std::string m_message;  // guarded by m_messageMutex
};
