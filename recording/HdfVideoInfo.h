#pragma once
// One camera stream handed to a recording writer: the image geometry, OpenCV type code and rate,
// and the dataset name of the stream inside the recording.
#include <cstdint>
#include <string>

struct HdfVideoInfo {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t channels = 0;
    int32_t type = 0;  // OpenCV type code of the images
    int32_t rate = 0;
    std::string name;
};
