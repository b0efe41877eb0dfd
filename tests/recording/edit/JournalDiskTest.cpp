// An edit settles an edit cut short through the disk it was given, the one it saves through.
#include "public/ServerReasonText.h"
#include "recording/edit/JournalFixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using JournalTests::File;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::Kind;

class JournalDisks : public HotJournal {};

// A read of the journal that the edit's disk fails refuses the edit with the disk's words, and
// the recording and its journal stay as they are.
TEST_F(JournalDisks, AnEditSettlesThroughItsOwnDisk) {
    Hot("rec.h5");
    bool met = false;
    ScriptedDisk disk([&met](const DiskStep& step) {
        met = met || step.file == File::kJournal;
        return step.kind == Kind::kRead && step.file == File::kJournal ? EIO : 0;
    });
    {
        HdfPropertyWriter writer("rec.h5", Manager(), disk);
        EXPECT_EQ(ServerReasonText::Fill(writer.GetError()),
                  "File couldn't be opened: rec.h5-journal could not be read: Input/output "
                  "error.");
    }
    EXPECT_TRUE(met);
    EXPECT_TRUE(ReadFile("rec.h5") == HotRecording());
    EXPECT_TRUE(ReadFile(Journal("rec.h5")) == HotJournalBytes());
}

}  // namespace
