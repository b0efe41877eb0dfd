// The recording writer against real HDF5 files, each checked by the h5py checker for the whole
// layout: dataset names, types, shapes, chunks, chunk filter masks, contents, timestamps and the
// root attributes with their types, values and order.
#include "recording/HdfManager.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

struct Property {
    const char* name;
    const char* kind;  // as the checker names the stored types
    ConfigData value;
    const char* json;  // the expected value as JSON
    bool skipped;      // a standard attribute of that name exists already
};

std::vector<Property> AllTypes() {
    return {
        {"B_Upper", "int32", ConfigData::Int(-7), "-7", false},
        {"CalRe", "doublearray", ConfigData::DoubleArray({0.5, -1.25, 3.0}), "[0.5, -1.25, 3.0]",
         false},
        {"Korvante_N", "int32", ConfigData::Int(999), "999", true},
        {"TT_Areas", "int32array", ConfigData::IntArray({1, 2, 3, 4}), "[1, 2, 3, 4]", false},
        {"a_lower", "text", ConfigData::Text("text value"), "\"text value\"", false},
        {"fStrt", "double", ConfigData::Double(76.5e9), "76500000000.0", false},
        {"stamp", "uint64", ConfigData::UInt64(18446744073709551615ull), "18446744073709551615",
         false},
    };
}

struct LayoutCase {
    const char* name;
    int32_t n, nrChn, mult;
    uint32_t frames;
    bool raw;
    bool standard;
    bool properties;
    bool wrongFirstFrame;  // a frame of another size first: ignored, but starts the measurement
    // Computed results: samples per frame (0: none), split per channel.
    int32_t samples;
    bool split;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

const LayoutCase kLayoutCases[] = {
    {"FourChannelsPastTwoGrowthSteps", 64, 4, 16, 2500, true, true, true, false, 0, false},
    {"OneChannelFrameIsItsChunk", 32, 1, 8, 10, true, true, false, false, 0, false},
    {"TwelveChannels", 16, 12, 2, 5, true, true, false, false, 0, false},
    {"WrongSizedFirstFrameOnlyStartsTheMeasurement", 16, 2, 4, 3, true, true, false, true, 0,
     false},
    {"WithoutStandardAttributes", 16, 2, 4, 3, true, false, true, false, 0, false},
    {"NoFrames", 16, 2, 4, 0, true, true, false, false, 0, false},
    {"RawAndComputedResult", 32, 2, 4, 1200, true, true, false, false, 100, false},
    // 1001 samples split over four channels: four datasets of 250 columns, the last sample lost.
    {"SplitComputedResultWithoutRaw", 32, 4, 4, 0, false, true, false, false, 1001, true},
};

class WriterLayout : public RecordingFolder, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WriterLayout, FileHoldsExactlyTheLayout) {
    const LayoutCase& c = GetParam();
    const std::string file = "layout.h5";
    ParameterMap properties;
    if (c.properties) {
        for (const Property& p : AllTypes()) {
            properties[p.name] = p.value;
        }
    }
    const uint32_t extensionFrames = c.samples > 0 ? (c.raw ? c.frames : 1500) : 0;
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(
            writer.Create(file, c.nrChn, c.n, c.mult, properties, false, {}, c.raw, c.standard));
        if (c.samples > 0) {
            ASSERT_TRUE(
                writer.CreateExtensionDataSets("lib/path", c.samples, c.split, "RangeProfile"));
        }
        std::vector<uint8_t> frame;
        if (c.wrongFirstFrame) {
            RecordingPattern::FillFrame(frame, 0, c.n, c.nrChn, c.mult);
            const uint64_t stamp = 5;
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size() - 2), &stamp);
        }
        std::vector<int16_t> computed;
        for (uint32_t f = 0; f < std::max(c.frames, extensionFrames); ++f) {
            if (f < c.frames) {
                RecordingPattern::FillFrame(frame, f, c.n, c.nrChn, c.mult);
                const uint64_t stamp = RecordingPattern::Timestamp(f);
                writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            }
            if (f < extensionFrames) {
                RecordingPattern::FillComputed(computed, f, static_cast<uint32_t>(c.samples));
                writer.WriteExtensionFrame(computed.data(), static_cast<uint32_t>(c.samples) - 1);
                writer.WriteExtensionFrame(computed.data(), static_cast<uint32_t>(c.samples));
            }
        }
    }
    std::ostringstream json;
    json << "{\"n\": " << c.n << ", \"nrChn\": " << c.nrChn << ", \"mult\": " << c.mult
         << ", \"frames\": " << c.frames << ", \"raw\": " << (c.raw ? "true" : "false")
         << ", \"standard\": " << (c.standard ? "true" : "false") << ", \"fileName\": \"" << file
         << "\", \"measurementStart\": "
         << (c.standard && (c.frames > 0 || extensionFrames > 0 || c.wrongFirstFrame) ? "true"
                                                                                      : "false")
         << ", \"properties\": [";
    if (c.properties) {
        bool first = true;
        for (const Property& p : AllTypes()) {
            json << (first ? "" : ", ") << "{\"name\": \"" << p.name << "\", \"kind\": \"" << p.kind
                 << "\", \"value\": " << p.json
                 << ", \"skipped\": " << (p.skipped && c.standard ? "true" : "false") << "}";
            first = false;
        }
    }
    json << "], \"extension\": ";
    if (c.samples > 0) {
        const int32_t count = c.split ? c.nrChn : 1;
        json << "{\"name\": \"RangeProfile\", \"path\": \"lib/path\", \"samples\": " << c.samples
             << ", \"split\": " << (c.split ? "true" : "false") << ", \"count\": " << count
             << ", \"cols\": " << c.samples / count << ", \"frames\": " << extensionFrames << "}";
    } else {
        json << "null";
    }
    json << "}";
    bool passed = false;
    const std::string output = Check(file, json.str(), &passed);
    EXPECT_TRUE(passed) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Expectations for a recording of frames 0 .. frames-1 with the plain layout.
