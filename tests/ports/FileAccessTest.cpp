// Replays of recordings through a client's file access, in-process: real recordings written by
// the server's writer (or by the h5py fixture script) and a client on 127.0.0.1 that reads the
// replay port.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "recording/HdfReader.h"
#include "recording/HdfWriter.h"
#include "support/FileAccessFolder.h"
#include "support/LevelRecording.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

namespace {

// Gathers what a replay start reports: the reply text, empty on success, and the values the access
// fills in. level goes in as the requested level and comes back as the level the replay chose:
// StoredResultReplaysAsStoredAtLevelZero passes 0 and reads back 2.
struct Started {
    std::string text;
    uint32_t port = 0;
    uint32_t cameras = 0;
    uint32_t mult = 0;
    uint32_t frameSize = 0;
    uint32_t level = 0;
};

// The fixture builds on FileAccessFolder, which supplies m_observer, m_access and m_folder. Each
// test writes or makes recordings in that folder, then starts replays of them by name, given
// without the .h5 ending.
class FileAccessTest : public FileAccessFolder {
protected:
    // Writes levels.h5 from m_setup as it stands, so a test that changes m_setup (as
    // StopEndsARawReplayLongBeforeItsEnd does with frames) must do so before calling this.
    // storedProfiles true also stores range profiles in the file.
    void WriteLevels(bool storedProfiles) {
        ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "levels.h5", m_setup, storedProfiles));
    }

    // Starts a raw replay through ReplayFile and collects the port, camera count, Mult and frame
    // size it writes into s.
    Started Raw(const std::string& name) {
        Started s;
        s.text = m_access->ReplayFile(name, 0, s.port, s.cameras, s.mult, s.frameSize, true);
        return s;
    }
    // Starts a replay at an extension level through ReplayExtensionFile; s.level is passed in as
    // the request and read back afterwards as the level actually used.
    Started AtLevel(const std::string& name, uint32_t level) {
        Started s;
        s.level = level;
        s.text = m_access->ReplayExtensionFile(name, 0, s.port, s.cameras, s.mult, s.frameSize,
                                               s.level, false, true);
        return s;
    }

    // Reads `count` blocks of `size` bytes, then expects the replay to close the connection.
    static std::vector<std::vector<uint8_t>> ReadAll(uint32_t port, size_t count, size_t size) {
        // On a failed connect or a short read, the blocks read so far are returned, so callers
        // compare the count with what they asked for.
        std::vector<std::vector<uint8_t>> blocks;
        const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(port));
        EXPECT_GE(data, 0);
        if (data < 0) {
            return blocks;
        }
        for (size_t b = 0; b < count; ++b) {
            std::vector<uint8_t> block(size);
            if (!TestHost::ReadExact(data, block.data(), size)) {
                ADD_FAILURE() << "block " << b << " of " << count << " missing";
                break;
            }
            blocks.push_back(std::move(block));
        }
        // After the last expected block, the replay must close the connection by itself rather
        // than leave it open.
        EXPECT_TRUE(TestHost::WaitForClose(data)) << "no end after the last block";
        ::close(data);
        return blocks;
    }

    // The recorded chirps back to back, as the raw replay sends them.
    std::vector<uint8_t> RecordedChirps() const {
        std::vector<uint8_t> bytes;
        for (const auto& frame : LevelRecording::RawFrames(m_setup)) {
            const auto* first = reinterpret_cast<const uint8_t*>(frame.data());
            // Each element of a frame is two bytes, so a frame of k elements contributes 2k bytes
            // and frames are appended in recording order.
            bytes.insert(bytes.end(), first, first + frame.size() * 2);
        }
        return bytes;
    }

    // The recording's dimensions (n, nrChn, mult, frames), shared by the writer and by every
    // expected-data helper; a test may change it only before WriteLevels.
    LevelRecording::Setup m_setup;
};

