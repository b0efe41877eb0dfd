// The file driver every read-only open of a recording goes through: the library reads the
// structures our walk checked and only the chunks of data from the file. Good files of every
// layout read exactly as through the library's own driver; a file changed in place while it is
// open (a leaf of a chunk index looped, the root group's tree looped, a leaf's chunks pointed at
// the superblock) keeps giving its readers the checked structures and the recording's own
// samples, never a crash; a file cut while open fails its reads.
#include "recording/HdfReader.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfVetting.h"
#include "support/DamagedTrees.h"
#include "support/InPlaceChanges.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// FNV-1a of a byte run: what a dump keeps of values.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (const uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// The bytes of an attribute or dataset in its own file type; false for values of variable
// length (they live in the file's global heap, which recordings do not use).
bool Values(hid_t type, hid_t space, const std::function<herr_t(hid_t, void*)>& read,
            std::vector<uint8_t>& bytes) {
    const hssize_t points = H5Sget_simple_extent_npoints(space);
    if (points < 0 || H5Tdetect_class(type, H5T_VLEN) > 0 || H5Tis_variable_str(type) > 0) {
        return false;
    }
    bytes.assign(static_cast<size_t>(points) * H5Tget_size(type), 0);
    return read(type, bytes.data()) >= 0;
}

struct Dump {
    std::ostringstream text;
};

herr_t DumpAttribute(hid_t object, const char* name, const H5A_info_t*, void* data) {
    auto& out = static_cast<Dump*>(data)->text;
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    const hid_t type = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    std::vector<uint8_t> bytes;
    const bool read = Values(type, space, [&](hid_t t, void* b) { return H5Aread(attribute, t, b); },
                             bytes);
    out << "  @" << name << " " << (read ? std::to_string(Digest(bytes)) : "-") << "\n";
    H5Sclose(space);
    H5Tclose(type);
    H5Aclose(attribute);
    return 0;
}

herr_t DumpObject(hid_t root, const char* name, const H5O_info_t* info, void* data) {
    auto& out = static_cast<Dump*>(data)->text;
    out << name << " " << info->type << "\n";
    const hid_t object = H5Oopen(root, name, H5P_DEFAULT);
    if (object < 0) {
        out << "  not opened\n";
        return 0;
    }
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, nullptr, &DumpAttribute, data);
    if (info->type == H5O_TYPE_DATASET) {
        const hid_t list = H5Dget_create_plist(object);
        const H5D_layout_t layout = H5Pget_layout(list);
        H5Pclose(list);
        const hid_t type = H5Dget_type(object);
        const hid_t space = H5Dget_space(object);
        std::vector<uint8_t> bytes;
        // Chunks are all the driver reads from the file: data of other layouts is not read.
        const bool read =
            layout == H5D_CHUNKED &&
            Values(type, space,
                   [&](hid_t t, void* b) { return H5Dread(object, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, b); },
                   bytes);
        out << "  layout " << layout << " data " << (read ? std::to_string(Digest(bytes)) : "-")
            << "\n";
        H5Sclose(space);
        H5Tclose(type);
    }
    H5Oclose(object);
    return 0;
}

std::string DumpFile(hid_t file) {
    Dump dump;
    if (H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_INC, &DumpObject, &dump, H5O_INFO_BASIC) < 0) {
        dump.text << "visit failed\n";
    }
    return dump.text.str();
}

class HdfRecordingDriverTest : public RecordingFolder {
protected:
    // Every object with its attributes and chunked data, through the library's own driver.
    std::string DumpAsItIs(const std::string& path) {
        HdfLock lock(Manager());
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        if (file < 0) {
            return "not opened";
        }
        const std::string dump = DumpFile(file);
        H5Fclose(file);
        return dump;
    }
    // The same through our open of a recording.
    std::string DumpChecked(const std::string& path) {
        const int64_t file = Manager().OpenToRead(path);
        if (file < 0) {
            return "not opened";
        }
        HdfLock lock(Manager());
        EXPECT_NE(HdfRecordingDriver::Of(file), nullptr);
        const std::string dump = DumpFile(file);
        Manager().CloseRead(file);
        return dump;
    }

    // A reader of the own recording "own" with its channels open, at its first frame.
    std::unique_ptr<HdfReader> OpenOwn() {
        auto reader = std::make_unique<HdfReader>(Manager(), "own", 0, 0);
        EXPECT_TRUE(reader->IsValid()) << reader->GetError();
        EXPECT_TRUE(reader->OpenChannels(true)) << reader->GetError();
        return reader;
    }
    // Reads frames from `first` on up to `frames` (all when 0); each must be the recording's.
    // The frames read, or -1 after a frame that is not.
    static int64_t ReadOn(HdfReader& reader, uint32_t first, uint32_t frames, int* last) {
        std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * kMult);
        std::vector<uint8_t> expected;
        uint32_t f = first;
        for (; frames == 0 || f < first + frames; ++f) {
            *last = reader.ReadFrame(kMult, frame.data(), static_cast<uint32_t>(frame.size()));
            if (*last != 0) {
                break;
            }
            RecordingPattern::FillFrame(expected, f, kN, kNrChn, kMult);
            if (frame != expected) {
                ADD_FAILURE() << "frame " << f << " is not the recording's";
                return -1;
            }
        }
        return f - first;
    }

    // More frames than one node of the writer's chunk indexes holds (64): several leaves.
    static constexpr uint32_t kFrames = 300;
    static constexpr uint32_t kN = ReplayFuzz::kN;
    static constexpr uint32_t kNrChn = 2;
    static constexpr uint32_t kMult = 1;
};

