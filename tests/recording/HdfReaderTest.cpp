// The recording reader against real HDF5 files: recordings of this writer, recordings of the
// older format versions and damaged or foreign files (written by make_recordings.py with h5py).
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfReader.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using RecordingFixtures::kFrames;
using RecordingFixtures::kMult;
using RecordingFixtures::kN;
using RecordingFixtures::kNrChn;

// Frame f of mult chirps made of the pattern's chirps firstChirp.. of a recording of Mult
// recordedMult; chirps past rows stay zero.
std::vector<uint8_t> PatternChirps(uint64_t firstChirp, uint32_t mult, uint32_t recordedMult,
                                   uint64_t rows) {
    std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * mult, 0);
    auto* samples = reinterpret_cast<int16_t*>(frame.data());
    for (uint32_t m = 0; m < mult; ++m) {
        const uint64_t chirp = firstChirp + m;
        if (chirp >= rows) {
            break;
        }
        for (uint32_t c = 0; c < kNrChn; ++c) {
            for (uint32_t s = 0; s < kN; ++s) {
                samples[(m * kNrChn + c) * kN + s] =
                    RecordingPattern::Sample(chirp / recordedMult, chirp % recordedMult, c, s);
            }
        }
    }
    return frame;
}

class ReaderFolder : public RecordingFolder {
protected:
    void WriteCurrent(const std::string& name, uint32_t frames) {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(name + ".h5", kNrChn, kN, kMult,
                                  {{"Operator", ConfigData::Text("x")}}, false, {}, true, true));
        std::vector<uint8_t> frame;
        for (uint32_t f = 0; f < frames; ++f) {
            RecordingPattern::FillFrame(frame, f, kN, kNrChn, kMult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }
    void MakeFixture(const std::string& name) {
        const std::string failure = RecordingFixtures::Make(m_folder, {name});
        ASSERT_EQ(failure, "");
    }
    std::shared_ptr<HdfReader> Open(const std::string& name) {
        return std::make_shared<HdfReader>(m_observer->GetHdfManager(), name, 0, 0);
    }
};

// Reads every frame of mult chirps and compares it with the pattern; returns the frames read.
uint32_t ExpectPattern(HdfReader& reader, uint32_t mult, uint32_t recordedMult, uint64_t rows) {
    std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * mult);
    uint32_t frames = 0;
    for (;;) {
        std::memset(frame.data(), 0x5A, frame.size());
        uint64_t firstRow = 0;
        const int result = reader.ReadFrame(mult, frame.data(), static_cast<uint32_t>(frame.size()),
                                            nullptr, &firstRow);
        if (result == -2) {
            break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(firstRow, static_cast<uint64_t>(frames) * mult);
        EXPECT_EQ(frame,
                  PatternChirps(static_cast<uint64_t>(frames) * mult, mult, recordedMult, rows))
            << "frame " << frames;
        if (++frames > rows + 1) {
            break;
        }
    }
    return frames;
}

TEST_F(ReaderFolder, ReadsFramesAndTimestampsOfThisWriter) {
    WriteCurrent("current", kFrames);
    auto reader = Open("current");
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    EXPECT_EQ(reader->GetFileName(), "current.h5");
    EXPECT_EQ(reader->GetFrameCount(), 0u);
    ASSERT_TRUE(reader->OpenChannels(true)) << reader->GetError();
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, bytes = 0;
    reader->GetFormat(n, nrChn, mult, entries, bytes);
    EXPECT_EQ(n, kN);
    EXPECT_EQ(nrChn, kNrChn);
    EXPECT_EQ(mult, kMult);
    EXPECT_EQ(entries, kFrames * kMult);
    EXPECT_EQ(bytes, kN * kNrChn * 2 * kMult);
    EXPECT_EQ(reader->GetFrameCount(), kFrames * kMult);
    EXPECT_NE(reader->GetMeasurementStart(), 0u);

    // A wrong size reads nothing and leaves the position.
    std::vector<uint8_t> wrong(bytes + 2);
    EXPECT_EQ(reader->ReadFrame(kMult, wrong.data(), bytes + 2), -1);
    EXPECT_EQ(ExpectPattern(*reader, kMult, kMult, kFrames * kMult), kFrames);
    std::vector<uint8_t> frame(bytes);
    EXPECT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), -2);  // reading on keeps ending
    for (uint32_t f = 0; f < kFrames; ++f) {
        EXPECT_EQ(reader->ReadTimestamp(), RecordingPattern::Timestamp(f));
        EXPECT_EQ(reader->ReadTimestampOfRow(f * kMult + kMult - 1),
                  RecordingPattern::Timestamp(f));
    }
    EXPECT_EQ(reader->ReadTimestamp(), 0u);
    EXPECT_EQ(reader->GetCameraCount(), 0);
}

