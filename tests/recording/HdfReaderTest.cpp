// The recording reader against real HDF5 files: recordings of this writer, recordings of the
// older format versions and damaged or foreign files (written by make_recordings.py with h5py).
#include "public/ServerReasonText.h"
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
    // One frame holds mult chirps, each of kNrChn channels of kN int16 samples, two bytes per
    // sample. Every byte starts at zero, so chirps past rows stay zero. The reader is expected to
    // deliver the same zeros.
    std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * mult, 0);
    // Samples go in chirp by chirp, then channel by channel, then sample by sample, as int16 over
    // the byte buffer. The index below follows this layout.
    auto* samples = reinterpret_cast<int16_t*>(frame.data());
    for (uint32_t m = 0; m < mult; ++m) {
        // Chirps are counted over the whole recording, not within this frame. For example, with
        // mult 5 the frame starting at chirp 35 holds chirps 35 to 39.
        const uint64_t chirp = firstChirp + m;
        // Once one chirp reaches rows, every later chirp of the frame does too. The loop can stop
        // and leave the rest zero: in 36 rows read in frames of 5, the last frame fills m = 0
        // (chirp 35) and stops at chirp 36.
        if (chirp >= rows) {
            break;
        }
        for (uint32_t c = 0; c < kNrChn; ++c) {
            for (uint32_t s = 0; s < kN; ++s) {
                // The pattern is addressed as it was written, by recorded frame chirp /
                // recordedMult and chirp within it chirp % recordedMult. This lets a read with
                // another mult still compare the right samples. For example, with recordedMult 4,
                // chirp 9 is frame 2, chirp 1.
                samples[(m * kNrChn + c) * kN + s] =
                    RecordingPattern::Sample(chirp / recordedMult, chirp % recordedMult, c, s);
            }
        }
    }
    return frame;
}

// This fixture writes recordings of this writer or makes fixture files in the test folder. It
// opens readers by name, leaving their errors to each test.
class ReaderFolder : public RecordingFolder {
protected:
    // The writer lives only inside this call. The busy-file test below shows a reader is refused
    // while a writer of the file is still alive, so the recording must be finished before a reader
    // is opened here.
    void WriteCurrent(const std::string& name, uint32_t frames) {
        HdfWriter writer(m_observer->GetHdfManager());
        // The Operator attribute "x" is what the parameter test later expects back from the
        // recording.
        ASSERT_TRUE(writer.Create(name + ".h5", kNrChn, kN, kMult,
                                  {{"Operator", ConfigData::Text("x")}}, false, {}, true, true));
        std::vector<uint8_t> frame;
        for (uint32_t f = 0; f < frames; ++f) {
            // FillFrame rebuilds the one reused vector for frame f. Its timestamp comes from the
            // same pattern, so ReadTimestamp can be checked frame by frame.
            RecordingPattern::FillFrame(frame, f, kN, kNrChn, kMult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }
    void MakeFixture(const std::string& name) {
        // Make returns an empty text on success and the failure's text otherwise, so the assertion
        // shows why a fixture could not be made.
        const std::string failure = RecordingFixtures::Make(m_folder, {name});
        ASSERT_EQ(failure, "");
    }
    // Unlike the camera tests' Open, this one does not assert IsValid. Tests of refused files can
    // then check the error themselves.
    std::shared_ptr<HdfReader> Open(const std::string& name) {
        return std::make_shared<HdfReader>(m_observer->GetHdfManager(), name, 0, 0);
    }
};

// Reads every frame of mult chirps and compares it with the pattern; returns the frames read.
uint32_t ExpectPattern(HdfReader& reader, uint32_t mult, uint32_t recordedMult, uint64_t rows) {
    // The buffer is sized for exactly one frame of mult chirps. Any other size is the wrong-size
    // case that reads nothing.
    std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * mult);
    uint32_t frames = 0;
    for (;;) {
        // Filling with 0x5A before each read makes any byte the reader leaves unwritten show as a
        // mismatch, instead of passing as a zero left over from earlier.
        std::memset(frame.data(), 0x5A, frame.size());
        uint64_t firstRow = 0;
        const int result = reader.ReadFrame(mult, frame.data(), static_cast<uint32_t>(frame.size()),
                                            nullptr, &firstRow);
        // -2 marks the end of the recording and is the loop's one normal exit.
        if (result == -2) {
            break;
        }
        EXPECT_EQ(result, 0);
        // firstRow is the first chirp of the frame just read. With mult 4, the third frame (frames
        // = 2) starts at row 8.
        EXPECT_EQ(firstRow, static_cast<uint64_t>(frames) * mult);
        EXPECT_EQ(frame,
                  PatternChirps(static_cast<uint64_t>(frames) * mult, mult, recordedMult, rows))
            << "frame " << frames;
        // This guard stops a reader that never reports the end. More than rows + 1 frames cannot
        // come from rows chirps with mult of at least 1, so the returned count then fails the
        // caller's check.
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
    // Before the channels are opened, the frame count reads as 0.
    EXPECT_EQ(reader->GetFrameCount(), 0u);
    ASSERT_TRUE(reader->OpenChannels(true)) << reader->GetError();
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, bytes = 0;
    // entries counts chirps (frames times Mult). bytes is the size of one frame of Mult chirps of
    // int16 samples.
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
    // ExpectPattern next expects the first row to be 0. If this refused read had moved the
    // position, the check would fail.
    EXPECT_EQ(reader->ReadFrame(kMult, wrong.data(), bytes + 2), -1);
    EXPECT_EQ(ExpectPattern(*reader, kMult, kMult, kFrames * kMult), kFrames);
    std::vector<uint8_t> frame(bytes);
    EXPECT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), -2);  // reading on keeps ending
    for (uint32_t f = 0; f < kFrames; ++f) {
        // ReadTimestamp steps through the frames' stamps one per call, starting at frame 0 even
        // after every frame was read. ReadTimestampOfRow takes any chirp of frame f by its row,
        // here the frame's last.
        EXPECT_EQ(reader->ReadTimestamp(), RecordingPattern::Timestamp(f));
        EXPECT_EQ(reader->ReadTimestampOfRow(f * kMult + kMult - 1),
                  RecordingPattern::Timestamp(f));
    }
    // Past the last frame's stamp, ReadTimestamp gives 0.
    EXPECT_EQ(reader->ReadTimestamp(), 0u);
    EXPECT_EQ(reader->GetCameraCount(), 0);
}