TEST_F(HdfRecordingDriverTest, GoodFilesOfEveryLayoutReadAsTheFileHoldsThem) {
    std::vector<std::string> names;
    ASSERT_EQ(RecordingFixtures::MakeOtherLayouts(m_folder, names), "");
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", kFrames, kNrChn, kMult), "");
    names.push_back("own");
    const uint64_t refused = HdfRecordingDriver::RefusedReads();
    for (const std::string& name : names) {
        const std::string path = m_folder + "/" + name + ".h5";
        const std::string expected = DumpAsItIs(path);
        ASSERT_NE(expected, "not opened") << name;
        EXPECT_EQ(DumpChecked(path), expected) << name;
    }
    EXPECT_EQ(HdfRecordingDriver::RefusedReads(), refused);
}

// A change made in place, at the file's size, its modification time kept, while readers have
// the file open: a chunk index's last leaf made to loop, the root group's tree made to loop,
// and the last leaf's chunks pointed at address 0 (the superblock, whose bytes would be
// streamed as samples). The readers read on what was checked; a new open after they let go
// vets the file again and refuses what changed.
class ChangedWhileOpen : public HdfRecordingDriverTest,
                         public ::testing::WithParamInterface<InPlaceChanges::Change> {};

TEST_P(ChangedWhileOpen, ReadersReadOnWhatWasChecked) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", kFrames, kNrChn, kMult), "");
    auto first = OpenOwn();
    int last = 0;
    ASSERT_EQ(ReadOn(*first, 0, 10, &last), 10);
    ASSERT_EQ(DamagedTrees::ChangeInPlace(m_folder + "/own.h5", GetParam().fault, GetParam().tree),
              "");
    // A second reader of the open file shares what the first one's open checked.
    auto second = OpenOwn();
    EXPECT_EQ(ReadOn(*second, 0, 0, &last), kFrames);
    EXPECT_EQ(last, -2);
    EXPECT_EQ(ReadOn(*first, 10, 0, &last), kFrames - 10);
    EXPECT_EQ(last, -2);
    first.reset();
    second.reset();
    // Let go: the file is vetted anew, and what changed is found.
    HdfReader again(Manager(), "own", 0, 0);
    EXPECT_FALSE(again.IsValid() && again.OpenChannels(true));
}

INSTANTIATE_TEST_SUITE_P(HdfRecordingDriverTest, ChangedWhileOpen,
                         ::testing::ValuesIn(InPlaceChanges::Of(true)), InPlaceChanges::Named);

TEST_F(HdfRecordingDriverTest, AFileCutWhileOpenFailsItsReads) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", kFrames, kNrChn, kMult), "");
    auto reader = OpenOwn();
    int last = 0;
    ASSERT_EQ(ReadOn(*reader, 0, 10, &last), 10);
    const std::string path = m_folder + "/own.h5";
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    // Every chunk past the cut is gone: a failure, never zeros as samples.
    const int64_t read = ReadOn(*reader, 10, 0, &last);
    EXPECT_GE(read, 0);
    EXPECT_EQ(last, -1);
}

// Recordings vetted by a vetter that keeps two verdicts of each kind.
class TwoVerdictsKept : public HdfRecordingDriverTest {
protected:
    TwoVerdictsKept() { m_vetting = &m_vetter; }

    struct TwoVerdicts : VettingLimits {
        TwoVerdicts() { verdicts = 2; }
    };
    TwoVerdicts m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
};

// A file held open keeps its checked state when the table of verdicts forgets its identity
// (it keeps a bounded number): a further reader of it still opens its datasets.
TEST_F(TwoVerdictsKept, AnOpenFileKeepsItsVerdictWhenTheTableForgetsIt) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", kFrames, kNrChn, kMult), "");
    auto first = OpenOwn();
    for (int i = 0; i < 4; ++i) {
        const std::string other = "other" + std::to_string(i) + ".h5";
        ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), other, 2, kNrChn, kMult), "");
        const int64_t file = Manager().OpenToRead(m_folder + "/" + other);
        ASSERT_GE(file, 0) << other;
        HdfLock lock(Manager());
        Manager().CloseRead(file);
    }
    auto second = OpenOwn();
    int last = 0;
    EXPECT_EQ(ReadOn(*second, 0, 0, &last), kFrames);
}

}  // namespace