TEST_F(ReaderFolder, StepsResetsAndPeeksWithoutMovingOn) {
    WriteCurrent("steps", kFrames);
    auto reader = Open("steps");
    ASSERT_TRUE(reader->OpenChannels(true));
    const uint32_t bytes = kN * kNrChn * 2 * kMult;
    std::vector<uint8_t> frame(bytes);
    ASSERT_TRUE(reader->Next(3 * kMult));
    ASSERT_TRUE(reader->GetLatestFrame(kMult, frame.data(), bytes));
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);  // the same frame, consumed
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    EXPECT_FALSE(reader->Next(kFrames * kMult));  // would reach the end: stays
    EXPECT_FALSE(reader->Back(5 * kMult, true));  // below 0
    ASSERT_TRUE(reader->Back(kMult, true));
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    ASSERT_TRUE(reader->Reset());
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);
    EXPECT_EQ(frame, PatternChirps(0, kMult, kMult, kFrames * kMult));
}

struct VersionCase {
    const char* fixture;
    int majorMult;  // Mult reported
    uint64_t rows;  // chirps delivered
    bool timestamps;
    const char* stored;  // stored result to open, or nullptr
    uint32_t storedSamples;
    uint32_t storedType;
    int cameras;  // camera streams listed
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.fixture;
}

const VersionCase kVersions[] = {
    {"version1", 1, kFrames* kMult, false, nullptr, 0, 0, 0},
    {"version2", kMult, kFrames* kMult, true, "RangeProfile", 40, VisualizationData::kRangeProfile,
     1},
    {"version2_split", kMult, kFrames* kMult, true, "DetectionList", 30,
     VisualizationData::kDetectionList, 0},
    // Rows beyond the last timestamped frame are zeros of a writer that never closed.
    {"unclosed", kMult, kFrames* kMult, true, nullptr, 0, 0, 0},
};

class OlderVersions : public ReaderFolder, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(OlderVersions, AreReadAsWritten) {
    const VersionCase& c = GetParam();
    MakeFixture(c.fixture);
    auto reader = Open(c.fixture);
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    ASSERT_TRUE(reader->OpenChannels(true)) << reader->GetError();
    EXPECT_EQ(reader->GetMult(), static_cast<uint32_t>(c.majorMult));
    EXPECT_EQ(reader->GetFrameCount(), c.rows);
    EXPECT_EQ(ExpectPattern(*reader, reader->GetMult(), kMult, c.rows), c.rows / reader->GetMult());
    EXPECT_EQ(reader->ReadTimestamp(), c.timestamps ? RecordingPattern::Timestamp(0) : 0u);
    EXPECT_EQ(reader->GetCameraCount(), c.cameras);