TEST_F(ReaderFolder, StepsResetsAndPeeksWithoutMovingOn) {
    WriteCurrent("steps", kFrames);
    auto reader = Open("steps");
    ASSERT_TRUE(reader->OpenChannels(true));
    const uint32_t bytes = kN * kNrChn * 2 * kMult;
    std::vector<uint8_t> frame(bytes);
    // Next counts in chirps: 3 * kMult moves three frames on, so the latest frame is frame 3.
    // GetLatestFrame reads it without consuming it.
    ASSERT_TRUE(reader->Next(3 * kMult));
    ASSERT_TRUE(reader->GetLatestFrame(kMult, frame.data(), bytes));
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);  // the same frame, consumed
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    // A step that would pass the end is refused and leaves the position where it was. The Back
    // below still lands on frame 3.
    EXPECT_FALSE(reader->Next(kFrames * kMult));  // would reach the end: stays
    // After frame 3 was consumed the position is 4 * kMult. Going back 5 * kMult would give
    // -kMult, so it is refused, while kMult returns to frame 3.
    EXPECT_FALSE(reader->Back(5 * kMult, true));  // below 0
    ASSERT_TRUE(reader->Back(kMult, true));
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);
    EXPECT_EQ(frame, PatternChirps(3 * kMult, kMult, kMult, kFrames * kMult));
    // Reset returns to chirp 0, so the next read gives frame 0 again.
    ASSERT_TRUE(reader->Reset());
    ASSERT_EQ(reader->ReadFrame(kMult, frame.data(), bytes), 0);
    EXPECT_EQ(frame, PatternChirps(0, kMult, kMult, kFrames * kMult));
}

struct VersionCase {
    const char* fixture;
    // majorMult is the Mult that GetMult reports, which differs from kMult for version1.
    int majorMult;  // Mult reported
    uint64_t rows;  // chirps delivered
    bool timestamps;
    // stored names the extension that OpenExtension must open. nullptr means opening
    // "RangeProfile" must fail.
    const char* stored;  // stored result to open, or nullptr
    uint32_t storedSamples;
    uint32_t storedType;
    int cameras;  // camera streams listed
};

// PrintTo makes gtest name each case by its fixture in its output.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.fixture;
}

