/*
 * Keeps a camera's identity and open state behind two mutexes and hands them out as copies. A rate
 * of at least 1 is what counts as open everywhere here: GetInfo answers only while closed,
 * GetOpenInfo only while open, and GetRate, GetFormat and IsOpen all use the same test. Open
 * stores whatever it is given, while Close drops the rate to 0, clears the stream name and puts
 * the requested size back to 1920 by 1080. The log message has its own mutex, so posting a message
 * never waits on the open state.
 */
#include "acquisition/CameraHandler.h"

#include <utility>

CameraHandler::CameraHandler(std::string name, std::string typeName)
    : m_name(std::move(name)), m_typeName(std::move(typeName)) {}

CameraHandler::~CameraHandler() = default;

bool CameraHandler::GetInfo(std::string& name, std::string& type, std::string& description) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate >= 1) {
        return false;
    }
    name = m_name;
    type = m_typeName;
    description = m_description;
    return true;
}

bool CameraHandler::GetOpenInfo(std::string& name, std::string& type, std::string& description,
                                std::string& streamName, int32_t& rate, int32_t& width,
                                int32_t& height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate < 1) {
        return false;
    }
    name = m_name;
    type = m_typeName;
    description = m_description;
    streamName = m_streamName;
    rate = m_rate;
    width = m_width;
    height = m_height;
    return true;
}

bool CameraHandler::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero rather than the initial -1; both are below 1, so the camera counts as closed either
    // way.
    m_rate = 0;
    m_streamName.clear();
    m_width = kDefaultWidth;
    m_height = kDefaultHeight;
    return true;
}

bool CameraHandler::Open(int32_t rate, const std::string& streamName, int32_t width,
                         int32_t height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rate = rate;
    m_streamName = streamName;
    m_width = width;
    m_height = height;
    return true;
}

int32_t CameraHandler::GetRate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate >= 1 ? m_rate : -1;
}

std::string CameraHandler::GetFormat() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate >= 1 ? m_streamName : std::string();
}

bool CameraHandler::IsOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate >= 1;
}

std::string CameraHandler::TakeMessage() {
    std::lock_guard<std::mutex> lock(m_messageMutex);
    std::string message;
    // The swap empties the member under the same lock, so each message is handed out once and a
    // second call returns an empty string until SetMessage posts again.
    message.swap(m_message);
    return message;
}

void CameraHandler::SetIdentity(int32_t id, const std::string& name,
                                const std::string& description) {
    m_id = id;
    m_name = name;
    m_description = description;
}

void CameraHandler::SetMessage(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_messageMutex);
    m_message = message;
}

void CameraHandler::GetRequestedSize(int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read even while closed, so before any Open or after Close this gives 1920 by 1080.
    width = m_width;
    height = m_height;
}