    uint32_t samples = 0;
    if (c.stored == nullptr) {
        EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples));
        return;
    }
    ASSERT_TRUE(reader->OpenExtension(c.stored, 2, samples)) << reader->GetError();
    EXPECT_EQ(samples, c.storedSamples);
    EXPECT_EQ(reader->GetType(), c.storedType);
    EXPECT_EQ(reader->GetResultCount(), kFrames);
    std::vector<int16_t> row(samples);
    std::vector<int16_t> expected;
    for (uint32_t f = 2; f < kFrames; ++f) {
        uint32_t number = 0;
        ASSERT_EQ(
            reader->ReadFrame(1, reinterpret_cast<uint8_t*>(row.data()), samples * 2, &number), 0);
        EXPECT_EQ(number, f + 1);
        RecordingPattern::FillComputed(expected, f, samples);
        EXPECT_EQ(row, expected) << "stored frame " << f;
    }
    EXPECT_EQ(reader->ReadFrame(1, reinterpret_cast<uint8_t*>(row.data()), samples * 2), -2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OlderVersions, ::testing::ValuesIn(kVersions));

TEST_F(ReaderFolder, LastFrameOfARowTotalThatIsNoMultipleKeepsZeros) {
    MakeFixture("version1");
    auto reader = Open("version1");
    ASSERT_TRUE(reader->OpenChannels(true));
    // 36 chirps in frames of 5: seven whole frames, then one chirp and four of zeros.
    EXPECT_EQ(ExpectPattern(*reader, 5, kMult, kFrames * kMult), 8u);
}

TEST_F(ReaderFolder, RecordingBeingWrittenOrEditedIsRefusedUntilClosed) {
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("busy.h5", kNrChn, kN, kMult, {}, false, {}, true, true));
        std::vector<uint8_t> frame;
        RecordingPattern::FillFrame(frame, 0, kN, kNrChn, kMult);
        const uint64_t stamp = 1;
        writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        auto reader = Open("busy");
        EXPECT_FALSE(reader->IsValid());
        EXPECT_EQ(reader->GetError(), "File busy.h5 is still being written.");
        EXPECT_FALSE(reader->OpenChannels(true));
    }
    // An edit of its attributes holds it as long, and is named for what it is.
    {
        HdfPropertyWriter editor("busy.h5", m_observer->GetHdfManager());
        ASSERT_EQ(editor.GetError(), "");
        auto reader = Open("busy");
        EXPECT_FALSE(reader->IsValid());
        EXPECT_EQ(reader->GetError(), "File busy.h5 is being edited.");
    }
    auto reader = Open("busy");
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    ASSERT_TRUE(reader->OpenChannels(true));
    EXPECT_EQ(reader->GetFrameCount(), kMult);
    // While it is read, the recording cannot be replaced.
    HdfWriter writer(m_observer->GetHdfManager());
    EXPECT_FALSE(writer.Create("busy.h5", kNrChn, kN, kMult, {}, false, {}, true, true));
}

TEST_F(ReaderFolder, NamesOutsideTheRecordingFolderAndMissingFilesAreRefused) {
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"missing", "File missing.h5 couldn't be opened."},
        {"../outside", "Invalid recording name given."},
        {"/etc/passwd", "Invalid recording name given."},
        {"sub/dir", "Invalid recording name given."},
        {"..", "Invalid recording name given."},
        {"", "Invalid recording name given."},
        {"a\\b", "Invalid recording name given."},
        {"bad\nname", "Invalid recording name given."},
    };
    for (const Case& c : cases) {
        auto reader = Open(c.name);
        EXPECT_FALSE(reader->IsValid()) << c.name;
        EXPECT_EQ(reader->GetError(), c.error) << c.name;
        uint32_t samples = 0;
        EXPECT_FALSE(reader->OpenChannels(true)) << c.name;
        EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples)) << c.name;
    }
}

// A damaged or foreign file: the step that refuses it and the error it leaves.
struct DamagedCase {
    const char* fixture;
    // kTimes: the channels describe, but open to be read they are refused for their time table.
    enum Step { kOpen, kChannels, kTimes, kStored } step;
    const char* error;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.fixture;
}

