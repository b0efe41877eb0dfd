#pragma once
// An Optris infrared camera, driven through the wrapper library by its serial number. New
// colouring options are applied at once while the camera does not stream, else when its frame
// buffer ends (ReColor). Threading: options, flags and every wrapper call that changes the
// camera's state are under m_mutex; GrabFrame runs on the camera thread of a frame buffer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/CameraHandler.h"

class OptrisWrapper;

class OptrisCameraHandlerWin : public CameraHandler {
public:
    static constexpr const char* kTypeName = "Optris";
    static constexpr const char* kNamePrefix = "Optris ";
    static constexpr int kStartupWaitMs = 500;

    OptrisCameraHandlerWin(uint32_t serial, const std::string& calibrationFile, float emissivity,
                           float transmissivity, int32_t palette, int32_t scaling,
                           std::shared_ptr<OptrisWrapper> wrapper, bool raw);
    ~OptrisCameraHandlerWin() override;

    bool GrabFrame(cv::Mat& frame) override;
    void ReColor() override;

    // Sets the camera up again with a new calibration file (empty: the stored one); only while
    // it does not stream. True when every step succeeded.
    bool Reinitialise(const std::string& calibrationFile);
    void SetOptions(float emissivity, float transmissivity, int32_t palette, int32_t scaling,
                    bool raw);
    uint32_t GetSerial() const { return m_serial; }
    bool IsStreaming();

private:
    // Reads the calibration, makes the instance and its imager; under m_mutex.
    bool SetUp();

    std::shared_ptr<OptrisWrapper> m_wrapper;
    uint32_t m_serial;
    std::mutex m_mutex;
    std::string m_calibrationFile;  // guarded by m_mutex, as all below
    bool m_raw;
    bool m_optionsPending = false;
    bool m_imagerReady = false;
    bool m_streaming = false;
    float m_emissivity;
    float m_transmissivity;
    int32_t m_palette;
    int32_t m_scaling;
    bool m_pendingRaw;
};
