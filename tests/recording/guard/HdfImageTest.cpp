// A recording's image: the structure bytes our walk read, the only bytes of them the library
// reads, here and in the checker's child. A file's bytes changed through a shared mapping (which
// leaves its identity as it was: the kernel moves its times only at the first write to a clean
// page) between the walk and the check leaves the check and the library on the image walked;
// changed between two walks, the new image is checked again, or refused, before the library
// reads it. Chunks that two datasets share refuse both. An open past the process's budget for
// checked bytes is refused, saying so, and opens once the kept images are let go; a kept image
// holds no descriptor. The child rebuilds an image from its region only when every table of it
// is whole and in order.
#include "platform/Descriptor.h"
#include "public/ServerReasonText.h"
#include "recording/HdfReader.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfImageRegion.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"
#include "support/DamagedTrees.h"
#include "support/InPlaceChanges.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kName[] = "Korvante_Version";

// A file mapped shared and writable: what is written reaches the file's pages at once.
class Mapped {
public:
    explicit Mapped(const std::string& path) {
        m_descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat info {};
        if (m_descriptor >= 0 && ::fstat(m_descriptor, &info) == 0) {
            m_size = static_cast<size_t>(info.st_size);
            void* bytes = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED,
                                 m_descriptor, 0);
            m_bytes = bytes == MAP_FAILED ? nullptr : static_cast<uint8_t*>(bytes);
        }
    }
    ~Mapped() {
        if (m_bytes != nullptr) {
            ::munmap(m_bytes, m_size);
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;

    // Where the only copy of `text` (with its NUL) lies; npos when none or several.
    size_t Find(const char* text) const {
        const size_t length = std::strlen(text) + 1;
        size_t found = std::string::npos;
        for (size_t at = 0; m_bytes != nullptr && at + length <= m_size; ++at) {
            if (std::memcmp(m_bytes + at, text, length) == 0) {
                if (found != std::string::npos) {
                    return std::string::npos;
                }
                found = at;
            }
        }
        return found;
    }
    uint8_t& operator[](size_t at) { return m_bytes[at]; }

private:
    int m_descriptor = -1;
    uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
};

// A copy of the file at `path` in shared memory (a regular file of its own); -1 when none.
int InSharedMemory(const std::string& path) {
    const int memory = ::memfd_create("recording", MFD_CLOEXEC);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (memory >= 0 && (bytes.empty() || ::write(memory, bytes.data(), bytes.size()) !=
                                             static_cast<ssize_t>(bytes.size()))) {
        ::close(memory);
        return -1;
    }
    return memory;
}

// The descriptors this process holds now.
size_t Descriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

class HdfImageTest : public RecordingFolder {
protected:
    HdfImageTest() { m_vetting = &m_vetter; }
    void SetUp() override {
        RecordingFolder::SetUp();
        m_path = m_folder + "/own.h5";
        ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", kFrames, kNrChn, kMult), "");
    }

    // What the library sees of the root of the file as it opens now: "refused", or which of
    // the attribute names asked for it finds.
    std::string Opened(const std::vector<std::string>& names) {
        const int64_t file = Manager().OpenToRead(m_path);
        if (file < 0) {
            return "refused";
        }
        HdfLock lock(Manager());
        std::string seen;
        for (const std::string& name : names) {
            if (H5Aexists(file, name.c_str()) > 0) {
                seen += (seen.empty() ? "" : " ") + name;
            }
        }
        Manager().CloseRead(file);
        return seen;
    }

    // The recordings the tests write.
    static constexpr uint32_t kFrames = 20;
    static constexpr uint32_t kNrChn = 2;
    static constexpr uint32_t kMult = 1;

    std::string m_path;
    // The images are vetted within limits the tests change as they go, by a vetter of their own.
    VettingLimits m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
};

// Between two walks: the kept image let go (as the bound on kept images does), the bytes of a
// root attribute changed without the file's identity moving. A new image is checked before the
// library reads it; the first image again needs no check; one the walk refuses never reaches a
// checker.
TEST_F(HdfImageTest, ABytesChangeBetweenTwoWalksIsCheckedAgainOrRefused) {
    Mapped file(m_path);
    const size_t at = file.Find(kName);
    ASSERT_NE(at, std::string::npos);
    const size_t last = at + std::strlen(kName) - 1;
    file[last] = 'n';  // dirtied: later writes to this page leave the file's times alone
    const std::vector<std::string> names = {kName, "Korvante_Versioo"};

    const uint64_t before = m_vetter.ChecksAsked();
    EXPECT_EQ(Opened(names), kName);
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 1);

    m_vetter.LetGoImages();
    file[last] = 'o';
    EXPECT_EQ(Opened(names), "Korvante_Versioo");
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 2);

    m_vetter.LetGoImages();
    file[last] = 'n';
    EXPECT_EQ(Opened(names), kName);
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 2);

    // The name's NUL overwritten: the library would copy the name on past its message.
    m_vetter.LetGoImages();
    file[last + 1] = 'X';
    EXPECT_EQ(Opened(names), "refused");
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 2);
}

