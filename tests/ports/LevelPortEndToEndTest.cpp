// Computation-level ports as a client walks them: the real server (korvante-testhost) and the
// network board simulator streaming FMCW frames with planted targets over 127.0.0.1. The client
// sets the computation parameters, opens a level with 0x6140 and cuts the stream by the frame
// size of the reply. Every block must equal what the computation classes make in-process of the
// same raw frames, and the planted targets must sit where the FFT grids put them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "computation/TargetTracker.h"
#include "sim/BoardSim.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/FakeConfigReader.h"
#include "support/Loopback.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;
using Complex = std::complex<float>;

constexpr uint16_t kOpenBoard = 0x6103;
constexpr uint16_t kSetConfig = 0x6105;
constexpr uint16_t kAppendTimestamp = 0x6137;
constexpr uint16_t kGetVersion = 0x6100;
constexpr uint16_t kSetBufferSize = 0x6108;
constexpr uint16_t kSetMult = 0x6109;
constexpr uint16_t kOpenPort = 0x6140;
constexpr uint16_t kCloseDataPort = 0x6143;
constexpr uint16_t kDataPortQuery = 0x6144;
constexpr int kWaitMs = 20000;

// Geometry of the board and the FFT grids the targets are planted on.
constexpr int kN = 64;
constexpr int kNrChn = 4;
constexpr int kMult = 16;
constexpr int kRangeNfft = 128;
constexpr int kVelNfft = 32;
constexpr int kAngNfft = 64;
// Raw frames per range bin the strong target moves in the end-to-end scene.
constexpr int kFramesPerStep = 4;

// Two targets: the stronger one is the one every level must find.
const FmcwTarget kStrong{20.0, 3.0, 5.0, 1500.0, 0.3};
const FmcwTarget kWeak{42.0, -5.0, -8.0, 700.0, 1.1};

// One computation parameter, sent with Set Config and read in-process from the same values.
struct Param {
    std::string name;
    ConfigData value;
};

std::vector<Param> LevelParams(int np) {
    return {
        {"FuSca", ConfigData::Double(1.0 / 1024.0)},
        {"fStrt", ConfigData::Double(76.0e9)},
        {"fStop", ConfigData::Double(77.0e9)},
        {"TRampUp", ConfigData::Double(25.6e-6)},
        {"fs", ConfigData::Double(10.0e6)},
        {"CalRe", ConfigData::DoubleArray(std::vector<double>(kNrChn, 1.0))},
        {"CalIm", ConfigData::DoubleArray(std::vector<double>(kNrChn, 0.0))},
        {"Range_NFFT", ConfigData::Int(kRangeNfft)},
        {"Tp", ConfigData::Double(40.0e-6)},
        {"Np", ConfigData::Int(np)},
        {"Vel_NFFT", ConfigData::Int(kVelNfft)},
        {"Ang_NFFT", ConfigData::Int(kAngNfft)},
        {"DL_NumDetections", ConfigData::Int(10)},
    };
}

