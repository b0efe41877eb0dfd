// Names: a journal dies with its save, so a link of it kept by another hand undoes nothing; a
// second name made for a journal as it is made keeps the save from trusting it, and says where;
// a recording of several names is not edited, and an open of one name finds the journal beside
// another.
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/edit/JournalFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using JournalTests::EditedFormats;
using JournalTests::File;
using JournalTests::FormatName;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::Kind;
using JournalTests::OneOk;
using JournalTests::Settle;

class JournalLinks : public EditedFormats {};

// A journal dies with its save: a hard link to it kept by another hand while the edit is saved,
// rolled back by a failed save, or rolled back by the next open, and put back at the journal's
// name once the same edit was saved, undoes nothing. Its next open removes it; the recording
// keeps the edit.
TEST_P(JournalLinks, AKeptLinkOfAJournalUndoesNothing) {
    // The edit's new text, as our reader reads it: the newest format's headers also keep the
    // time of their change, which differs from save to save.
    const auto edited = [&](const std::string& path) {
        HdfPropertyReader reader(true, path, Manager());
        return reader.IsOpened() && reader.attributes.count("Site") == 1;
    };
    enum class Kept { kSaved, kFailedSave, kOpen };
    for (const Kept kept : {Kept::kSaved, Kept::kFailedSave, Kept::kOpen}) {
        const std::string path = "kept" + std::to_string(static_cast<int>(kept)) + ".h5";
        SCOPED_TRACE(path);
        Copy(path);
        // The link is made just before the journal is cut.
        bool linked = false;
        const auto linkAtTheCut = [&](const DiskStep& step) {
            if (!linked && step.kind == Kind::kResize && step.file == File::kJournal) {
                fs::create_hard_link(Journal(path), "kept");
                linked = true;
            }
            return 0;
        };
        if (kept == Kept::kSaved) {
            m_disk.SetScript(linkAtTheCut);
            EXPECT_EQ(Edit(path), "");
        } else if (kept == Kept::kFailedSave) {
            bool failed = false;
            m_disk.SetScript([&](const DiskStep& step) {
                if (!failed && step.kind == Kind::kSync && step.file == File::kRecording) {
                    failed = true;
                    return ENOSPC;
                }
                return failed ? linkAtTheCut(step) : 0;
            });
            EXPECT_NE(Edit(path), "");
            m_disk.SetScript(nullptr);
            EXPECT_TRUE(ReadFile(path) == m_original);
            EXPECT_EQ(Edit(path), "");
        } else {
            KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, path);
            m_disk.SetScript(linkAtTheCut);
            EXPECT_TRUE(Settle(path, nullptr, nullptr, m_disk));
            m_disk.SetScript(nullptr);
            EXPECT_TRUE(ReadFile(path) == m_original);
            EXPECT_EQ(Edit(path), "");
        }
        m_disk.SetScript(nullptr);
        ASSERT_TRUE(linked);
        ASSERT_TRUE(edited(path));
        const std::string saved = ReadFile(path);
        fs::rename("kept", Journal(path));
        std::string why;
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_TRUE(ReadFile(path) == saved);
        EXPECT_FALSE(fs::exists(Journal(path)));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JournalLinks, ::testing::Bool(), FormatName);

class JournalNames : public HotJournal {};

// A disk on which a second name is made for every journal as it is made, as another user may
// where the system lets users link files they do not own.
class LinkingDisk : public ScriptedDisk {
public:
    explicit LinkingDisk(std::string link) : m_link(std::move(link)) {}
    int Create(int folder, const std::string& name) override {
        const int made = ScriptedDisk::Create(folder, name);
        if (made >= 0) {
            ::linkat(folder, name.c_str(), AT_FDCWD, m_link.c_str(), 0);
        }
        return made;
    }

private:
    std::string m_link;
};

// The save refuses a journal that got a second name as it was made, names it where it lies in
// the journal's folder, and says how the system keeps others from doing so. The recording is as
// it was; the second name is left cut to nothing.
TEST_F(JournalNames, ASecondNameMadeAsTheJournalIsMadeIsSaid) {
    fs::create_directory("elsewhere");
    struct Case {
        const char* path;
        const char* link;
        const char* said;
    };
    const Case cases[] = {
        {"here.h5", "spare",
         "The parameters couldn't be written: here.h5-journal could not be kept: a second name, "
         "spare, was made for it as it was made, so the next open would not trust it; with "
         "fs.protected_hardlinks = 1 only its owner may make one."},
        {"there.h5", "elsewhere/spare",
         "The parameters couldn't be written: there.h5-journal could not be kept: a second name "
         "outside its folder was made for it as it was made, so the next open would not trust "
         "it; with fs.protected_hardlinks = 1 only its owner may make one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Copy(c.path);
        LinkingDisk disk(c.link);
        HdfPropertyWriter writer(c.path, Manager(), disk);
        OneOk(writer);
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), c.said);
        EXPECT_TRUE(ReadFile(c.path) == m_original);
        EXPECT_FALSE(fs::exists(Journal(c.path)));
        EXPECT_EQ(fs::file_size(c.link), 0u);
        fs::remove(c.link);
    }
}

// An edit of a recording of several names is refused: no journal can lie beside a name other
// than the one it is found by. One cut short before the second name was made is found beside
// the first name by an open of the second, and undone.
TEST_F(JournalNames, ARecordingOfSeveralNames) {
    Copy("one.h5");
    fs::create_hard_link("one.h5", "two.h5");
    EXPECT_EQ(Edit("two.h5"),
              "The parameters couldn't be written: the recording has more than one name (a hard "
              "link), and only a recording of one name is edited.");
    EXPECT_TRUE(ReadFile("one.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("two.h5")));

    Hot("first.h5");
    fs::create_hard_link("first.h5", "second.h5");
    HdfPropertyReader reader(true, "second.h5", Manager());
    EXPECT_TRUE(reader.IsOpened());
    EXPECT_TRUE(ReadFile("first.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("first.h5")));
}

}  // namespace
