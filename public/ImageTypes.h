#pragma once
// The OpenCV image type codes cameras and recordings describe their images with.
#include <cstdint>
#include <string>

// OpenCV image type codes: name ("CV_8UC1" ... "CV_64FC4", "" for others) and bytes per value.
std::string CvTypeName(int type);
uint32_t CvElementSize(unsigned type);
// Bytes of one image of that geometry, counted in 64 bits; 0 when it is empty or larger than one
// send can carry.
uint32_t CvImageBytes(uint32_t cols, uint32_t rows, uint32_t channels, unsigned type);
