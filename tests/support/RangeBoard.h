#pragma once
// The network board simulator opened as a device, with its chirp set, so range profiles can be
// computed from its frames. Header-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "acquisition/SocketDeviceHandler.h"
#include "core/Observer.h"
#include "sim/BoardSim.h"

namespace RangeBoard {

// Its frames: kMult chirps of kN samples on each of kNrChn channels (the calibration below has
// two).
constexpr uint32_t kN = 64;
constexpr uint32_t kNrChn = 2;
constexpr uint32_t kMult = 4;

// Opens the board, whose settings must give it that geometry.
inline std::shared_ptr<SocketDeviceHandler> Open(BoardSim& board, Observer* registry) {
    auto device = std::make_shared<SocketDeviceHandler>(
        "127.0.0.1", static_cast<uint32_t>(board.GetCommandPort()),
        static_cast<uint32_t>(board.GetDataPort()), registry);
    device->SetSelf(device);
    EXPECT_TRUE(device->Open());
    device->SetConfig("N", ConfigData::Int(static_cast<int32_t>(kN)));
    device->SetConfig("NrChn", ConfigData::Int(static_cast<int32_t>(kNrChn)));
    device->SetMult(kMult);
    device->SetBufferSize(64);
    device->SetConfig("FuSca", ConfigData::Double(1.0 / 1024.0));
    device->SetConfig("fStrt", ConfigData::Double(76e9));
    device->SetConfig("fStop", ConfigData::Double(78e9));
    device->SetConfig("TRampUp", ConfigData::Double(25.6e-6));
    device->SetConfig("fs", ConfigData::Double(2.5e6));
    device->SetConfig("CalRe", ConfigData::DoubleArray({1.0, 0.5}));
    device->SetConfig("CalIm", ConfigData::DoubleArray({0.0, 0.25}));
    return device;
}

}  // namespace RangeBoard