TEST_F(FileAccessTest, RawReplayIsByteEqualToTheRecordingThenEndsAndCanStartAgain) {
    WriteLevels(false);
    const Started s = Raw("levels");
    ASSERT_EQ(s.text, "");
    // One raw block is one chirp: n samples on each of nrChn channels at two bytes each, which is
    // why the reported Mult is 1.
    const uint32_t chirpBytes = static_cast<uint32_t>(m_setup.n * m_setup.nrChn * 2);
    EXPECT_EQ(s.mult, 1u);
    EXPECT_EQ(s.frameSize, chirpBytes);
    EXPECT_EQ(s.cameras, 0u);
    EXPECT_FALSE(m_access->IsReplayFinished());
    uint64_t fileSize = 0;
    ASSERT_TRUE(m_access->GetFileSize(fileSize));
    // GetFileSize counts chirps, frames times Mult, not bytes.
    EXPECT_EQ(fileSize, static_cast<uint64_t>(m_setup.frames * m_setup.mult));

    const size_t chirps = static_cast<size_t>(m_setup.frames * m_setup.mult);
    const auto blocks = ReadAll(s.port, chirps, chirpBytes);
    std::vector<uint8_t> received;
    for (const auto& block : blocks) {
        received.insert(received.end(), block.begin(), block.end());
    }
    // Concatenated, the blocks must equal the recorded frames byte for byte and in order.
    EXPECT_EQ(received, RecordedChirps());
    // The port closed after the pointer went: the replay reads as finished at once.
    EXPECT_TRUE(m_access->IsReplayFinished());
    // With the replay finished, no reader is left behind.
    EXPECT_EQ(m_access->GetHdfReader(), nullptr);

    // A second raw start on the same recording succeeds once the first has ended; StopReplay ends
    // it so the test leaves nothing running.
    const Started again = Raw("levels");
    EXPECT_EQ(again.text, "");
    m_access->StopReplay();
}

TEST_F(FileAccessTest, AppendedTimestampsAreThoseOfTheRecordedFrames) {
    WriteLevels(false);
    // Set before Raw, so that the replay started next carries the stamps.
    m_access->SetAppendTimestamp(true);
    const Started s = Raw("levels");
    ASSERT_EQ(s.text, "");
    const size_t chirps = static_cast<size_t>(m_setup.frames * m_setup.mult);
    const auto blocks = ReadAll(s.port, chirps, s.frameSize);
    ASSERT_EQ(blocks.size(), chirps);
    const auto recorded = RecordedChirps();
    for (size_t c = 0; c < chirps; ++c) {
        const uint8_t* expected = recorded.data() + c * s.frameSize;
        // Only the first frameSize - 8 bytes of each block are compared with the recording at
        // offset c * frameSize; the last 8 bytes hold the stamp.
        EXPECT_EQ(std::memcmp(blocks[c].data(), expected, s.frameSize - 8), 0) << "chirp " << c;
        uint64_t stamp = 0;
        // The stamp is assembled little-endian: the loop starts at the highest byte and shifts
        // each lower one in, so bytes 01 00 00 00 00 00 00 00 give 1.
        for (int i = 7; i >= 0; --i) {
            stamp = (stamp << 8) | blocks[c][s.frameSize - 8 + i];
        }
        // One timestamp per recorded frame of Mult chirps.
        EXPECT_EQ(stamp, RecordingPattern::Timestamp(c / m_setup.mult)) << "chirp " << c;
    }
}

// Runs the level test once for each parameter in the instantiation below.
class FileAccessLevels : public FileAccessTest, public ::testing::WithParamInterface<int> {};

TEST_P(FileAccessLevels, RecomputedLevelEqualsTheLiveLevelPort) {
    const int level = GetParam();
    WriteLevels(false);
    const Started s = AtLevel("levels", static_cast<uint32_t>(level));
    ASSERT_EQ(s.text, "");
    EXPECT_EQ(s.level, static_cast<uint32_t>(level));
    // The file holds only raw data (WriteLevels(false)), so the replay must recompute each level
    // and match, frame for frame, what the live port sends for the same frames.
    const auto live = LevelRecording::LiveFrames(m_setup, level);
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(s.frameSize, live[0].size());
    const auto blocks = ReadAll(s.port, live.size(), s.frameSize);
    ASSERT_EQ(blocks.size(), live.size());
    for (size_t f = 0; f < live.size(); ++f) {
        EXPECT_EQ(blocks[f], live[f]) << "frame " << f;
    }
    // Once every frame has been read, the replay reports itself finished without a stop.
    EXPECT_TRUE(m_access->IsReplayFinished());
}

// Levels 2 to 5 are recomputed here; level 0 with stored results is covered by its own test.
INSTANTIATE_TEST_SUITE_P(Levels, FileAccessLevels, ::testing::Values(2, 3, 4, 5));