std::string PlainExpectations(const std::string& file, int n, int nrChn, int mult,
                              uint64_t frames) {
    std::ostringstream json;
    json << "{\"n\": " << n << ", \"nrChn\": " << nrChn << ", \"mult\": " << mult
         << ", \"frames\": " << frames << ", \"raw\": true, \"standard\": true, \"fileName\": \""
         << file << "\", \"measurementStart\": " << (frames > 0 ? "true" : "false")
         << ", \"properties\": [], \"extension\": null}";
    return json.str();
}

// Frames in a recording, read back by h5py from "ChnTime".
uint64_t FramesInFile(const std::string& file) {
    int status = -1;
    const std::string output =
        TestPaths::RunCapture(TestPaths::Python() + " -c \"import h5py; print(h5py.File('" + file +
                                  "', 'r')['ChnTime'].shape[0])\" 2>&1",
                              &status);
    return status == 0 ? std::stoull(output) : UINT64_MAX;
}

TEST_F(RecordingFolder, OpenRecordingIsNeverReplaced) {
    std::vector<uint8_t> frame;
    RecordingPattern::FillFrame(frame, 0, 8, 2, 2);
    const uint64_t stamp = RecordingPattern::Timestamp(0);
    auto first = std::make_unique<HdfWriter>(m_observer->GetHdfManager());
    ASSERT_TRUE(first->Create("open.h5", 2, 8, 2, {}, false, {}, true, true));
    first->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
    {
        // Another spelling of the same file is the same recording.
        std::filesystem::create_directory("sub");
        HdfWriter second(m_observer->GetHdfManager());
        EXPECT_FALSE(second.Create("./sub/../open.h5", 2, 8, 2, {}, false, {}, true, true));
        EXPECT_EQ(second.GetError(), HdfManager::kRecordingOpen);
    }
    first.reset();
    bool passed = false;
    const std::string output = Check("open.h5", PlainExpectations("open.h5", 8, 2, 2, 1), &passed);
    EXPECT_TRUE(passed) << output;

    // Once closed, a new recording of that name replaces it.
    HdfWriter third(m_observer->GetHdfManager());
    EXPECT_TRUE(third.Create("open.h5", 2, 8, 2, {}, false, {}, true, true));
    EXPECT_EQ(third.GetError(), "");
}