const DamagedCase kDamaged[] = {
    {"not_hdf5", DamagedCase::kOpen,
     "File not_hdf5.h5 couldn't be opened: it is not an HDF5 file."},
    {"empty", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"v1_bare", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"chn_rank3", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_wrong_width", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_float", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_text", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_rows_differ", DamagedCase::kChannels,
     "File chn_rows_differ.h5 couldn't be opened: Chn1 is not stored one frame a chunk."},
    {"chn_missing", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_group", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"chn_dangling_link", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"v1_table_rank2", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"v1_packet_short", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"v1_packet_long", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"n_text", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"n_negative", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"n_array", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"nrchn_zero", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"mult_zero", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    {"frame_over_4gib", DamagedCase::kChannels, HdfReader::kInvalidFormat},
    // A version of another type than our writers' text refuses the file, saying what it is (read
    // as the oldest layout, its channels would not be found); so does h5py's string.
    {"version_long_int_array", DamagedCase::kOpen,
     "File version_long_int_array.h5 couldn't be opened: Korvante_Version is of another type; a "
     "recording holds it as fixed-length text."},
    {"h5py_version", DamagedCase::kOpen,
     "File h5py_version.h5 couldn't be opened: Korvante_Version is text of variable length; a "
     "recording holds it as fixed-length text."},
    // Channels as h5py writes them: not in chunks, or in chunks of its own choosing.
    {"h5py_contiguous", DamagedCase::kChannels,
     "File h5py_contiguous.h5 couldn't be opened: Chn1 is not stored one frame a chunk."},
    {"h5py_chunked", DamagedCase::kChannels,
     "File h5py_chunked.h5 couldn't be opened: Chn1 is not stored one frame a chunk."},
    // A time table that cannot be read refuses the frames: none of them reads as time 0.
    {"chntime_rank2", DamagedCase::kTimes,
     "File chntime_rank2.h5 couldn't be opened: its dataset ChnTime is not a table of "
     "timestamps."},
    {"chntime_text", DamagedCase::kTimes,
     "File chntime_text.h5 couldn't be opened: its dataset ChnTime is not a table of "
     "timestamps."},
    {"chntime_contiguous", DamagedCase::kTimes,
     "File chntime_contiguous.h5 couldn't be opened: ChnTime is not stored in chunks."},
    {"split_zero", DamagedCase::kStored, HdfReader::kOpeningExtension},
    {"split_beyond_size", DamagedCase::kStored, HdfReader::kOpeningExtension},
    {"size_beyond_columns", DamagedCase::kStored, HdfReader::kOpeningExtension},
    {"size_negative", DamagedCase::kStored, HdfReader::kOpeningExtension},
    {"stored_rank1", DamagedCase::kStored, HdfReader::kOpeningExtension},
    {"split_rows_differ", DamagedCase::kStored,
     "File split_rows_differ.h5 couldn't be opened: Extension_RangeProfile1 is not stored one "
     "frame a chunk."},
    // Data outside the recording is never read: the file is refused, saying so.
    {"chn_external", DamagedCase::kOpen,
     "File chn_external.h5 couldn't be opened: its data lives outside the file."},
    {"chn_virtual", DamagedCase::kOpen,
     "File chn_virtual.h5 couldn't be opened: its data lives outside the file."},
    {"chn_external_link", DamagedCase::kOpen,
     "File chn_external_link.h5 couldn't be opened: its data lives outside the file."},
    {"chn_soft_to_external", DamagedCase::kOpen,
     "File chn_soft_to_external.h5 couldn't be opened: its data lives outside the file."},
    // A root attribute that does not decode: listing the attributes would free memory the
    // library never filled.
    {"root_attribute_damaged", DamagedCase::kOpen,
     "File root_attribute_damaged.h5 couldn't be opened: it holds an attribute "
     "\"DamagedAttribute\" whose datatype is not whole within its size."},
    {"chn_lzf", DamagedCase::kChannels,
     "File chn_lzf.h5 couldn't be opened: its data needs the HDF5 filter 32000, which this build "
     "does not have."},
    {"stored_lzf", DamagedCase::kStored,
     "File stored_lzf.h5 couldn't be opened: its data needs the HDF5 filter 32000, which this "
     "build does not have."},
    // Sizes the datasets declare but never store, and a Mult beyond the rows.
    {"n_huge_unwritten", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"mult_beyond_rows", DamagedCase::kChannels, HdfReader::kOpeningChannels},
    {"stored_unwritten", DamagedCase::kStored, HdfReader::kOpeningExtension},
};

class DamagedFiles : public ReaderFolder, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFiles, AreRefusedWithAnError) {
    const DamagedCase& c = GetParam();
    MakeFixture(c.fixture);
    auto reader = Open(c.fixture);
    if (c.step == DamagedCase::kOpen) {
        EXPECT_FALSE(reader->IsValid());
        EXPECT_EQ(reader->GetError(), c.error);
        return;
    }
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    if (c.step == DamagedCase::kTimes) {
        EXPECT_TRUE(reader->OpenChannels(false)) << reader->GetError();
        EXPECT_FALSE(reader->OpenChannels(true));
        EXPECT_EQ(reader->GetError(), c.error);
        std::vector<uint8_t> frame(4096);
        EXPECT_EQ(reader->ReadFrame(1, frame.data(), 0), -1);
        return;
    }
    if (c.step == DamagedCase::kChannels) {
        // Also without reading frames: the sizes would still size computations and viewers.
        EXPECT_FALSE(reader->OpenChannels(false));
        EXPECT_EQ(reader->GetError(), c.error);
        EXPECT_FALSE(reader->OpenChannels(true));
        EXPECT_EQ(reader->GetError(), c.error);
        std::vector<uint8_t> frame(4096);
        EXPECT_EQ(reader->ReadFrame(1, frame.data(), 0), -1);
        return;
    }
    ASSERT_TRUE(reader->OpenChannels(false)) << reader->GetError();
    uint32_t samples = 0;
    EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples));
    EXPECT_EQ(reader->GetError(), c.error);
    std::vector<uint8_t> frame(8192);
    EXPECT_EQ(reader->ReadFrame(1, frame.data(), samples * 2), -1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFiles, ::testing::ValuesIn(kDamaged));

