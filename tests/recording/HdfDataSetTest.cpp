// Datasets of recordings whose headers lie, opened as the readers open them: a header that says
// what no writer of the dataset's kind writes is refused before the library sizes a read from
// it (or, for some lies, dies inside its own open), a chunk that does not hold a whole chunk's
// bytes is not read, and a dataset whose open failed in the library is not opened again while
// its file stays unchanged (each failed open keeps memory in the library).
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "support/DamagedHeaders.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using DamagedHeaders::kDataspace;
using DamagedHeaders::kDatatype;
using DamagedHeaders::kFillValue;
using DamagedHeaders::kLayout;
using DamagedHeaders::One;
using HdfDataSet::Refusal;

// The resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

class HdfDataSetTest : public RecordingFolder {
protected:
    // name.h5 in the folder, opened as a dataset of kind; the reader's file stays open. A file
    // that our walk of its structures refuses whole counts as its dataset refused as damaged:
    // either way the library never took the lie.
    HdfDataSet::Opened Open(const std::string& name, const std::string& dataset,
                            const HdfDataSet::Kind& kind) {
        const int64_t file = Manager().OpenToRead(m_folder + "/" + name + ".h5");
        if (file < 0) {
            HdfDataSet::Opened refused;
            refused.refusal = Refusal::kDamaged;
            return refused;
        }
        HdfLock lock(Manager());
        HdfDataSet::Opened opened = HdfDataSet::Open(file, dataset, kind);
        m_files.push_back(file);
        return opened;
    }
    // Whether the first `rows` rows of an opened dataset may be read; closes it.
    bool Intact(HdfDataSet::Opened& opened, uint64_t rows) {
        HdfLock lock(Manager());
        const bool intact = HdfDataSet::Intact(opened.set, opened.chunks, 0, rows);
        H5Dclose(opened.set);
        return intact;
    }
    void TearDown() override {
        {
            HdfLock lock(Manager());
            for (const int64_t file : m_files) {
                Manager().CloseRead(file);
            }
        }
        RecordingFolder::TearDown();
    }

    std::vector<int64_t> m_files;
};

struct Lie {
    const char* name;
    const char* recording;
    const char* dataset;
    int message;
    int offset;
    int value;
    HdfDataSet::Kind kind;
};

void PrintTo(const Lie& lie, std::ostream* os) {
    *os << lie.name;
}

const HdfDataSet::Kind kChannel = HdfDataSet::Rows(H5T_NATIVE_INT16, RecordingFixtures::kN);
const HdfDataSet::Kind kOldChannel = HdfDataSet::Table(H5T_NATIVE_INT16, RecordingFixtures::kN);
const HdfDataSet::Kind kDetections = HdfDataSet::Rows(H5T_NATIVE_INT16, 10);

const Lie kLies[] = {
    // A sample of 255 bytes: rows would be read out of a chunk of 2-byte samples.
    {"SampleSize", "version2", "Chn1", kDatatype, 4, 0xFF, kChannel},
    // A chunk 0xFF10 samples wide, 16 stored.
    {"ChunkWidth", "version2", "Chn1", kLayout, 16, 0xFF, kChannel},
    // A stored result's chunk of 0xFF000001 rows: beyond what the library opens.
    {"ChunkRows", "version2_results", "Extension_DetectionList1", kLayout, 14, 0xFF, kDetections},
    // A layout without dimensions: the library divides by zero opening it.
    {"LayoutWithoutDimensions", "version1", "Chn1", kLayout, 2, 0, kOldChannel},
    // A fill value of 255 bytes in a message of 8: the library copies past the message.
    {"FillValueSize", "version2", "Chn1", kFillValue, 4, 0xFF, kChannel},
    // Unlimited rows no more, their chunk index still the one of unlimited rows.
    {"IndexOfAnotherShape", "latest", "Chn1", kDataspace, 2, 0, kChannel},
};

class HeaderLies : public HdfDataSetTest, public ::testing::WithParamInterface<Lie> {};