// Writers handed to other threads, beside a thread that keeps describing another recording:
// every HDF5 call takes the one lock, and each file is complete afterwards.
TEST_F(RecordingFolder, WritersOnOtherThreadsInterleave) {
    constexpr int kWriters = 3, kFrames = 300;
    {
        HdfWriter described(m_observer->GetHdfManager());
        ASSERT_TRUE(described.Create("described.h5", 1, 8, 1, {}, false, {}, true, true));
    }
    std::vector<std::unique_ptr<HdfWriter>> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<HdfWriter>(m_observer->GetHdfManager()));
        ASSERT_TRUE(writers.back()->Create("thread" + std::to_string(i) + ".h5", 2, 16, 4, {},
                                           false, {}, true, true));
    }
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        while (writing) {
            HdfPropertyReader description(true, "described.h5", m_observer->GetHdfManager());
            EXPECT_EQ(description.GetN(), 8u);
        }
    });
    std::vector<std::thread> threads;
    for (auto& writer : writers) {
        threads.emplace_back([&writer] {
            std::vector<uint8_t> frame;
            for (uint64_t f = 0; f < kFrames; ++f) {
                RecordingPattern::FillFrame(frame, f, 16, 2, 4);
                const uint64_t stamp = RecordingPattern::Timestamp(f);
                writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    writing = false;
    reader.join();
    writers.clear();
    for (int i = 0; i < kWriters; ++i) {
        const std::string file = "thread" + std::to_string(i) + ".h5";
        bool passed = false;
        const std::string output = Check(file, PlainExpectations(file, 16, 2, 4, kFrames), &passed);
        EXPECT_TRUE(passed) << output;
    }
}

struct FormatCase {
    const char* name;
    int32_t n, nrChn, mult;
};

const FormatCase kRefusedFormats[] = {
    {"ZeroSamples", 0, 2, 4},
    {"NegativeChannels", 16, -1, 4},
    {"ZeroMult", 16, 2, 0},
    {"FrameAbove4GiB", 65536, 256, 256},
    {"FrameWrapsIn64Bits", 55810, 429509837, 384773},  // 2 * N * NrChn * Mult = 2^64 + 4
};

TEST_F(RecordingFolder, FormatsThatCannotBeRecordedAreRefusedBeforeAnyFile) {
    for (const FormatCase& c : kRefusedFormats) {
        HdfWriter writer(m_observer->GetHdfManager());
        EXPECT_FALSE(writer.Create("bad.h5", c.nrChn, c.n, c.mult, {}, false, {}, true, true))
            << c.name;
        EXPECT_EQ(writer.GetError(), HdfWriter::kInvalidFormat) << c.name;
        EXPECT_FALSE(HdfManager::FileExists("bad.h5")) << c.name;
    }
}

// A child process records; the parent kills it with SIGKILL once it reported how far it got.
class KilledRecording : public RecordingFolder {
protected:
    static constexpr int kN = 64, kNrChn = 4, kMult = 8;
    static constexpr int kReportTimeoutMs = 120000;

    // Runs body in a child, waits for its one-byte report, then kills it. The fork happens
    // while this process has no other thread (the observer's window thread is ended first): a
    // lock another thread held at the fork, the sanitizer allocator's among them, would stay
    // locked in the child for good.
    template <typename Body>
    void RunAndKill(Body body) {
        m_observer.reset();
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            m_observer = std::make_unique<Observer>(&m_notifier);
            body();
            const char done = 1;
            if (::write(report[1], &done, 1) != 1) ::_exit(2);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        pollfd wait{report[0], POLLIN, 0};
        const bool reported = ::poll(&wait, 1, kReportTimeoutMs) == 1;
        char done = 0;
        EXPECT_TRUE(reported && ::read(report[0], &done, 1) == 1)
            << "the recording child did not report within " << kReportTimeoutMs << " ms";
        ::close(report[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        m_observer = std::make_unique<Observer>(&m_notifier);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    void WriteFrames(HdfWriter& writer, uint64_t from, uint64_t to) {
        std::vector<uint8_t> frame;
        for (uint64_t f = from; f < to; ++f) {
            RecordingPattern::FillFrame(frame, f, kN, kNrChn, kMult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }
};

TEST_F(KilledRecording, KeepsEveryFrameUpToTheCheckpointEvery1000Frames) {
    RunAndKill([this] {
        auto* writer =
            new HdfWriter(m_observer->GetHdfManager());  // never destroyed: the process dies
        if (!writer->Create("killed.h5", kNrChn, kN, kMult, {}, false, {}, true, true)) {
            ::_exit(3);
        }
        WriteFrames(*writer, 0, 2500);
    });
    const uint64_t frames = FramesInFile("killed.h5");
    ASSERT_NE(frames, UINT64_MAX);
    // A checkpoint comes 1000 frames after the one before at the latest, sooner when a second
    // passed first (a loaded machine): the last one lies less than 1000 frames before the end.
    EXPECT_GT(frames, 2500u - 1000u);
    EXPECT_LE(frames, 2500u);
    bool passed = false;
    const std::string output =
        Check("killed.h5", PlainExpectations("killed.h5", kN, kNrChn, kMult, frames), &passed);
    EXPECT_TRUE(passed) << output;
}

TEST_F(KilledRecording, KeepsTheFramesOfTheCheckpointAfterASecond) {
    RunAndKill([this] {
        auto* writer = new HdfWriter(m_observer->GetHdfManager());
        if (!writer->Create("slow.h5", kNrChn, kN, kMult, {}, false, {}, true, true)) {
            ::_exit(3);
        }
        const auto created = std::chrono::steady_clock::now();
        WriteFrames(*writer, 0, 10);
        std::this_thread::sleep_until(created + std::chrono::milliseconds(1100));
        WriteFrames(*writer, 10, 11);  // more than a second after the last checkpoint
    });
    bool passed = false;
    const std::string output =
        Check("slow.h5", PlainExpectations("slow.h5", kN, kNrChn, kMult, 11), &passed);
    EXPECT_TRUE(passed) << output;
}

// The end-of-file address a version 0 superblock (the writer's) holds; 0 when it cannot be read.
uint64_t EndOfFileAddress(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    uint8_t head[48] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[8] != 0) {
        return 0;
    }
    uint64_t address = 0;
    for (int i = 7; i >= 0; --i) {
        address = address << 8 | head[40 + i];
    }
    return address;
}

// Frames written after the last checkpoint lie beyond the end-of-file address the killed
// writer's file holds: the server replays every frame the checkpoint names, byte for byte, and
// the stream ends there.
TEST_F(KilledRecording, ReplaysThroughTheServerEveryFrameTheCheckpointNames) {
    RunAndKill([this] {
        auto* writer = new HdfWriter(m_observer->GetHdfManager());
        if (!writer->Create("cut.h5", kNrChn, kN, kMult, {}, false, {}, true, true)) {
            ::_exit(3);
        }
        const auto created = std::chrono::steady_clock::now();
        WriteFrames(*writer, 0, 10);
        std::this_thread::sleep_until(created + std::chrono::milliseconds(1100));
        WriteFrames(*writer, 10, 11);  // a checkpoint
        WriteFrames(*writer, 11, 16);  // within the second after it: none
    });
    const uint64_t frames = FramesInFile("cut.h5");
    ASSERT_GE(frames, 10u);
    ASSERT_LT(frames, 16u) << "a checkpoint came after the last frames: none lies beyond it";
    ASSERT_LT(EndOfFileAddress("cut.h5"), std::filesystem::file_size("cut.h5"));

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    ReplayFuzz::Expected expected;
    expected.n = kN;
    expected.nrChn = kNrChn;
    expected.mult = kMult;
    expected.frames = static_cast<uint32_t>(frames);
    expected.whole = true;
    EXPECT_EQ(server.Replay(ReplayFuzz::kRaw, "cut", expected), "");
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

TEST_F(KilledRecording, EmptyRecordingOpensBeforeTheFirstFrame) {
    RunAndKill([this] {
        auto* writer = new HdfWriter(m_observer->GetHdfManager());
        if (!writer->Create("empty.h5", kNrChn, kN, kMult, {}, false, {}, true, true)) {
            ::_exit(3);
        }
    });
    bool passed = false;
    const std::string output =
        Check("empty.h5", PlainExpectations("empty.h5", kN, kNrChn, kMult, 0), &passed);
    EXPECT_TRUE(passed) << output;
}

// A frame whose second channel cannot be written (the file may grow no further) leaves no
// timestamp behind; the next frame takes its row.
TEST_F(KilledRecording, FailedFrameLeavesNoTimestamp) {
    constexpr int kBigN = 4096;  // 64 KiB chunks, far more than HDF5 keeps unwritten at the end
    RunAndKill([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        {
            HdfWriter writer(m_observer->GetHdfManager());
            if (!writer.Create("failed.h5", 2, kBigN, kMult, {}, false, {}, true, true)) {
                ::_exit(3);
            }
            std::vector<uint8_t> frame;
            auto write = [&](uint64_t pattern, uint64_t stamp) {
                RecordingPattern::FillFrame(frame, pattern, kBigN, 2, kMult);
                writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            };
            write(0, RecordingPattern::Timestamp(0));
            write(1, RecordingPattern::Timestamp(1));
            struct stat info {};
            ::stat("failed.h5", &info);
            const rlim_t chunk = static_cast<rlim_t>(kBigN) * 2 * kMult;
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit tight{static_cast<rlim_t>(info.st_size) + chunk + chunk / 2,
                               limit.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &tight);
            write(777, 12345);  // first chunk fits, second does not
            ::setrlimit(RLIMIT_FSIZE, &limit);
            write(2, RecordingPattern::Timestamp(2));
            write(3, RecordingPattern::Timestamp(3));
        }
    });
    bool passed = false;
    const std::string output =
        Check("failed.h5", PlainExpectations("failed.h5", kBigN, 2, kMult, 4), &passed);
    EXPECT_TRUE(passed) << output;
}

}  // namespace