Bytes ConfigBytes(const Param& p) {
    switch (p.value.type) {
        case ConfigData::kTypeInt:
            return WireBytes::ConfigPayload(ConfigWireType::kInt, p.name,
                                            Word(static_cast<uint32_t>(p.value.intValue)));
        case ConfigData::kTypeDouble:
            return WireBytes::ConfigPayload(ConfigWireType::kDouble, p.name,
                                            WireBytes::DoubleBytes(p.value.doubleValue));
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

// Raw frames of the planted scene; the chirp counter runs on across frames unless every frame
// is to stand alone (restart). With a step, the strong target moves one range bin out every
// `step` frames (a still target fades into the detection list's clutter map).
std::vector<std::vector<int16_t>> SceneFrames(int count, bool restart, int step = 0) {
    FmcwFrameSimulator sim(kN, kNrChn, kMult, kRangeNfft, kVelNfft, kAngNfft);
    sim.SetNoise(20.0, 7);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < count; ++i) {
        FmcwTarget strong = kStrong;
        strong.rangeBin += step > 0 ? i / step : 0;
        sim.ClearTargets();
        sim.AddTarget(strong);
        sim.AddTarget(kWeak);
        if (restart) {
            sim.Restart();
        }
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

// What the computation classes make in-process of the raw frames, chained as the ports chain
// them; one block per output frame of the level.
struct Reference {
    std::vector<Bytes> blocks;
    uint32_t blockBytes = 0;
    uint32_t chirps = 0;
    ConfigurationBase settings;
    std::vector<std::vector<Track>> tracks;  // target tracker: the tracks after each map
};

void ComputeReference(int level, const std::vector<Param>& params,
                      const std::vector<std::vector<int16_t>>& frames, Reference& ref) {
    FakeConfigReader reader;
    for (const Param& p : params) {
        reader.Set(p.name, p.value);
    }
    ConfigurationBase& s = ref.settings;
    ASSERT_TRUE(s.ParseRangeProfileConfig(reader, kN, kNrChn, kMult)) << s.GetErrorMessage();
    RangeProfile rp;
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
    ASSERT_TRUE(s.ParseRangeDopplerConfig(reader)) << s.GetErrorMessage();
    RangeDoppler rd;
    rd.SetConfig(s.GetRangeDopplerConfig());
    const uint32_t rdBytes = rd.Init();
    const int perMap = s.GetRangeDopplerConfig().Np / s.GetRangeProfileConfig().Mult;
    ref.chirps *= static_cast<uint32_t>(perMap);
    DetectionList dl;
    TargetTracker tt;
    uint32_t dlBytes = 0;
    if (level >= 4) {
        ASSERT_TRUE(s.ParseDetectionListConfig(reader)) << s.GetErrorMessage();
        dl.SetConfig(s.GetDetectionListConfig());
        dlBytes = dl.Init();
    }
    if (level == 5) {
        ASSERT_TRUE(s.ParseTargetTrackerConfig(reader)) << s.GetErrorMessage();
        tt.SetConfig(s.GetTargetTrackerConfig());
    }
    ref.blockBytes = level == 3 ? rdBytes : level == 4 ? dlBytes : tt.Init();
    std::vector<Complex> block(rpBytes / sizeof(Complex) * perMap);
    std::vector<Complex> map(rdBytes / sizeof(Complex));
    std::vector<Complex> store(dl.GetStoreBytes() / sizeof(Complex) + 1);
    std::vector<Detection> detections;
    for (size_t f = 0; f + perMap <= frames.size(); f += perMap) {
        for (int k = 0; k < perMap; ++k) {
            ASSERT_TRUE(rp.Compute(frames[f + k].data(), &block[k * (rpBytes / sizeof(Complex))]));
        }
        ASSERT_TRUE(rd.Compute(block.data(), map.data()));
        Bytes out(ref.blockBytes);
        if (level == 3) {
            std::memcpy(out.data(), map.data(), rdBytes);
        } else if (level == 4) {
            ASSERT_TRUE(dl.Compute(map.data(), out.data()));
        } else {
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
bool SameBlock(const Bytes& got, const Bytes& want, std::string* why = nullptr) {
    if (got.size() != want.size()) {
        if (why) *why = "size";
        return false;
    }
    const size_t words = got.size() / 4;
    std::vector<float> a(words);
    std::vector<float> b(words);
    std::memcpy(a.data(), got.data(), words * 4);
    std::memcpy(b.data(), want.data(), words * 4);
    float largest = 0.0f;
    for (float v : b) {
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
    for (size_t i = 0; i < words; ++i) {
        if (std::memcmp(&a[i], &b[i], 4) == 0) continue;
        const bool numbers = std::isnormal(a[i]) || std::isnormal(b[i]);
        if (!numbers || std::fabs(a[i] - b[i]) > 1e-4f * largest) {
            if (why) *why = "word " + std::to_string(i);
            return false;
        }
    }
    return true;
}

struct PortReply {
    bool ok = false;
    uint32_t port = 0;
    uint32_t frameSize = 0;
    uint32_t chirps = 0;
    uint32_t videoCount = 0;
    std::string error;
};

class LevelPortEndToEnd : public ::testing::Test {
protected:
    void TearDown() override {
        for (int socket : m_dataSockets) {
            ::close(socket);
        }
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
    }

    void Start(std::vector<std::vector<int16_t>> frames, uint64_t boardFrames, bool timestamp,
               const std::vector<Param>& params) {
        BoardSim::Settings settings;
        settings.n = kN;
        settings.nrChn = kNrChn;
        settings.mult = kMult;
        settings.frameCount = boardFrames;
        settings.frames = std::move(frames);
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        Bytes open = Word(1);
        WireBytes::PutText(open, "127.0.0.1", 16);
        open = WireBytes::Concat(open, Words({static_cast<uint32_t>(m_board->GetCommandPort()),
                                              static_cast<uint32_t>(m_board->GetDataPort())}));
        ASSERT_EQ(m_client.Command(kOpenBoard, open), TestHost::OkReply());
        std::vector<Param> all = {{"N", ConfigData::Int(kN)}, {"NrChn", ConfigData::Int(kNrChn)}};
        all.insert(all.end(), params.begin(), params.end());
        for (const Param& p : all) {
            ASSERT_EQ(m_client.Command(kSetConfig, ConfigBytes(p)), TestHost::OkReply()) << p.name;
        }
        ASSERT_EQ(m_client.Command(kAppendTimestamp, Word(timestamp ? 1 : 0)), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(kSetBufferSize, Word(64)), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(kSetMult, Word(kMult)), TestHost::OkReply());
    }

    PortReply OpenLevel(uint32_t level, uint32_t packets, bool withExtension = false) {
        const Bytes payload = withExtension ? Words({level, packets, 1}) : Words({level, packets});
        const Bytes reply = m_client.Command(kOpenPort, payload);
        PortReply result;
        if (reply.size() == 20 && reply[0] == 4) {
            result.ok = true;
            result.port = WordAt(reply, 4);
            result.frameSize = WordAt(reply, 8);
            result.chirps = WordAt(reply, 12);
            result.videoCount = WordAt(reply, 16);
        } else if (reply.size() > 4) {
            // Texts travel padded with blanks to whole words.
            result.error = std::string(reply.begin() + 4, reply.end());
            result.error.erase(result.error.find_last_not_of(' ') + 1);
        }
        return result;
    }

    int ConnectData(uint32_t port) {
        const int socket = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        if (socket >= 0) {
            m_dataSockets.push_back(socket);
        }
        return socket;
    }

    bool ReadBlock(int socket, uint32_t bytes, Bytes& block) {
        block.assign(bytes, 0);
        return TestHost::ReadExact(socket, block.data(), block.size(), kWaitMs);
    }

    bool WaitUntilPortFinished() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const Bytes reply = m_client.Command(kDataPortQuery);
            if (reply == TestHost::OkReply()) {
                return true;
            }
            if (reply != TestHost::ValueReply(1)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    std::vector<int> m_dataSockets;
    bool m_started = false;
};

// Where the stronger planted target must show up in block `index`, level by level; it moves
// one range bin out per map.
void ExpectTargetFound(int level, const Reference& ref, size_t index, const Bytes& block) {
    const ConfigurationBase& s = ref.settings;
    const RangeProfileConfig& rp = s.GetRangeProfileConfig();
    const int bins = rp.binCount;
    const int perMap = level == 2 ? 1 : int(ref.chirps) / kMult;
    const int rangeBin = int(kStrong.rangeBin) + int(index) * perMap / kFramesPerStep;
    if (level == 2) {
        // Summed over every chirp and channel, the strongest bin is the target's.
        std::vector<float> power(bins, 0.0f);
        const auto* values = reinterpret_cast<const Complex*>(block.data());
        for (size_t row = 0; row < block.size() / sizeof(Complex) / bins; ++row) {
            for (int b = 0; b < bins; ++b)
                power[b] += std::abs(values[row * bins + b]);
        }
        const int peak = int(std::max_element(power.begin(), power.end()) - power.begin());
        EXPECT_EQ(peak + rp.minBin, rangeBin);
        return;
    }
    if (level == 3) {
        const int vel = s.GetRangeDopplerConfig().velCount;
        const auto* values = reinterpret_cast<const Complex*>(block.data());
        std::vector<float> power(size_t(bins) * vel, 0.0f);
        for (int ch = 0; ch < kNrChn; ++ch) {
            for (size_t cell = 0; cell < power.size(); ++cell) {
                power[cell] += std::abs(values[size_t(ch) * power.size() + cell]);
            }
        }
        const int peak = int(std::max_element(power.begin(), power.end()) - power.begin());
        EXPECT_EQ(peak / vel, rangeBin);
        // Zero velocity sits in the middle of the axis.
        EXPECT_EQ(peak % vel, vel / 2 + int(kStrong.dopplerBin));
        return;
    }
    const DetectionListConfig& dl = s.GetDetectionListConfig();
    const double range = dl.rangeFirst + rangeBin * dl.rangeStep;
    if (level == 4) {
        std::vector<Detection> detections;
        DetectionList::ReadDetections(block.data(), int32_t(block.size()), detections,
                                      dl.NumDetections, kNrChn,
                                      int32_t(DetectionList::GetRecordSize(kNrChn)));
        const bool found = std::any_of(detections.begin(), detections.end(), [&](const auto& d) {
            return std::fabs(d.range - range) <= 1.5 * dl.rangeStep;
        });
        EXPECT_TRUE(found) << detections.size() << " detections, none at " << range << " m";
        return;
    }
    const std::vector<Track>& tracks = ref.tracks.at(index);
    const bool tracked = std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
        return std::fabs(std::hypot(t.x, t.y) - range) <= 2.0 * dl.rangeStep;
    });
    EXPECT_TRUE(tracked) << tracks.size() << " tracks, none at " << range << " m";
}

struct LevelCase {
    const char* name;
    int level;
    bool timestamp;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelTable : public LevelPortEndToEnd, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTable, BlocksEqualTheInProcessChainAndShowThePlantedTargets) {
    const LevelCase& c = GetParam();
    // Two raw frames per map, so the range-profile ring hands over blocks of two.
    constexpr int kFrames = 24;
    const std::vector<Param> params = LevelParams(2 * kMult);
    const auto frames = SceneFrames(kFrames, false, kFramesPerStep);
    Reference ref;
    ComputeReference(c.level, params, frames, ref);
    ASSERT_FALSE(ref.blocks.empty());
    Start(frames, kFrames, c.timestamp, params);

    const PortReply reply = OpenLevel(uint32_t(c.level), kFrames);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.port, uint32_t(m_host.GetDataPortStart()));
    // The frame size is given in bytes: the client cuts the stream by it.
    EXPECT_EQ(reply.frameSize, ref.blockBytes);
    EXPECT_EQ(reply.chirps, ref.chirps);
    EXPECT_EQ(reply.videoCount, 0u);
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    for (size_t i = 0; i < ref.blocks.size(); ++i) {
        Bytes block;
        ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "block " << i;
        std::string why;
        EXPECT_TRUE(SameBlock(block, ref.blocks[i], &why)) << "block " << i << ": " << why;
        if (i + 1 == ref.blocks.size()) {
            ExpectTargetFound(c.level, ref, i, block);
        }
    }
    EXPECT_EQ(m_client.Command(kCloseDataPort), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, kWaitMs));
    EXPECT_TRUE(WaitUntilPortFinished());
    const char* names[] = {"Range Profile", "Range Doppler", "Detection List", "Target Tracker"};
    const std::string kind = names[c.level - 2];
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tOpen " + kind + " Port."));
    EXPECT_TRUE(m_host.WaitForOutput("\t" + kind + " Port: " + std::to_string(reply.port)));
    EXPECT_TRUE(m_host.WaitForOutput("RemoveBuffer\t"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelTable,
    ::testing::Values(LevelCase{"RangeProfile", 2, false}, LevelCase{"RangeDoppler", 3, false},
                      LevelCase{"DetectionList", 4, false}, LevelCase{"TargetTracker", 5, false},
                      LevelCase{"RangeProfileWithTimestamps", 2, true},
                      LevelCase{"DetectionListWithTimestamps", 4, true}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST_F(LevelPortEndToEnd, ThrottledClient_GetsOnlyWholeMapsAndTheServerStaysResponsive) {
    // Every raw frame stands alone and makes one map, so whichever frames the slow client's
    // pipeline takes, each block must be the map of one of them.
    constexpr int kDistinct = 4;
    const std::vector<Param> params = LevelParams(kMult);
    auto frames = SceneFrames(kDistinct, true);
    // Frames differ by their noise only; a shifted target in one makes them tell apart.
    for (int i = 0; i < kDistinct; ++i) {
        FmcwFrameSimulator sim(kN, kNrChn, kMult, kRangeNfft, kVelNfft, kAngNfft);
        sim.AddTarget({10.0 + 6.0 * i, double(i) - 2.0, 0.0, 900.0, 0.0});
        const auto extra = sim.NextFrame();
        for (size_t k = 0; k < frames[i].size(); ++k) {
            frames[i][k] = int16_t(frames[i][k] + extra[k]);
        }
    }
    Reference ref;
    ComputeReference(3, params, frames, ref);
    ASSERT_EQ(ref.blocks.size(), size_t(kDistinct));
    Start(frames, 0, false, params);

    const PortReply reply = OpenLevel(3, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    for (int i = 0; i < 12; ++i) {
        Bytes block;
        ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "block " << i;
        const bool known = std::any_of(ref.blocks.begin(), ref.blocks.end(),
                                       [&](const Bytes& want) { return SameBlock(block, want); });
        EXPECT_TRUE(known) << "block " << i;
        // The client reads slowly; the server answers commands meanwhile.
        const auto asked = std::chrono::steady_clock::now();
        const Bytes version = m_client.Command(kGetVersion);
        ASSERT_GE(version.size(), 4u);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(m_client.Command(kDataPortQuery), TestHost::ValueReply(1));
    EXPECT_EQ(m_client.Command(kCloseDataPort), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, kWaitMs));
    EXPECT_TRUE(WaitUntilPortFinished());
}

TEST_F(LevelPortEndToEnd, ClientGoingAway_EndsTheDeepestPortAndANewOneOpens) {
    const std::vector<Param> params = LevelParams(kMult);
    Start(SceneFrames(4, true), 0, false, params);
    const PortReply reply = OpenLevel(5, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    int data = ConnectData(reply.port);
    Bytes block;
    ASSERT_TRUE(ReadBlock(data, reply.frameSize, block));
    m_dataSockets.clear();
    ::close(data);
    EXPECT_TRUE(WaitUntilPortFinished());
    const PortReply again = OpenLevel(4, 0);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.port, reply.port);
    data = ConnectData(again.port);
    EXPECT_TRUE(ReadBlock(data, again.frameSize, block));
}

// Refusals: the text the client gets, its log line, and nothing left running after it.
struct RefusalCase {
    const char* name;
    int level;
    bool withExtension;
    std::vector<Param> params;
    const char* logLine;
    std::string reply;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Param> Without(const std::string& name) {
    std::vector<Param> params = LevelParams(kMult);
    params.erase(std::remove_if(params.begin(), params.end(),
                                [&](const Param& p) { return p.name == name; }),
                 params.end());
    return params;
}

std::vector<Param> With(const std::string& name, const ConfigData& value) {
    std::vector<Param> params = LevelParams(kMult);
    params.push_back({name, value});
    return params;
}

class RefusalTable : public LevelPortEndToEnd, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTable, AnswersTheTextAndLeavesNothingRunning) {
    const RefusalCase& c = GetParam();
    Start(SceneFrames(2, true), 0, false, c.params);
    const PortReply reply = OpenLevel(uint32_t(c.level), 0, c.withExtension);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.reply);
    EXPECT_TRUE(m_host.WaitForOutput(std::string("AddLogHighlight\t") + c.logLine));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\t" + c.reply));
    // Nothing was left behind: the query says closed and a raw port opens on the same number.
    EXPECT_TRUE(WaitUntilPortFinished());
    const PortReply sound = OpenLevel(0, 0);
    ASSERT_TRUE(sound.ok) << sound.error;
    EXPECT_EQ(sound.port, uint32_t(m_host.GetDataPortStart()));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, RefusalTable,
    ::testing::Values(
        RefusalCase{
            "RangeProfileWithoutCalibration", 2, false, Without("CalRe"),
            "Open Range Profile Port.",
            "Range Profile Port couldn't be opened. Not enough Parameters for Range Profile "
            "Computation. Missing parameter(s) is/are: CalRe."},
        RefusalCase{"RangeDopplerWithoutNp", 3, false, Without("Np"), "Open Range Doppler Port.",
                    "Range Doppler Port couldn't be opened. Not enough parameters for Range "
                    "Doppler computation."},
        RefusalCase{"RangeDopplerRingOfNoBlocks", 3, false, With("RD_BufSiz", ConfigData::Int(0)),
                    "Open Range Doppler Port.",
                    "Range Doppler Port couldn't be opened. Invalid parameter for Range Doppler "
                    "computation: RD_BufSiz must be at least 1 (is 0)."},
        RefusalCase{"DetectionListOfNoDetections", 4, false,
                    With("DL_NumDetections", ConfigData::Int(0)), "Open Detection List Port.",
                    "Detection List Port couldn't be opened. Invalid parameter for Detection List "
                    "computation: DL_NumDetections must be at least 1 (is 0)."},
        RefusalCase{"TargetTrackerWithExtension", 5, true, LevelParams(kMult),
                    "Open Target Tracker Port with Extension.",
                    "DataPort couldn't be opened. Extension is not fully configured."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(LevelPortEndToEnd, SecondOpenWhileStreaming_IsRefusedAndTheFirstStreamGoesOn) {
    const std::vector<Param> params = LevelParams(kMult);
    Start(SceneFrames(4, true), 0, false, params);
    const PortReply reply = OpenLevel(4, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    const int data = ConnectData(reply.port);
    Bytes block;
    ASSERT_TRUE(ReadBlock(data, reply.frameSize, block));
    const PortReply second = OpenLevel(2, 0);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, "DataPort couldn't be opened. DataPort is still active.");
    EXPECT_TRUE(ReadBlock(data, reply.frameSize, block));
}

}  // namespace