// Between the walk and the check: the checker and the library get the image walked, whatever the
// file holds by then; the next walk finds the change. The file lies in shared memory, whose
// times a write through a mapping never moves: its identity stays as it was walked.
using InPlaceChanges::Change;

class ChangedBeforeTheCheck : public HdfImageTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedBeforeTheCheck, TheCheckAndTheLibraryReadTheImageWalked) {
    const Descriptor memory(InSharedMemory(m_path));
    ASSERT_TRUE(memory.IsOpen());
    m_path = "/proc/self/fd/" + std::to_string(memory.Get());
    Mapped file(m_path);
    const size_t at = file.Find(kName);
    ASSERT_NE(at, std::string::npos);
    const size_t changed = InPlaceChanges::Where(GetParam(), at, kName);
    const std::string& bytes = GetParam().bytes;
    m_limits.SetBeforeCheck([&] {
        for (size_t i = 0; i < bytes.size(); ++i) {
            file[changed + i] = static_cast<uint8_t>(bytes[i]);
        }
    });
    const std::vector<std::string> names = {kName, "Korvante_Versioo"};
    const uint64_t before = m_vetter.ChecksAsked();
    EXPECT_EQ(Opened(names), kName);
    m_limits.SetBeforeCheck(nullptr);
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 1);

    m_vetter.LetGoImages();
    EXPECT_EQ(Opened(names),
              GetParam().refused ? "refused" : InPlaceChanges::NameAfter(GetParam(), kName));
}

INSTANTIATE_TEST_SUITE_P(HdfImageTest, ChangedBeforeTheCheck,
                         ::testing::ValuesIn(InPlaceChanges::Of(false)), InPlaceChanges::Named);

// Chn1's chunks pointed at Chn2's: both datasets are refused, the rest of the file reads.
TEST_F(HdfImageTest, ChunksSharedByTwoDatasetsRefuseBoth) {
    ASSERT_EQ(DamagedTrees::Fault(m_path, m_folder, "shared", "chunks_shared", "Chn1"), "");
    // The objects each walk finds damaged: none in the file as written.
    auto damagedIn = [&](const std::string& name) {
        const std::string path = m_folder + "/" + name + ".h5";
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const HdfTrees::Result walked = m_vetter.Walk(descriptor);
        ::close(descriptor);
        EXPECT_EQ(ServerReasonText::Fill(walked.refusal), "") << name;
        return walked.checked ? walked.checked->Damaged() : std::vector<uint64_t>{1};
    };
    EXPECT_TRUE(damagedIn("own").empty());
    const std::vector<uint64_t> damaged = damagedIn("shared");
    std::vector<uint64_t> expected;
    // The datasets' headers, as the library finds them.
    {
        HdfLock lock(Manager());
        const hid_t file = H5Fopen((m_folder + "/shared.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        for (const char* name : {"Chn1", "Chn2"}) {
            H5O_info_t info{};
            ASSERT_GE(H5Oget_info_by_name2(file, name, &info, H5O_INFO_BASIC, H5P_DEFAULT), 0);
            expected.push_back(info.addr);
        }
        H5Fclose(file);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(damaged, expected);
    HdfReader reader(Manager(), "shared", 0, 0);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_NE(reader.GetError().find("chunks it shares with another dataset"), std::string::npos)
        << reader.GetError();
    EXPECT_FALSE(reader.OpenChannels(true));
}

// The checked bytes of the process within a budget: an open past it is refused with a text that
// says so; once the other file is closed and its kept image let go, it opens.
TEST_F(HdfImageTest, AnOpenPastTheBudgetIsRefusedAndSaysSo) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "other.h5", kFrames, kNrChn, kMult), "");
    auto first = std::make_unique<HdfReader>(Manager(), "own", 0, 0);
    ASSERT_TRUE(first->IsValid()) << first->GetError();
    // Room for a page more than the open file's image takes: not for a second image.
    m_limits.budgetBytes = m_vetter.Budget().Used() + 4096;
    {
        HdfReader second(Manager(), "other", 0, 0);
        EXPECT_FALSE(second.IsValid());
        EXPECT_EQ(second.GetError(),
                  "File other.h5 couldn't be opened: " + m_vetter.OverBudgetText());
    }
    first.reset();
    HdfReader second(Manager(), "other", 0, 0);
    EXPECT_TRUE(second.IsValid()) << second.GetError();
}