// All four fixtures deliver kFrames * kMult chirps of the pattern written in frames of kMult. Only
// version1 reports Mult 1 and carries no timestamps.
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
    // Frames are read in the reported Mult, so the count is rows / Mult. For version1 with Mult 1,
    // each chirp is one frame. recordedMult stays kMult because the pattern was written that way.
    EXPECT_EQ(ExpectPattern(*reader, reader->GetMult(), kMult, c.rows), c.rows / reader->GetMult());
    EXPECT_EQ(reader->ReadTimestamp(), c.timestamps ? RecordingPattern::Timestamp(0) : 0u);
    EXPECT_EQ(reader->GetCameraCount(), c.cameras);

    uint32_t samples = 0;
    if (c.stored == nullptr) {
        EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples));
        return;
    }
    // Opening at 2 starts at stored frame 2, as the loop from f = 2 shows.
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
        // Stored frames are numbered from 1, so the f-th one read reports f + 1.
        EXPECT_EQ(number, f + 1);
        RecordingPattern::FillComputed(expected, f, samples);
        EXPECT_EQ(row, expected) << "stored frame " << f;
    }
    // After the last stored frame, reading on gives the end, -2.
    EXPECT_EQ(reader->ReadFrame(1, reinterpret_cast<uint8_t*>(row.data()), samples * 2), -2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OlderVersions, ::testing::ValuesIn(kVersions));

TEST_F(ReaderFolder, LastFrameOfARowTotalThatIsNoMultipleKeepsZeros) {
    MakeFixture("version1");
    auto reader = Open("version1");
    // version1 reports Mult 1, yet frames of 5 chirps are asked for here. The reader assembles
    // them across rows, and recordedMult kMult keeps the pattern addressed as written.
    ASSERT_TRUE(reader->OpenChannels(true));
    // 36 chirps in frames of 5: seven whole frames, then one chirp and four of zeros.
    EXPECT_EQ(ExpectPattern(*reader, 5, kMult, kFrames * kMult), 8u);
}

TEST_F(ReaderFolder, RecordingBeingWrittenOrEditedIsRefusedUntilClosed) {
    {
        // The writer stays alive for this whole block, holding the file open with one frame
        // written.
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("busy.h5", kNrChn, kN, kMult, {}, false, {}, true, true));
        std::vector<uint8_t> frame;
        RecordingPattern::FillFrame(frame, 0, kN, kNrChn, kMult);
        const uint64_t stamp = 1;
        writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        auto reader = Open("busy");
        // A reader is refused while the file is still being written, and every later open call
        // fails too.
        EXPECT_FALSE(reader->IsValid());
        EXPECT_EQ(reader->GetError(), "File busy.h5 is still being written.");
        EXPECT_FALSE(reader->OpenChannels(true));
    }
    // An edit of its attributes holds it as long, and is named for what it is.
    {
        // The editor holds the file through this block. The empty text asserted next shows it
        // opened with no error.
        HdfPropertyWriter editor("busy.h5", m_observer->GetHdfManager());
        ASSERT_EQ(ServerReasonText::Fill(editor.GetError()), "");
        auto reader = Open("busy");
        EXPECT_FALSE(reader->IsValid());
        EXPECT_EQ(reader->GetError(), "File busy.h5 is being edited.");
    }
    // With writer and editor gone, the file opens. It holds the one frame written, kMult chirps.
    auto reader = Open("busy");
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    ASSERT_TRUE(reader->OpenChannels(true));
    EXPECT_EQ(reader->GetFrameCount(), kMult);
    // While it is read, the recording cannot be replaced.
    HdfWriter writer(m_observer->GetHdfManager());
    // A reader still holding the file blocks a writer from creating a file of the same name.
    EXPECT_FALSE(writer.Create("busy.h5", kNrChn, kN, kMult, {}, false, {}, true, true));
}

TEST_F(ReaderFolder, NamesOutsideTheRecordingFolderAndMissingFilesAreRefused) {
    struct Case {
        const char* name;
        const char* error;
    };
    // Only a bare name inside the recording folder is accepted. Separators of either kind, "..",
    // an empty name and a line break are refused as names, while a name that merely does not exist
    // gives the open error.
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
    // A refused reader also refuses OpenChannels and OpenExtension, so no later call reads from a
    // file that never opened.
    for (const Case& c : cases) {
        auto reader = Open(c.name);
        EXPECT_FALSE(reader->IsValid()) << c.name;
        EXPECT_EQ(reader->GetError(), c.error) << c.name;
        uint32_t samples = 0;
        EXPECT_FALSE(reader->OpenChannels(true)) << c.name;
        EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples)) << c.name;
    }
}