TEST_F(FileAccessTest, StoredResultReplaysAsStoredAtLevelZero) {
    WriteLevels(true);
    const Started s = AtLevel("levels", 0);
    ASSERT_EQ(s.text, "");
    // Asking for level 0 on a file with stored profiles gives the stored result, reported as level
    // 2, with each stored range profile sent as one block and Mult 1.
    EXPECT_EQ(s.level, 2u);
    EXPECT_EQ(s.mult, 1u);
    const auto stored = LevelRecording::RangeProfiles(m_setup, true);
    ASSERT_EQ(s.frameSize, stored[0].size());
    uint32_t samples = 0;
    EXPECT_TRUE(m_access->GetExtensionSize(samples));
    // GetExtensionSize counts two-byte samples, so doubling it gives the block size in bytes.
    EXPECT_EQ(samples * 2, stored[0].size());
    const auto blocks = ReadAll(s.port, stored.size(), s.frameSize);
    EXPECT_EQ(blocks, stored);
}

TEST_F(FileAccessTest, ViewersReachTheReplaysReaderAndHoldersAndAStopEndsItAtOnce) {
    WriteLevels(false);
    const Started s = AtLevel("levels", 3);
    ASSERT_EQ(s.text, "");
    // The replay waits for its client: everything it shows viewers is there.
    EXPECT_NE(m_access->GetHdfReader(), nullptr);
    EXPECT_NE(m_access->GetRawData(), nullptr);
    EXPECT_NE(m_access->GetRangeProfileData(), nullptr);
    auto maps = m_access->GetRangeDopplerData();
    ASSERT_NE(maps, nullptr);
    // No detection list is offered for this replay.
    EXPECT_EQ(m_access->GetDetectionListData(), nullptr);

    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(s.port));
    ASSERT_GE(data, 0);
    // Reading the first block shows the replay is running; only then is the latest range-Doppler
    // frame fetched, using the mult that GetFormat reports.
    std::vector<uint8_t> first(s.frameSize);
    ASSERT_TRUE(TestHost::ReadExact(data, first.data(), first.size()));
    std::vector<uint8_t> latest(s.frameSize);
    uint32_t n = 0, nrChn = 0, mult = 0, extra = 0, bytes = 0;
    maps->GetFormat(n, nrChn, mult, extra, bytes);
    EXPECT_TRUE(maps->GetLatestFrame(mult, latest.data(), s.frameSize));

    // StopReplay finishes the replay at once and closes the client's connection; the range-Doppler
    // holder is gone afterwards.
    m_access->StopReplay();
    EXPECT_TRUE(m_access->IsReplayFinished());
    EXPECT_TRUE(TestHost::WaitForClose(data));
    ::close(data);
    EXPECT_EQ(m_access->GetRangeDopplerData(), nullptr);
}

TEST_F(FileAccessTest, StopEndsARawReplayLongBeforeItsEnd) {
    m_setup.frames = 200;  // 1600 chirps: 8 s of paced blocks
    WriteLevels(false);
    const Started s = Raw("levels");
    ASSERT_EQ(s.text, "");
    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(s.port));
    ASSERT_GE(data, 0);
    std::vector<uint8_t> block(s.frameSize);
    ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size()));
    // The stop comes right after the first block, while nearly all of the paced chirps are still
    // unsent.
    m_access->StopReplay();
    EXPECT_TRUE(m_access->IsReplayFinished());
    size_t more = 0;
    // Drains whatever was already in flight until recv returns 0 (closed) or fails.
    for (;;) {
        uint8_t chunk[4096];
        const ssize_t got = ::recv(data, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        more += static_cast<size_t>(got);
    }
    ::close(data);
    // Fewer than 100 further blocks may arrive, far below the roughly 1600 chirps remaining, which
    // shows the stop cut the replay short.
    EXPECT_LT(more, static_cast<size_t>(s.frameSize) * 100);
}

TEST_F(FileAccessTest, SecondReplayIsRefusedAndTheFirstRunsOn) {
    WriteLevels(false);
    const Started first = Raw("levels");
    ASSERT_EQ(first.text, "");
    // Raw and level starts are refused with the same text while one replay runs, and the refusals
    // leave the first intact: all of its chirps still arrive.
    EXPECT_EQ(Raw("levels").text, "File-Replay failed. File Replay is already active.");
    EXPECT_EQ(AtLevel("levels", 3).text, "File-Replay failed. File Replay is already active.");
    const size_t chirps = static_cast<size_t>(m_setup.frames * m_setup.mult);
    EXPECT_EQ(ReadAll(first.port, chirps, first.frameSize).size(), chirps);
}