// This process out of descriptors for an image: the file is refused this time, and no verdict
// is kept on it, so it opens once descriptors are to be had again.
TEST_F(HdfImageTest, AShortageOfThisProcessIsNoVerdictOnTheFile) {
    const int readable = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readable, 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit tight = limit;
    tight.rlim_cur = static_cast<rlim_t>(readable) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Every free descriptor below the limit taken too.
    std::vector<int> taken;
    for (int copy = ::dup(readable); copy >= 0; copy = ::dup(readable)) {
        taken.push_back(copy);
    }
    const bool refused = m_vetter.Vet(readable) == nullptr;
    for (const int copy : taken) {
        ::close(copy);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(refused);
    EXPECT_NE(m_vetter.Vet(readable), nullptr);
    ::close(readable);
}

// A root whose attribute values take more than a recording's may: refused, and the reason names
// the bound (20 values of 60,000 bytes, kept densely as the newest format does).
TEST_F(HdfImageTest, ARefusalForABoundNamesTheBound) {
    // A root of twenty values of 60,000 bytes, or of 120 attributes of no value whose
    // compound types take some 11 KiB each: one object beyond its bound either way.
    const auto write = [&](const char* name, bool types) {
        HdfLock lock(Manager());
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        const hid_t file = H5Fcreate((m_folder + "/" + name + ".h5").c_str(), H5F_ACC_EXCL,
                                     H5P_DEFAULT, access);
        H5Pclose(access);
        ASSERT_GE(file, 0);
        const std::vector<uint8_t> value(60000, 'v');
        const hsize_t count = value.size();
        const hid_t space = types ? H5Screate(H5S_NULL) : H5Screate_simple(1, &count, nullptr);
        hid_t type = H5Tcopy(H5T_NATIVE_UCHAR);
        if (types) {
            H5Tclose(type);
            type = H5Tcreate(H5T_COMPOUND, 500);
            for (int m = 0; m < 500; ++m) {
                H5Tinsert(type, ("member" + std::to_string(m)).c_str(), m, H5T_NATIVE_UCHAR);
            }
        }
        for (int a = 0; a < (types ? 120 : 20); ++a) {
            const std::string attributeName = "Large" + std::to_string(a);
            const hid_t attribute =
                H5Acreate2(file, attributeName.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(attribute, 0) << attributeName;
            if (!types) {
                EXPECT_GE(H5Awrite(attribute, H5T_NATIVE_UCHAR, value.data()), 0);
            }
            H5Aclose(attribute);
        }
        H5Tclose(type);
        H5Sclose(space);
        H5Fclose(file);
    };
    write("values", false);
    write("types", true);
    EXPECT_EQ(HdfReader(Manager(), "values", 0, 0).GetError(),
              "File values.h5 couldn't be opened: it holds more attribute "
              "values than a recording may: 1 MiB.");
    EXPECT_EQ(HdfReader(Manager(), "types", 0, 0).GetError(),
              "File types.h5 couldn't be opened: its attribute names and datatypes take more "
              "than a recording's may: 1 MiB.");
}

// A recording whose structures take more than one recording may keep (a chunk index of a
// thousand one-row chunks per dataset, with the bound lowered to 64 KiB; the server's writer needs
// millions to reach its 256 MiB): refused for that bound, not for a structure "outside the file",
// where the walk's read failed because the image was full.
TEST_F(HdfImageTest, StructuresBeyondWhatARecordingMayKeepSayTheBound) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "many.h5", 1000, 1, 1), "");
    m_limits.imageBytes = 64 << 10;
    EXPECT_EQ(HdfReader(Manager(), "many", 0, 0).GetError(),
              "File many.h5 couldn't be opened: its structures take more room than a "
              "recording's may: 64 KiB.");
}

// Hundreds of files opened one after another at a soft limit of descriptors far below their
// number: every one opens, and the process holds as many descriptors afterwards as before (a
// kept image holds its bytes, not a descriptor).
TEST_F(HdfImageTest, KeptImagesHoldNoDescriptors) {
    constexpr int kFiles = 300;
    for (int f = 0; f < kFiles; ++f) {
        std::filesystem::copy_file(m_path, m_folder + "/copy" + std::to_string(f) + ".h5");
    }
    ASSERT_NE(Opened({kName}), "refused");  // the checker program runs
    const size_t before = Descriptors();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit low = limit;
    low.rlim_cur = static_cast<rlim_t>(before) + 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    int opened = 0;
    for (int f = 0; f < kFiles; ++f) {
        m_path = m_folder + "/copy" + std::to_string(f) + ".h5";
        opened += Opened({kName}) == kName ? 1 : 0;
    }
    const size_t after = Descriptors();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(opened, kFiles);
    EXPECT_EQ(after, before);
}

