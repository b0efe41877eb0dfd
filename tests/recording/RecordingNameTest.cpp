// Recording names from clients and settings stay plain file names inside the recording folder;
// file names of new recordings follow the folder and time-stamp rules; open recordings are
// registered so that none is replaced.
#include "recording/HdfManager.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every file below a folder, as relative paths.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files.insert(std::filesystem::relative(entry.path(), folder).string());
    }
    return files;
}

const char* const kHostileNames[] = {
    "",
    ".",
    "..",
    "../victim",
    "../../victim",
    "sub/../../victim",
    "/tmp/victim",
    "rec/inner",
    "..\\victim",
    "a\\b",
    "line\nbreak",
    "cr\r",
    "tab\there",
    "\x1b[31mred",
    "del\x7f",
};

class RecordingName : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        std::filesystem::create_directory("rec");
        ASSERT_TRUE(Manager().SetHdfPath(m_folder + "/rec"));
        std::ofstream("victim.h5") << "precious";
        std::ofstream("rec/victim.h5") << "also precious";
    }
};

TEST_F(RecordingName, HostileNamesAreRefusedAndNothingIsCreatedOrDeleted) {
    const std::set<std::string> before = Listing(m_folder);
    for (const char* name : kHostileNames) {
        EXPECT_EQ(HdfManager::CheckRecordingName(name), HdfManager::kInvalidName) << name;
        EXPECT_EQ(Manager().MakeFileName(name), "") << name;
        EXPECT_EQ(Manager().MakeFilePath(name), "") << name;
        // What a file command does with the name: nothing can be created from it.
        HdfWriter writer(m_observer->GetHdfManager());
        EXPECT_FALSE(
            writer.Create(Manager().MakeFileName(name), 1, 4, 1, {}, false, {}, true, true))
            << name;
    }
    EXPECT_EQ(Listing(m_folder), before);
    EXPECT_EQ(ReadFile("victim.h5"), "precious");
    EXPECT_EQ(ReadFile("rec/victim.h5"), "also precious");
}

TEST_F(RecordingName, PlainNamesResolveInsideTheRecordingFolder) {
    for (const char* name : {"Test", "a..b", "with blank", "ünïcode", ".hidden", "..."}) {
        EXPECT_EQ(HdfManager::CheckRecordingName(name), "") << name;
        EXPECT_EQ(Manager().MakeFileName(name), m_folder + "/rec/" + name + ".h5");
        EXPECT_EQ(Manager().MakeFilePath(name), m_folder + "/rec/" + name);
    }
}

struct FileNameCase {
    const char* name;
    const char* folder;  // below the test folder; "" for none
    bool addTime;
    const char* expected;  // with "<stamp>" for the fourteen-digit local time
};

const FileNameCase kFileNames[] = {
    {"NoFolder", "", false, "Test.h5"},
    {"Folder", "rec", false, "<folder>/Test.h5"},
    {"FolderEndingInSlash", "rec/", false, "<folder>/Test.h5"},
    {"WithTime", "rec", true, "<folder>/Test_<stamp>.h5"},
    {"NoFolderWithTime", "", true, "Test_<stamp>.h5"},
};

TEST_F(RecordingName, FileNamesFollowFolderAndTimeRules) {
    for (const FileNameCase& c : kFileNames) {
        const std::string folder = *c.folder ? m_folder + "/" + c.folder : "";
        Manager().SetHdfPath(folder);
        Manager().SetHdfTime(c.addTime);
        std::string used = "untouched";
        const std::string made = Manager().MakeFileName("Test", &used);
        EXPECT_EQ(used, folder) << c.name;
        std::string shape = c.expected;
        for (const auto& [marker, text] :
             {std::pair<std::string, std::string>{"<folder>", m_folder + "/rec"},
              {"<stamp>", "##############"}}) {
            const size_t at = shape.find(marker);
            if (at != std::string::npos) {
                shape.replace(at, marker.size(), text);
            }
        }
        EXPECT_TRUE(HasShape(made, shape)) << c.name << ": " << made;
    }
}

TEST_F(RecordingName, FileExistsIgnoresATrailingSeparator) {
    EXPECT_TRUE(HdfManager::FileExists("rec/"));
    EXPECT_TRUE(HdfManager::FileExists("victim.h5/"));
    EXPECT_TRUE(HdfManager::FileExists("/"));
    EXPECT_FALSE(HdfManager::FileExists("missing/"));
    EXPECT_FALSE(HdfManager::FileExists(""));
}

TEST_F(RecordingName, OpenRecordingsAreRegisteredUnderOneKeyPerFile) {
    std::filesystem::create_directory("rec/sub");
    HdfManager& manager = Manager();
    EXPECT_FALSE(manager.IsRecordingOpen("rec/a.h5"));
    EXPECT_TRUE(manager.ClaimRecording("rec/a.h5", false));
    EXPECT_TRUE(manager.ClaimRecording("./rec/sub/../a.h5", false));  // readers share
    EXPECT_FALSE(manager.ClaimRecording(m_folder + "/rec/a.h5", true));
    manager.ReleaseRecording("rec/a.h5", false);
    EXPECT_TRUE(manager.IsRecordingOpen("rec/a.h5"));
    manager.ReleaseRecording("rec/a.h5", false);
    EXPECT_FALSE(manager.IsRecordingOpen("rec/a.h5"));
    EXPECT_TRUE(manager.ClaimRecording("rec/a.h5", true));
    EXPECT_FALSE(manager.ClaimRecording("rec/a.h5", true));
    EXPECT_TRUE(manager.ClaimRecording("rec/a.h5", false));  // reading a recording being written
    manager.ReleaseRecording("rec/a.h5", false);
    manager.ReleaseRecording("rec/a.h5", true);
    EXPECT_FALSE(manager.IsRecordingOpen("rec/a.h5"));
}

}  // namespace
