/*
 * Drives one Optris camera through wrapper calls keyed by its serial number. The constructor runs
 * Init and then SetUp. GrabFrame starts streaming on first use and copies each frame into a
 * cv::Mat. ReColor clears the streaming state and applies options that SetOptions deferred. Being
 * available means the instance was created, while m_imagerReady means its imager was also set up,
 * and GrabFrame needs both. Reinitialise destroys the instance and repeats SetUp, but only while
 * the camera is not streaming.
 */
#include "acquisition/OptrisCameraHandlerWin.h"

#include <chrono>
#include <thread>
#include <utility>

#include "acquisition/OptrisWrapper.h"

OptrisCameraHandlerWin::OptrisCameraHandlerWin(uint32_t serial, const std::string& calibrationFile,
                                               float emissivity, float transmissivity,
                                               int32_t palette, int32_t scaling,
                                               std::shared_ptr<OptrisWrapper> wrapper, bool raw)
    : CameraHandler(kNamePrefix + std::to_string(serial), kTypeName),
      m_wrapper(std::move(wrapper)),
      m_serial(serial),
      m_calibrationFile(calibrationFile),
      m_raw(raw),
      m_emissivity(emissivity),
      m_transmissivity(transmissivity),
      m_palette(palette),
      m_scaling(scaling),
      m_pendingRaw(raw) {
    // The serial doubles as the integer identity, and the name is the prefix plus the serial, e.g.
    // serial 1234 gives "Optris 1234".
    SetIdentity(static_cast<int32_t>(serial), GetName(), "");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wrapper->Init(m_serial);
    SetUp();
}

OptrisCameraHandlerWin::~OptrisCameraHandlerWin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only a created instance is destroyed; a failed ReadXML or CreateInstance left nothing to
    // tear down.
    if (IsAvailable()) {
        m_wrapper->DestroyDevice(m_serial);
    }
}

bool OptrisCameraHandlerWin::SetUp() {
    if (!m_wrapper->ReadXML(m_serial, m_calibrationFile.c_str()) ||
        !m_wrapper->CreateInstance(m_serial)) {
        return false;
    }
    // Availability is set before InitImager, so an instance whose imager failed is still destroyed
    // by the destructor or by Reinitialise.
    SetAvailable(true);
    if (!m_wrapper->InitImager(m_serial, m_emissivity, m_transmissivity, m_palette, m_scaling)) {
        return false;
    }
    m_imagerReady = true;
    return true;
}

bool OptrisCameraHandlerWin::Reinitialise(const std::string& calibrationFile) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new path is kept even when the streaming check below refuses, so a later Reinitialise
    // with an empty path uses it.
    if (!calibrationFile.empty()) {
        m_calibrationFile = calibrationFile;
    }
    if (m_streaming) {
        return false;
    }
    if (IsAvailable()) {
        m_wrapper->DestroyDevice(m_serial);
        SetAvailable(false);
        m_imagerReady = false;
    }
    return SetUp();
}

void OptrisCameraHandlerWin::SetOptions(float emissivity, float transmissivity, int32_t palette,
                                        int32_t scaling, bool raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_emissivity = emissivity;
    m_transmissivity = transmissivity;
    m_palette = palette;
    m_scaling = scaling;
    m_pendingRaw = raw;
    // While streaming, the values are only stored, and ReColor applies them together with the raw
    // flag later, so GrabFrame never changes pixel format in the middle of a stream.
    if (!m_streaming) {
        m_raw = raw;
        m_wrapper->ReColor(m_serial, m_emissivity, m_transmissivity, m_palette, m_scaling);
    } else {
        m_optionsPending = true;
    }
}

void OptrisCameraHandlerWin::ReColor() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every ReColor clears m_streaming, so the next GrabFrame calls StartStreaming again and waits
    // for the camera once more.
    m_streaming = false;
    if (m_optionsPending) {
        m_wrapper->ReColor(m_serial, m_emissivity, m_transmissivity, m_palette, m_scaling);
        m_raw = m_pendingRaw;
        m_optionsPending = false;
    }
}

bool OptrisCameraHandlerWin::IsStreaming() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streaming;
}

bool OptrisCameraHandlerWin::GrabFrame(cv::Mat& frame) {
    bool raw = false;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_imagerReady || !IsAvailable()) {
            return false;
        }
        if (!m_streaming) {
            if (!m_wrapper->StartStreaming(m_serial)) {
                return false;
            }
            m_streaming = true;
            started = true;
        }
        // The raw flag is copied under the lock, so the size query and the Mat type below agree
        // with each other.
        raw = m_raw;
    }
    // The wait runs outside the lock, so SetOptions and IsStreaming are not held up for the half
    // second.
    if (started) {
        // The camera needs a moment after it starts streaming.
        std::this_thread::sleep_for(std::chrono::milliseconds(kStartupWaitMs));
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (!m_wrapper->GetFrameSize(m_serial, &width, &height, raw)) {
        return false;
    }
    // The library's sizes decide the buffer it writes into: refused when empty or too large.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * (raw ? 2u : 3u);
    if (width == 0 || height == 0 || bytes > 0x7FFFFFFFu) {
        return false;
    }
    frame.create(static_cast<int>(height), static_cast<int>(width), raw ? CV_16UC1 : CV_8UC3);
    m_wrapper->CollectFrame(m_serial, frame.data, raw);
    return true;
}
