/*
 * Tests build parameters with ChirpParams or LevelParams, turn each into a Set Config payload with
 * ConfigBytes, and compute the expected blocks with ComputeReference. LevelPortEndToEnd::Start
 * brings up a BoardSim, the host and a command client, then sends those parameters. OpenLevel,
 * ConnectData and ReadBlock then stream the server's blocks, which SameBlock compares with the
 * reference. Start must run before the other fixture methods. TearDown closes what Start and
 * ConnectData opened.
 */
#pragma once
// The planted FMCW scene that computation-level tests stream through the real server: the
// board simulator's frames, the computation parameters a client sends, what the computation
// classes make in-process of the same frames (chained as the server's stages chain them), and a
// fixture that starts korvante-testhost with the board and opens level ports as a client.
// Header-only; for the level-port and level-recording end-to-end tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "computation/TargetTracker.h"
#include "core/CommandCodes.h"
#include "public/ServerReasonText.h"
#include "sim/BoardSim.h"
#include "sim/FmcwFrameSimulator.h"
#include "sim/TargetScene.h"
#include "support/FakeConfigReader.h"
#include "support/Loopback.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"

namespace LevelScene {

using TestHost::Bytes;
using TestHost::ParsePortReply;
using TestHost::PortReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;
using Complex = std::complex<float>;

using TargetScene::kAngNfft;
using TargetScene::kFramesPerStep;
using TargetScene::kMult;
using TargetScene::kN;
using TargetScene::kNrChn;
using TargetScene::kRangeNfft;
using TargetScene::kStrong;
using TargetScene::kVelNfft;
using TargetScene::kWeak;

// One computation parameter, sent with Set Config and read in-process from the same values.
struct Param {
    std::string name;
    // The value's type picks the wire encoding in ConfigBytes: int, double, or otherwise an array
    // of doubles.
    ConfigData value;
};

// The chirp and calibration parameters every computed level needs, for nrChn channels, followed
// by the given ones.
inline std::vector<Param> ChirpParams(uint32_t nrChn, const std::vector<Param>& more = {}) {
    // CalRe and CalIm each get nrChn values, one per channel: 1 and 0 respectively.
    std::vector<Param> params = {
        {"FuSca", ConfigData::Double(1.0 / 1024.0)},
        {"fStrt", ConfigData::Double(TargetScene::kFStrt)},
        {"fStop", ConfigData::Double(TargetScene::kFStop)},
        {"TRampUp", ConfigData::Double(TargetScene::kTRampUp)},
        {"fs", ConfigData::Double(TargetScene::kFs)},
        {"CalRe", ConfigData::DoubleArray(std::vector<double>(nrChn, 1.0))},
        {"CalIm", ConfigData::DoubleArray(std::vector<double>(nrChn, 0.0))},
    };
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

// np is the chirps per range-Doppler map. ComputeReference groups Np / Mult frames into one map,
// so np = 2 * kMult takes two frames per map.
inline std::vector<Param> LevelParams(int np) {
    return ChirpParams(kNrChn, {
                                   {"Range_NFFT", ConfigData::Int(kRangeNfft)},
                                   {"Tp", ConfigData::Double(TargetScene::kTp)},
                                   {"Np", ConfigData::Int(np)},
                                   {"Vel_NFFT", ConfigData::Int(kVelNfft)},
                                   {"Ang_NFFT", ConfigData::Int(kAngNfft)},
                                   {"DL_NumDetections", ConfigData::Int(10)},
                               });
}

inline Bytes ConfigBytes(const Param& p) {
    switch (p.value.type) {
        case ConfigData::kTypeInt:
            // An int goes out as one 32-bit word; a negative value keeps its two's complement bits
            // through the cast.
            return WireBytes::ConfigPayload(ConfigWireType::kInt, p.name,
                                            Word(static_cast<uint32_t>(p.value.intValue)));
        case ConfigData::kTypeDouble:
            return WireBytes::ConfigPayload(ConfigWireType::kDouble, p.name,
                                            WireBytes::DoubleBytes(p.value.doubleValue));
        // Any type other than int and double is sent as doubles: a count word, then each value's
        // double bytes. For example, four channels give the word 4 followed by four doubles.
        default: {
            const std::vector<double> values = p.value.GetDoubles();
            Bytes bytes = Word(static_cast<uint32_t>(values.size()));
            for (double v : values) {
                bytes = WireBytes::Concat(bytes, WireBytes::DoubleBytes(v));
            }
            return WireBytes::ConfigPayload(ConfigWireType::kDoubleArray, p.name, bytes);
        }
    }
}

// Raw frames of the planted scene (see TargetScene::Frames).
inline std::vector<std::vector<int16_t>> SceneFrames(int count, bool restart, int step = 0) {
    return TargetScene::Frames(count, restart, step);
}

// What the computation classes make in-process of the raw frames (of nrChn channels), chained
// as the ports chain them; one block per output frame of the level.
struct Reference {
    // One block per output frame of the level: a range profile per raw frame at level 2, otherwise
    // one per map.
    std::vector<Bytes> blocks;
    uint32_t blockBytes = 0;
    // Chirps behind each block: Mult for level 2, multiplied by the frames per map for levels 3 to
    // 5.
    uint32_t chirps = 0;
    // Kept so tests can read the parsed configurations that the reference used.
    ConfigurationBase settings;
    std::vector<std::vector<Track>> tracks;  // target tracker: the tracks after each map
};

inline void ComputeReference(int level, const std::vector<Param>& params,
                             const std::vector<std::vector<int16_t>>& frames, Reference& ref,
                             int nrChn = kNrChn) {
    FakeConfigReader reader;
    for (const Param& p : params) {
        reader.Set(p.name, p.value);
    }
    ConfigurationBase& s = ref.settings;
    // ParseLevels returns the level it reached, which must equal the level asked for. A failed
    // ASSERT returns from this function and leaves ref partly filled.
    ASSERT_EQ(s.ParseLevels(reader, static_cast<uint32_t>(level), kN, nrChn, kMult),
              static_cast<uint32_t>(level))
        << ServerReasonText::Fill(s.GetErrorReason());
    RangeProfile rp;
    // From level 3 up, profiles are computed in the input form that RangeDoppler takes. Level 2
    // uses the plain configuration that a range-profile port sends.
    rp.SetConfig(level >= 3 ? RangeDoppler::RangeProfileInput(s.GetRangeProfileConfig())
                            : s.GetRangeProfileConfig());
    const uint32_t rpBytes = rp.Init();
    ASSERT_GT(rpBytes, 0u);
    ref.chirps = static_cast<uint32_t>(s.GetRangeProfileConfig().Mult);
    if (level == 2) {
        ref.blockBytes = rpBytes;
        for (const auto& frame : frames) {
            Bytes out(rpBytes);
            ASSERT_TRUE(rp.Compute(frame.data(), reinterpret_cast<Complex*>(out.data())));
            ref.blocks.push_back(out);
        }
        return;
    }
    RangeDoppler rd;
    rd.SetConfig(s.GetRangeDopplerConfig());
    const uint32_t rdBytes = rd.Init();
    // Integer division: Np 16 with Mult 8 gives 2 raw frames per map.
    const int perMap = s.GetRangeDopplerConfig().Np / s.GetRangeProfileConfig().Mult;
    ref.chirps *= static_cast<uint32_t>(perMap);
    DetectionList dl;
    TargetTracker tt;
    uint32_t dlBytes = 0;
    // DetectionList is configured only for levels 4 and 5, and the tracker only for level 5.
    if (level >= 4) {
        dl.SetConfig(s.GetDetectionListConfig());
        dlBytes = dl.Init();
    }
    if (level == 5) {
        tt.SetConfig(s.GetTargetTrackerConfig());
    }
    // The conditional operator evaluates tt.Init() only for level 5.
    ref.blockBytes = level == 3 ? rdBytes : level == 4 ? dlBytes : tt.Init();
    std::vector<Complex> block(rpBytes / sizeof(Complex) * perMap);
    std::vector<Complex> map(rdBytes / sizeof(Complex));
    std::vector<Complex> store(dl.GetStoreBytes() / sizeof(Complex) + 1);
    std::vector<Detection> detections;
    // Frames that do not fill a whole map are dropped: 5 frames with perMap 2 give 2 maps.
    for (size_t f = 0; f + perMap <= frames.size(); f += perMap) {
        for (int k = 0; k < perMap; ++k) {
            // Profile k starts k profile-lengths into block, so the perMap profiles lie back to
            // back as one map's input.
            ASSERT_TRUE(rp.Compute(frames[f + k].data(), &block[k * (rpBytes / sizeof(Complex))]));
        }
        ASSERT_TRUE(rd.Compute(block.data(), map.data()));
        Bytes out(ref.blockBytes);
        if (level == 3) {
            std::memcpy(out.data(), map.data(), rdBytes);
        } else if (level == 4) {
            ASSERT_TRUE(dl.Compute(map.data(), out.data()));
        } else {
            // At level 5 the detections feed the tracker instead of being serialized, and the
            // tracks are copied after every map.
            ASSERT_TRUE(dl.ComputeDetections(map.data(), detections, store.data(),
                                             static_cast<int32_t>(dl.GetStoreBytes())));
            ASSERT_TRUE(tt.Track(detections, out.data()));
            ref.tracks.push_back(tt.GetTracks());
        }
        ref.blocks.push_back(out);
    }
}

// Equal word by word: the same bits, or for float values within 1e-4 of the block's largest
// value (the FFT plans are measured per process, so the last bits may differ). Words that are
// counts or ids (tiny as floats) must be exact.
inline bool SameBlock(const Bytes& got, const Bytes& want, std::string* why = nullptr) {
    if (got.size() != want.size()) {
        if (why) *why = "size";
        return false;
    }
    // Bytes past the last whole 4-byte word are not compared.
    const size_t words = got.size() / 4;
    std::vector<float> a(words);
    std::vector<float> b(words);
    std::memcpy(a.data(), got.data(), words * 4);
    std::memcpy(b.data(), want.data(), words * 4);
    float largest = 0.0f;
    // The tolerance scales with want's largest finite magnitude; NaN and infinity are left out of
    // it.
    for (float v : b) {
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
    for (size_t i = 0; i < words; ++i) {
        if (std::memcmp(&a[i], &b[i], 4) == 0) continue;
        // Counts and ids read as floats are zero or subnormal, so neither word is normal and any
        // difference fails. For example, ids 3 and 4 never pass as close.
        const bool numbers = std::isnormal(a[i]) || std::isnormal(b[i]);
        // For example, a largest value of 1000 allows a difference of 0.1.
        if (!numbers || std::fabs(a[i] - b[i]) > 1e-4f * largest) {
            if (why) *why = "word " + std::to_string(i);
            return false;
        }
    }
    return true;
}

class LevelPortEndToEnd : public ::testing::Test {
protected:
    // Data sockets close first, then the command client; the host is stopped only if Start got it
    // running, and must exit with 0.
    void TearDown() override {
        for (int socket : m_dataSockets) {
            ::close(socket);
        }
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
    }

    // With makeFrame (and no frames) the board makes frame i of a data connection as
    // `korvante-boardsim --targets` does, the chirp counter in every chirp, frameRate a second.
    void Start(std::vector<std::vector<int16_t>> frames, uint64_t boardFrames, bool timestamp,
               const std::vector<Param>& params,
               std::function<std::vector<int16_t>(uint64_t)> makeFrame = {}, double frameRate = 0.0,
               uint32_t nrChn = kNrChn) {
        BoardSim::Settings settings;
        settings.n = kN;
        settings.nrChn = nrChn;
        settings.mult = kMult;
        settings.frameCount = boardFrames;
        settings.frames = std::move(frames);
        // The chirp counter goes into the frames only when makeFrame is given.
        settings.counterInFrames = static_cast<bool>(makeFrame);
        settings.makeFrame = std::move(makeFrame);
        settings.frameRate = frameRate;
        m_board = std::make_unique<BoardSim>(settings);
        // A failed ASSERT returns from Start. m_started is set only after the host starts, so
        // TearDown never stops a host that did not start.
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        // N and NrChn are sent before the caller's parameters.
        std::vector<Param> all = {{"N", ConfigData::Int(kN)},
                                  {"NrChn", ConfigData::Int(static_cast<int32_t>(nrChn))}};
        all.insert(all.end(), params.begin(), params.end());
        for (const Param& p : all) {
            ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig, ConfigBytes(p)),
                      TestHost::OkReply())
                << p.name;
        }
        // The timestamp flag is one word, 1 or 0.
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(timestamp ? 1 : 0)),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetBufferSize, Word(64)), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetMult, Word(kMult)), TestHost::OkReply());
    }

    PortReply OpenLevel(uint32_t level, uint32_t packets, bool withExtension = false) {
        // A third word of 1 asks for the port with its extension; otherwise the payload is just
        // level and packets.
        const Bytes payload = withExtension ? Words({level, packets, 1}) : Words({level, packets});
        return ParsePortReply(m_client.Command(CurrentDeviceCommand::kOpenPort, payload));
    }

    int ConnectData(uint32_t port) {
        // Only a connected socket is recorded, so TearDown closes valid descriptors only.
        const int socket = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        if (socket >= 0) {
            m_dataSockets.push_back(socket);
        }
        return socket;
    }

    bool ReadBlock(int socket, uint32_t bytes, Bytes& block) {
        // block is resized to exactly bytes, and the read must fill it within kServerMs.
        block.assign(bytes, 0);
        return TestHost::ReadExact(socket, block.data(), block.size(), WaitBound::kServerMs);
    }

    bool WaitUntilPortFinished() {
        // Repeats kQueryDataPort until the client reports the port finished or kServerMs passes.
        return m_client.WaitUntilFinished(CurrentDeviceCommand::kQueryDataPort, {},
                                          WaitBound::kServerMs);
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    std::vector<int> m_dataSockets;
    bool m_started = false;
};

}  // namespace LevelScene