// A damaged or foreign file, and why it is refused: at the open, for what any dataset a replay of
// any kind reads holds, so that every reader says the same one thing (after "File <name>.h5
// couldn't be opened: "), naming the attribute or dataset and what a recording holds there.
struct DamagedCase {
    const char* fixture;
    // reason is the text that follows "File <fixture>.h5 couldn't be opened: " in GetError.
    const char* reason;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.fixture;
}

// Several fixtures share one reason. For example, a missing attribute and a missing version-1
// layout both end at the first check that fails, here Korvante_N.
const DamagedCase kDamaged[] = {
    {"not_hdf5", "it is not an HDF5 file."},
    {"empty",
     "it holds no Korvante_N; a recording holds it as an array of one int32 of at least 1."},
    {"v1_bare",
     "it holds no Korvante_N; a recording holds it as an array of one int32 of at least 1."},
    {"chn_rank3", "Chn1 does not hold rows of 16 values, as a recording holds it there."},
    {"chn_wrong_width", "Chn1 does not hold rows of 16 values, as a recording holds it there."},
    {"chn_float", "Chn1 holds float32; a recording holds its channels as int16."},
    {"chn_text", "Chn1 holds string; a recording holds its channels as int16."},
    {"chn_rows_differ", "Chn1 is not stored in chunks."},
    {"chn_missing",
     "it holds no Chn4; a recording holds a dataset for each of its NrChn channels."},
    {"chn_group", "it holds no Chn1; a recording holds a dataset for each of its NrChn channels."},
    {"chn_dangling_link",
     "it holds no Chn1; a recording holds a dataset for each of its NrChn channels."},
    {"v1_table_rank2",
     "it holds no Korvante_Version, and its channels are rows; a recording holds the version text "
     "\"3.0.0\"."},
    {"v1_packet_short", "Chn1 does not hold rows of 16 values, as a recording holds it there."},
    {"v1_packet_long", "Chn1 does not hold rows of 16 values, as a recording holds it there."},
    {"n_text",
     "Korvante_N is not an array of one int32; a recording holds it as an array of one int32 of at "
     "least 1."},
    {"n_negative",
     "Korvante_N holds -16; a recording holds it as an array of one int32 of at least 1."},
    {"n_array",
     "Korvante_N is not an array of one int32; a recording holds it as an array of one int32 of at "
     "least 1."},
    {"nrchn_zero",
     "Korvante_NrChn holds 0; a recording holds it as an array of one int32 of at least 1."},
    {"mult_zero",
     "Korvante_Mult holds 0; a recording holds it as an array of one int32 of at least 1."},
    {"frame_over_4gib",
     "its N, NrChn and Mult give frames of more than 4 GiB; a recording's frames take at most 4 "
     "GiB."},
    {"frame_wraps_64_bits",
     "its N, NrChn and Mult give frames of more than 4 GiB; a recording's frames take at most 4 "
     "GiB."},
    {"version_long_int_array",
     "Korvante_Version is of another type; a recording holds it as an array of 1-byte integers, "
     "one per character."},
    {"h5py_version",
     "Korvante_Version is text of variable length; a recording holds it as an array of 1-byte "
     "integers, one per character."},
    {"verdict_version_fixed_array",
     "Korvante_Version is fixed-length text; a recording holds it as an array of 1-byte "
     "integers, one per character."},
    {"h5py_contiguous", "Chn1 is not stored in chunks."},
    {"h5py_chunked", "Chn1 is not stored in chunks of whole rows."},
    {"chntime_rank2", "its dataset ChnTime is not a table of timestamps."},
    {"chntime_text", "its dataset ChnTime is not a table of timestamps."},
    {"chntime_contiguous", "ChnTime is not stored in chunks."},
    {"split_zero",
     "Extension_RangeProfile_Split holds 0; a recording holds it as an array of one int32 of at "
     "least 1."},
    {"split_beyond_size",
     "Extension_RangeProfile_Split holds 3, more than the samples of its result; a recording "
     "splits a result into rows of at least one sample."},
    {"size_beyond_columns",
     "Extension_RangeProfile does not hold rows of 4000 values, as a recording holds it there."},
    {"size_negative",
     "Extension_RangeProfile_Size holds -40; a recording holds it as an array of one int32 of at "
     "least 1."},
    {"stored_rank1",
     "Extension_RangeProfile does not hold rows of 40 values, as a recording holds it there."},
    {"split_rows_differ", "Extension_RangeProfile1 is not stored in chunks."},
    {"chn_external", "its data lives outside the file."},
    {"chn_virtual", "its data lives outside the file."},
    {"chn_external_link", "its data lives outside the file."},
    {"chn_soft_to_external", "its data lives outside the file."},
    {"root_attribute_damaged",
     "it holds an attribute \"DamagedAttribute\" whose datatype is not whole within its size."},
    {"chn_lzf", "its data needs the HDF5 filter 32000, which this build does not have."},
    {"stored_lzf", "its data needs the HDF5 filter 32000, which this build does not have."},
    {"n_huge_unwritten",
     "Chn1 does not store its first rows; a recording stores the rows it declares."},
    {"mult_beyond_rows",
     "Chn1 holds fewer rows than one frame of 33554432 chirps; a recording holds whole frames."},
    {"stored_unwritten",
     "Extension_RangeProfile does not store its first rows; a recording stores the rows it "
     "declares."},
};

