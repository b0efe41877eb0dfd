// Our walk of a recording's trees against files of the layouts other writers produce
// (tests/recording/other_layouts.py): every index kind of the newest format, links and
// attributes kept in fractal heaps, trees of several levels, removed links and a user block. A
// walk that refused any of them would make a good file unreadable; the newest-format
// recordings, whose chunk indexes have many blocks, must read frame for frame.
#include "public/ServerReasonText.h"
#include "recording/HdfReader.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using RecordingFixtures::kMult;
using RecordingFixtures::kN;
using RecordingFixtures::kNrChn;
// As other_layouts.py writes its recordings.
constexpr uint32_t kRecordingFrames = 2000;

class OtherLayouts : public RecordingFolder {
protected:
    // Writes the layouts into the test's folder; their names.
    std::vector<std::string> Write() {
        std::vector<std::string> names;
        EXPECT_EQ(RecordingFixtures::MakeOtherLayouts(m_folder, names), "");
        return names;
    }
};

TEST_F(OtherLayouts, WalkWithoutARefusalAndOpen) {
    const std::vector<std::string> names = Write();
    ASSERT_GE(names.size(), 12u);
    for (const std::string& name : names) {
        const std::string path = m_folder + "/" + name + ".h5";
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << path;
        const HdfTrees::Result walked = HdfVetting::Process().Walk(descriptor);
        ::close(descriptor);
        EXPECT_EQ(ServerReasonText::Fill(walked.refusal), "") << name;
        ASSERT_TRUE(walked.checked) << name;
        EXPECT_TRUE(walked.checked->Damaged().empty())
            << name << ": " << walked.checked->Damaged().size() << " damaged";
        const int64_t file = Manager().OpenToRead(path);
        EXPECT_GE(file, 0) << name;
        if (file >= 0) {
            HdfLock lock(Manager());
            Manager().CloseRead(file);
        }
    }
}

TEST_F(OtherLayouts, NewestFormatRecordingsReadFrameForFrame) {
    Write();
    for (const std::string name : {"recording_latest", "recording_latest_deflated"}) {
        HdfReader reader(Manager(), name, 0, 0);
        ASSERT_TRUE(reader.IsValid()) << name << ": " << reader.GetError();
        ASSERT_TRUE(reader.OpenChannels(true)) << name << ": " << reader.GetError();
        std::vector<uint8_t> frame(static_cast<size_t>(kN) * 2 * kNrChn * kMult);
        std::vector<uint8_t> expected;
        uint32_t frames = 0;
        while (reader.ReadFrame(kMult, frame.data(), static_cast<uint32_t>(frame.size())) == 0) {
            RecordingPattern::FillFrame(expected, frames, kN, kNrChn, kMult);
            ASSERT_EQ(frame, expected) << name << " frame " << frames;
            ++frames;
        }
        EXPECT_EQ(frames, kRecordingFrames) << name;
    }
}

}  // namespace