TEST_P(HeaderLies, AreRefusedBeforeTheLibraryTakesThem) {
    const Lie& lie = GetParam();
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {lie.recording}), "");
    HdfDataSet::Opened good = Open(lie.recording, lie.dataset, lie.kind);
    ASSERT_EQ(good.refusal, Refusal::kNone);
    EXPECT_TRUE(Intact(good, 1));
    ASSERT_EQ(One(m_folder + "/" + lie.recording + ".h5", lie.dataset, m_folder, "lie", lie.message,
                  lie.offset, lie.value),
              "");
    const HdfDataSet::Opened opened = Open("lie", lie.dataset, lie.kind);
    EXPECT_EQ(opened.set, -1);
    EXPECT_EQ(opened.refusal, Refusal::kDamaged);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderLies, ::testing::ValuesIn(kLies),
                         [](const ::testing::TestParamInfo<Lie>& info) {
                             return std::string(info.param.name);
                         });

// Channels stored in chunks of 4 rows whose header says 8 or 2: as they are (the writers'
// chunks skip the deflate filter) or deflated. Chunks that do not lie on the header's grid, or
// hold other than a whole chunk's bytes, refuse the dataset; deflated chunks of the grid that
// inflate to half a chunk are not read.
struct ChunkLie {
    const char* recording;
    int rows;
    bool refused;  // at opening; else only reads are refused
};

void PrintTo(const ChunkLie& lie, std::ostream* os) {
    *os << lie.recording << " " << lie.rows;
}

class ChunkLies : public HdfDataSetTest, public ::testing::WithParamInterface<ChunkLie> {};

TEST_P(ChunkLies, ChunksOfAnotherShapeThanTheHeaderSaysAreNotRead) {
    const ChunkLie& lie = GetParam();
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {lie.recording}), "");
    HdfDataSet::Opened good = Open(lie.recording, "Chn1", kChannel);
    ASSERT_EQ(good.refusal, Refusal::kNone);
    EXPECT_TRUE(Intact(good, RecordingFixtures::kMult));
    ASSERT_EQ(
        One(m_folder + "/" + lie.recording + ".h5", "Chn1", m_folder, "lie", kLayout, 11, lie.rows),
        "");
    HdfDataSet::Opened opened = Open("lie", "Chn1", kChannel);
    if (lie.refused) {
        EXPECT_EQ(opened.refusal, Refusal::kDamaged);
        EXPECT_EQ(opened.set, -1);
        return;
    }
    ASSERT_EQ(opened.refusal, Refusal::kNone);
    EXPECT_EQ(opened.chunks.rows, static_cast<uint64_t>(lie.rows));
    EXPECT_FALSE(Intact(opened, 1));
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkLies,
                         ::testing::Values(ChunkLie{"version2", 8, true},
                                           ChunkLie{"version2", 2, true},
                                           ChunkLie{"version2_corrupt", 8, true},
                                           ChunkLie{"version2_corrupt", 2, false}));

TEST_F(HdfDataSetTest, AFailedOpenIsNotTriedAgainWhileTheFileIsUnchanged) {
    // A header whose checksum does not match: the library refuses it, keeping memory each time
    // (a byte of the chunk index's address: the header is whole otherwise). Our walk of the file
    // finds the dataset damaged, and every open of it is refused before the library is asked.
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"latest"}), "");
    ASSERT_EQ(One(m_folder + "/latest.h5", "Chn1", m_folder, "stale", kLayout, 14, 0x51, true), "");
    const int64_t file = Manager().OpenToRead(m_folder + "/stale.h5");
    ASSERT_GE(file, 0);
    HdfLock lock(Manager());
    // Memory the library keeps is measured once it settled; the same opens without the
    // remembering kept some 9 MiB.
    constexpr int kOpens = 20000;
    long before = 0;
    for (int i = 0; i < kOpens; ++i) {
        if (i == 100) {
            before = ResidentKiB();
        }
        const HdfDataSet::Opened opened = HdfDataSet::Open(file, "Chn1", kChannel);
        ASSERT_EQ(opened.set, -1);
        // Our reading of the header checks its checksum before the library is asked.
        ASSERT_EQ(opened.refusal, Refusal::kDamaged);
    }
    const long grown = ResidentKiB() - before;
    Manager().CloseRead(file);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers keep freed memory aside: the figure says nothing there.
    EXPECT_LT(grown, 2048) << "KiB grown over " << kOpens << " opens";
#else
    (void)grown;
#endif
}

}  // namespace