class DamagedFiles : public ReaderFolder, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFiles, AreRefusedWithAnError) {
    const DamagedCase& c = GetParam();
    MakeFixture(c.fixture);
    auto reader = Open(c.fixture);
    // The refusal already happens when the file is opened, before any channel or extension is
    // asked for.
    EXPECT_FALSE(reader->IsValid());
    EXPECT_EQ(reader->GetError(),
              std::string("File ") + c.fixture + ".h5 couldn't be opened: " + c.reason);
    uint32_t samples = 0;
    // Every later request fails on a refused reader, whether with or without the flag, and a read
    // of size 0 gives the wrong-size result -1.
    EXPECT_FALSE(reader->OpenChannels(false));
    EXPECT_FALSE(reader->OpenChannels(true));
    EXPECT_FALSE(reader->OpenExtension("RangeProfile", 0, samples));
    std::vector<uint8_t> frame(8192);
    EXPECT_EQ(reader->ReadFrame(1, frame.data(), 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFiles, ::testing::ValuesIn(kDamaged));

TEST_F(ReaderFolder, ParametersComeFromTheRecordingAndDefaultsNeverReplaceThem) {
    WriteCurrent("params", 1);
    auto reader = Open("params");
    // A reader of a recording by name (a replay's) holds no value it was not asked for.
    EXPECT_TRUE(reader->GetProperties()->attributes.empty());
    ConfigData value;
    // GetParameter answers only once the channels are opened, while GetConfig reads the
    // recording's own value right away.
    EXPECT_FALSE(reader->GetParameter("Operator", value, true));  // not described yet
    ASSERT_TRUE(reader->GetConfig("Operator", value));
    EXPECT_EQ(value.data, "x");
    // The default "y" does not replace the recording's "x". Np is absent from the recording, so
    // the default 32 answers for it.
    ParameterMap defaults = {{"Operator", ConfigData::Text("y")}, {"Np", ConfigData::Int(32)}};
    reader->AddDefaults(defaults);
    ASSERT_TRUE(reader->GetConfig("Operator", value));
    EXPECT_EQ(value.data, "x");
    ASSERT_TRUE(reader->GetConfig("Np", value));
    EXPECT_EQ(value.intValue, 32);
    ASSERT_TRUE(reader->OpenChannels(false));
    EXPECT_TRUE(reader->GetParameter("Operator", value, true));
    // A name found neither in the recording nor among the defaults is not answered.
    EXPECT_FALSE(reader->GetConfig("Absent", value));
}

TEST_F(ReaderFolder, ReadersOfOneFileOnSeveralThreadsDoNotDisturbEachOther) {
    WriteCurrent("shared", kFrames);
    auto first = Open("shared");
    // The first reader is opened before the threads start and keeps the file open while the others
    // open, read and close it.
    ASSERT_TRUE(first->OpenChannels(true));
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // Each thread opens its own reader of the same file. An ASSERT failing in here ends only
        // that thread's lambda.
        threads.emplace_back([this] {
            auto reader = Open("shared");
            ASSERT_TRUE(reader->OpenChannels(true));
            EXPECT_EQ(ExpectPattern(*reader, kMult, kMult, kFrames * kMult), kFrames);
        });
    }
    // All threads are joined before the first reader is checked, so its read comes after every
    // other reader has closed.
    for (auto& thread : threads) {
        thread.join();
    }
    // Readers that closed the file meanwhile leave this one reading.
    EXPECT_EQ(ExpectPattern(*first, kMult, kMult, kFrames * kMult), kFrames);
}

}  // namespace
