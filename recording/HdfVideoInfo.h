#pragma once
// One camera stream handed to a recording writer: the same description the camera buffers give
// the video ports (image geometry, OpenCV type code, rate and the stream's dataset name).
#include "public/HdfVideoInfo.h"

using KorvantePublic::HdfVideoInfo;