TEST_F(FileAccessTest, PortHeldByAnotherProgramIsNamedAndTheNextReplayStarts) {
    WriteLevels(false);
    // Another program listens on the first number of the series.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    const int reuse = 1;  // earlier connections of the series may linger closing
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // FreeDataPortSeries gives the first port of the series, which the replay would take.
    address.sin_port = htons(static_cast<uint16_t>(TestHost::FreeDataPortSeries()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    // With that port taken, the start fails with this text and leaves no replay running.
    EXPECT_EQ(Raw("levels").text, "File-Replay failed. No Port available.");
    EXPECT_TRUE(m_access->IsReplayFinished());
    ::close(other);
    // Once the other socket is closed, the same start succeeds and the whole recording arrives.
    const Started s = Raw("levels");
    ASSERT_EQ(s.text, "");
    const size_t chirps = static_cast<size_t>(m_setup.frames * m_setup.mult);
    EXPECT_EQ(ReadAll(s.port, chirps, s.frameSize).size(), chirps);
}

// One refused name: whether it is started raw or at a level, and the reply that is expected.
struct Refused {
    const char* name;
    bool atLevel;
    const char* text;  // exact reply, or the start of it when it ends in "..."
};

class FileAccessRefusals : public FileAccessTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(FileAccessRefusals, AnswerWithAnErrorAndStartNothing) {
    const Refused& r = GetParam();
    ASSERT_EQ(RecordingFixtures::Make(m_folder), "");
    // A recording outside the recording folder that a name must not reach.
    std::filesystem::create_directories("inner");
    // Pointing the recording path at inner places the fixtures made in m_folder, such as version2,
    // one folder above it, where ../version2 or inner/../../version2 would reach them.
    Manager().SetHdfPath(m_folder + "/inner");
    const Started s = r.atLevel ? AtLevel(r.name, 3) : Raw(r.name);
    const std::string expected = r.text;
    // A trailing "..." marks a prefix match: "File-Replay failed. File ..." is 28 characters, so
    // only the first 25 of the reply are compared.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(s.text.compare(0, expected.size() - 3, expected, 0, expected.size() - 3), 0)
            << s.text;
    } else {
        EXPECT_EQ(s.text, expected);
    }
    // Every refusal leaves the replay finished and no reader open.
    EXPECT_TRUE(m_access->IsReplayFinished());
    EXPECT_EQ(m_access->GetHdfReader(), nullptr);
}

// Raw starts tell a missing name apart from an invalid one, while level starts answer "No data
// available." to both.
const Refused kRefused[] = {
    {"missing", false, "File-Replay failed. File ..."},
    {"missing", true, "Replay failed. No data available."},
    {"../version2", false, "File-Replay failed. Invalid recording name given."},
    {"../version2", true, "Replay failed. No data available."},
    {"/etc/passwd", false, "File-Replay failed. Invalid recording name given."},
    {"bad\nname", false, "File-Replay failed. Invalid recording name given."},
    {"inner/../../version2", true, "Replay failed. No data available."},
};

INSTANTIATE_TEST_SUITE_P(Names, FileAccessRefusals, ::testing::ValuesIn(kRefused));

// A damaged fixture and the reader's own error text that is expected after the common prefix.
struct Damaged {
    const char* name;
    const char* text;
};

class FileAccessDamaged : public FileAccessTest, public ::testing::WithParamInterface<Damaged> {};

TEST_P(FileAccessDamaged, RecordingIsRefusedWithTheReadersError) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {GetParam().name}), "");
    // The reply is "File-Replay failed. " followed by the reader's error word for word.
    EXPECT_EQ(Raw(GetParam().name).text, std::string("File-Replay failed. ") + GetParam().text);
    EXPECT_TRUE(m_access->IsReplayFinished());
}

// Each fixture breaks one rule of the recording layout, and its message names that rule and what a
// recording holds instead.
const Damaged kDamagedFiles[] = {
    {"not_hdf5", "File not_hdf5.h5 couldn't be opened: it is not an HDF5 file."},
    {"chn_rank3",
     "File chn_rank3.h5 couldn't be opened: Chn1 does not hold rows of 16 values, as a recording "
     "holds it there."},
    {"v1_table_rank2",
     "File v1_table_rank2.h5 couldn't be opened: it holds no Korvante_Version, and its channels "
     "are rows; a recording holds the version text \"3.0.0\"."},
    {"mult_zero",
     "File mult_zero.h5 couldn't be opened: Korvante_Mult holds 0; a recording holds it as an "
     "array of one int32 of at least 1."},
    {"frame_over_4gib",
     "File frame_over_4gib.h5 couldn't be opened: its N, NrChn and Mult give frames of more than "
     "4 GiB; a recording's frames take at most 4 GiB."},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, FileAccessDamaged, ::testing::ValuesIn(kDamagedFiles));