// Files opened at once whose images do not all fit the budget: the walks short of room wait while
// others grow, so some open rather than none, and the rest are refused saying why; none waits
// for ever. One at a time, each opens.
TEST_F(HdfImageTest, OpensAtOnceBeyondTheBudgetOpenSomeAndRefuseTheRest) {
    constexpr int kFiles = 6;
    for (int f = 0; f < kFiles; ++f) {
        ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "burst" + std::to_string(f) + ".h5", kFrames,
                                       kNrChn, kMult),
                  "");
    }
    uint64_t image = 0;
    {
        const int descriptor = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        const HdfTrees::Result walked = m_vetter.Walk(descriptor);
        ::close(descriptor);
        ASSERT_TRUE(walked.checked);
        image = walked.checked->KeptBytes();
    }
    // Room for two images and a half beside what the process keeps now.
    m_limits.budgetBytes = m_vetter.Budget().Used() + image * 5 / 2;
    std::vector<std::unique_ptr<HdfReader>> readers(kFiles);
    std::vector<std::thread> opens;
    for (int f = 0; f < kFiles; ++f) {
        opens.emplace_back([&, f] {
            readers[f] = std::make_unique<HdfReader>(Manager(), "burst" + std::to_string(f), 0, 0);
        });
    }
    for (std::thread& open : opens) {
        open.join();
    }
    int opened = 0;
    for (int f = 0; f < kFiles; ++f) {
        if (readers[f]->IsValid()) {
            ++opened;
        } else {
            EXPECT_EQ(readers[f]->GetError(),
                      "File burst" + std::to_string(f) +
                          ".h5 couldn't be opened: " + m_vetter.OverBudgetText());
        }
    }
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 2);
    readers.clear();
    for (int f = 0; f < kFiles; ++f) {
        HdfReader one(Manager(), "burst" + std::to_string(f), 0, 0);
        EXPECT_TRUE(one.IsValid()) << one.GetError();
    }
}

// A region the child is handed must be an image whole and in order before it reads from it.
struct Damage {
    const char* name;
    size_t field;  // of the header, in 8-byte words (the magic is word 0)
    uint64_t value;
};

TEST_F(HdfImageTest, TheChildRebuildsOnlyAWholeImage) {
    const int descriptor = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    HdfTrees::Result walked = m_vetter.Walk(descriptor);
    ::close(descriptor);
    ASSERT_TRUE(walked.checked);
    const HdfCheckedFile& image = *walked.checked;
    const int region = image.ShareRegion();
    ASSERT_GE(region, 0);
    std::vector<uint8_t> bytes(image.KeptBytes());
    ASSERT_EQ(::pread(region, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    // The sealed region can no longer be written through any descriptor.
    EXPECT_LT(::pwrite(region, bytes.data(), 1, 0), 0);
    ::close(region);

    // A copy of the region with one word of its header changed.
    auto rebuilt = [&](size_t field, uint64_t value, bool change) {
        std::vector<uint8_t> copy = bytes;
        if (change) {
            std::memcpy(copy.data() + 8 * field, &value, 8);
        }
        const int memory = ::memfd_create("image", MFD_CLOEXEC);
        EXPECT_EQ(::write(memory, copy.data(), copy.size()), static_cast<ssize_t>(copy.size()));
        return HdfCheckedFile::FromRegion(memory, image.Identity());
    };
    const auto same = rebuilt(0, 0, false);
    ASSERT_TRUE(same);
    std::vector<uint8_t> walkedBytes(64);
    std::vector<uint8_t> rebuiltBytes(64);
    ASSERT_TRUE(image.ReadChecked(0, 64, walkedBytes.data()));
    ASSERT_TRUE(same->ReadChecked(0, 64, rebuiltBytes.data()));
    EXPECT_EQ(rebuiltBytes, walkedBytes);
    EXPECT_EQ(same->Damaged(), image.Damaged());
    EXPECT_EQ(same->FileEnd(), image.FileEnd());

    // Words of the header: 5 bytesAt, 6 bytesEnd, 7 runsAt, 8 runs, 9 startsAt, 10 starts,
    // 11 dataAt, 12 data, 15 total.
    const Damage damages[] = {
        {"magic", 0, 0},
        {"bytes end beyond the region", 6, uint64_t{1} << 40},
        {"runs beyond the region", 8, uint64_t{1} << 40},
        {"runs misaligned", 7, 1},
        {"runs read from the header", 7, 5 * 8},
        {"starts beyond the region", 10, UINT64_MAX / 8},
        {"data beyond the region", 12, UINT64_MAX / 16 + 1},
        {"total other than its size", 15, 1},
    };
    for (const Damage& d : damages) {
        EXPECT_FALSE(rebuilt(d.field, d.value, true)) << d.name;
    }
}

}  // namespace