TEST_F(ReaderFolder, ParametersComeFromTheRecordingAndDefaultsNeverReplaceThem) {
    WriteCurrent("params", 1);
    auto reader = Open("params");
    // A reader of a recording by name (a replay's) holds no value it was not asked for.
    EXPECT_TRUE(reader->GetProperties()->attributes.empty());
    ConfigData value;
    EXPECT_FALSE(reader->GetParameter("Operator", value, true));  // not described yet
    ASSERT_TRUE(reader->GetConfig("Operator", value));
    EXPECT_EQ(value.data, "x");
    ParameterMap defaults = {{"Operator", ConfigData::Text("y")}, {"Np", ConfigData::Int(32)}};
    reader->AddDefaults(defaults);
    ASSERT_TRUE(reader->GetConfig("Operator", value));
    EXPECT_EQ(value.data, "x");
    ASSERT_TRUE(reader->GetConfig("Np", value));
    EXPECT_EQ(value.intValue, 32);
    ASSERT_TRUE(reader->OpenChannels(false));
    EXPECT_TRUE(reader->GetParameter("Operator", value, true));
    EXPECT_FALSE(reader->GetConfig("Absent", value));
}

TEST_F(ReaderFolder, ReadersOfOneFileOnSeveralThreadsDoNotDisturbEachOther) {
    WriteCurrent("shared", kFrames);
    auto first = Open("shared");
    ASSERT_TRUE(first->OpenChannels(true));
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([this] {
            auto reader = Open("shared");
            ASSERT_TRUE(reader->OpenChannels(true));
            EXPECT_EQ(ExpectPattern(*reader, kMult, kMult, kFrames * kMult), kFrames);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Readers that closed the file meanwhile leave this one reading.
    EXPECT_EQ(ExpectPattern(*first, kMult, kMult, kFrames * kMult), kFrames);
}

}  // namespace