// A recording that is there and refused says why at a level too, as its raw replay does (a
// missing one is "No data available." there).
TEST_F(FileAccessTest, ARefusedRecordingSaysWhyAtALevel) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"not_hdf5"}), "");
    const std::string why =
        "File-Replay failed. File not_hdf5.h5 couldn't be opened: it is not an HDF5 file.";
    // Level 0 and level 3 both pass the reader's error through unchanged, exactly as the raw
    // replay does.
    for (const uint32_t level : {0u, 3u}) {
        EXPECT_EQ(AtLevel("not_hdf5", level).text, why) << "level " << level;
    }
}

class FileAccessOlder : public FileAccessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileAccessOlder, RecordingOfAnOlderVersionReplaysAsRecorded) {
    using namespace RecordingFixtures;
    ASSERT_EQ(Make(m_folder, {GetParam()}), "");
    const Started s = Raw(GetParam());
    ASSERT_EQ(s.text, "");
    // An older layout replays in the current raw block format: kN samples on each of kNrChn
    // channels, two bytes each.
    ASSERT_EQ(s.frameSize, kN * kNrChn * 2);
    const auto blocks = ReadAll(s.port, kFrames * kMult, s.frameSize);
    ASSERT_EQ(blocks.size(), kFrames * kMult);
    for (uint32_t chirp = 0; chirp < kFrames * kMult; ++chirp) {
        const auto* samples = reinterpret_cast<const int16_t*>(blocks[chirp].data());
        for (uint32_t c = 0; c < kNrChn; ++c) {
            for (uint32_t i = 0; i < kN; ++i) {
                // The chirp index splits into frame chirp / kMult and chirp-in-frame chirp %
                // kMult; for example, with kMult 4, chirp 9 is frame 2, chirp 1.
                ASSERT_EQ(samples[c * kN + i],
                          RecordingPattern::Sample(chirp / kMult, chirp % kMult, c, i))
                    << "chirp " << chirp << " channel " << c << " sample " << i;
            }
        }
    }
}

// version1, version2 and the split version2 variant each replay as recorded.
INSTANTIATE_TEST_SUITE_P(Fixtures, FileAccessOlder,
                         ::testing::Values("version1", "version2", "version2_split"));

TEST_F(FileAccessTest, RecordingStillBeingWrittenIsNotReplayed) {
    HdfWriter writer(m_observer->GetHdfManager());
    ASSERT_TRUE(writer.Create("open.h5", m_setup.nrChn, m_setup.n, m_setup.mult, {}, false, {},
                              true, true));
    const auto frames = LevelRecording::RawFrames(m_setup);
    // One frame is written and the writer stays open, so the file is still being written when the
    // replay starts.
    writer.WriteFrame(reinterpret_cast<const uint8_t*>(frames[0].data()),
                      static_cast<uint32_t>(frames[0].size() * 2), nullptr);
    const Started s = Raw("open");
    // rfind at position 0 checks that the reply starts with the refusal prefix, whatever reason
    // follows.
    EXPECT_EQ(s.text.rfind("File-Replay failed. ", 0), 0u) << s.text;
    EXPECT_TRUE(m_access->IsReplayFinished());
}

}  // namespace

namespace {

// Whatever a damaged recording's replay gives up at, it leaves no HDF5 object open once it has
// stopped: a server replaying damaged files all day would pile them up.
TEST_F(FileAccessTest, DamagedReplaysLeaveNoObjectOpen) {
    std::vector<std::string> names;
    // Sixty mangled fixtures, each giving the reader a different point at which to give up.
    for (int k = 0; k < 60; ++k) {
        names.push_back("mangled_" + std::to_string(k));
    }
    ASSERT_EQ(RecordingFixtures::Make(m_folder, names), "");
    // H5Fget_obj_count with H5F_OBJ_ALL counts the HDF5 identifiers of every kind open in the
    // process; this count is the baseline.
    const ssize_t before = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
    for (const std::string& name : names) {
        const Started s = Raw(name);
        // StopReplay runs after each start, whether or not the start succeeded, and the count must
        // then be back at the baseline.
        m_access->StopReplay();
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), before) << name << ": " << s.text;
    }
}

}  // namespace
