// Extension settings and "KorvanteExtension.conf": the file's lines, what reading keeps and
// drops, and how setters save.
#include "computation/ExtensionManager.h"
#include "platform/DurableFile.h"
#include "platform/ExtensionFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A working folder and an extensions folder holding "a.so" and "b.so".
class ExtensionManagerTest : public ::testing::Test {
protected:
    // Points the process-wide extension folder at a fresh folder and moves the working directory
    // into the work folder, so "KorvanteExtension.conf" is read and written there; TearDown undoes
    // both before deleting.
    void SetUp() override {
        m_work = TestPaths::MakeTempDir("korvante-extconf");
        m_extensions = m_work + "/extensions";
        std::filesystem::create_directory(m_extensions);
        std::ofstream(m_extensions + "/a.so") << "a";
        std::ofstream(m_extensions + "/b.so") << "b";
        ExtensionFolder::Set(m_extensions);
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_work);
    }
    void TearDown() override {
        // The old directory is restored before remove_all, so the process is not left sitting in a
        // deleted folder.
        std::filesystem::current_path(m_oldFolder);
        ExtensionFolder::Set("");
        std::filesystem::remove_all(m_work);
    }

    struct Entry {
        bool present;
        std::string path;
        uint32_t selection;
        std::vector<double> params;
    };
    // The parameter count is in/out: it goes in as the buffer's capacity (100) and comes back as
    // the number written, so params is shrunk to exactly what the entry holds.
    static Entry Get(ExtensionManager& manager, int32_t key) {
        Entry entry;
        entry.present = manager.GetExtension(key, &entry.path);
        uint32_t count = 100;
        entry.params.resize(100);
        manager.GetExtensionParam(key, &entry.selection, &count, entry.params.data());
        entry.params.resize(count);
        return entry;
    }

    std::string m_work;
    std::string m_extensions;
    std::filesystem::path m_oldFolder;
};

// A new manager with no file holds only key -1, the data port entry, with a fixed library name and
// no parameters; both flags are off.
TEST_F(ExtensionManagerTest, FreshSettingsHoldOnlyTheDataPortEntry) {
    ExtensionManager manager;
    Entry dataPort = Get(manager, -1);
    EXPECT_TRUE(dataPort.present);
    EXPECT_EQ(dataPort.path, "KorvanteDataPort.dll");
    EXPECT_EQ(dataPort.selection, 0u);
    EXPECT_TRUE(dataPort.params.empty());
    EXPECT_FALSE(Get(manager, 0).present);
    bool addRaw = true;
    bool split = true;
    manager.GetOptions(&addRaw, &split);
    EXPECT_FALSE(addRaw);
    EXPECT_FALSE(split);
    EXPECT_EQ(manager.FormatConfig(), "AddRaw: no\nSplitChn: no\n");
}

// Entries are written in ascending key order whatever the order they were set in (0 before 5).
// Parameters use default stream formatting, each followed by ';': 100000 stays, 1000000 becomes
// 1e+06.
TEST_F(ExtensionManagerTest, SettersWriteTheWholeFileInItsOrderWithoutNegativeKeys) {
    ExtensionManager manager;
    manager.SetOptions(true, false);
    EXPECT_FALSE(std::filesystem::exists("KorvanteExtension.conf"));  // flags alone are not saved
    const double params[] = {0.1, 100000, 1000000, 1.5, -0.25};
    ASSERT_TRUE(manager.SetExtension(5, "b.so"));
    // Parameters are set on key 0 before it has a library; the later SetExtension keeps selection
    // 3 and the five values, as the file shows.
    ASSERT_TRUE(manager.SetExtensionParam(0, 3, 5, params));
    ASSERT_TRUE(manager.SetExtension(0, "a.so"));
    // Key -3 has no library yet, and the call still succeeds, creating an in-memory entry with an
    // empty path.
    ASSERT_TRUE(manager.SetExtensionParam(-3, 7, 1, params));
    EXPECT_EQ(TestPaths::ReadWhole("KorvanteExtension.conf"),
              "AddRaw: yes\nSplitChn: no\n"
              "Level: 0\nExtension-File: a.so\nSelection: 3\nParamLen: 5\n"
              "Param: 0.1;100000;1e+06;1.5;-0.25;\n"
              "Level: 5\nExtension-File: b.so\nSelection: 0\nParamLen: 0\nParam: \n");
    EXPECT_EQ(TestPaths::TemporariesOf("KorvanteExtension.conf"), std::vector<std::string>{});

    // The negative entry lives in memory only; its library need not exist.
    Entry level = Get(manager, -3);
    EXPECT_EQ(level.path, "");
    EXPECT_EQ(level.selection, 7u);

    // A second manager reads the saved file: key 0 returns intact, -3 is absent, and AddRaw "yes"
    // survived because a later setter saved it with the entries.
    ExtensionManager reread;
    Entry entry = Get(reread, 0);
    EXPECT_EQ(entry.path, "a.so");
    EXPECT_EQ(entry.selection, 3u);
    EXPECT_EQ(entry.params, std::vector<double>(params, params + 5));
    EXPECT_FALSE(Get(reread, -3).present);
    bool addRaw = false;
    // GetOptions accepts nullptr for a flag the caller does not want.
    reread.GetOptions(&addRaw, nullptr);
    EXPECT_TRUE(addRaw);
}

TEST_F(ExtensionManagerTest, LibraryNamesAreCheckedWhereTheyLive) {
    ExtensionManager manager;
    // A refused name returns false and leaves no entry and no file behind.
    EXPECT_FALSE(manager.SetExtension(0, "missing.so"));
    EXPECT_FALSE(manager.SetExtension(0, ""));
    // A line end would split the file's lines: refused even for an existing file.
    std::ofstream(m_extensions + "/c\n.so") << "c";
    EXPECT_FALSE(manager.SetExtension(0, "c\n.so"));
    EXPECT_FALSE(Get(manager, 0).present);
    EXPECT_FALSE(std::filesystem::exists("KorvanteExtension.conf"));
    // A plain name is looked for in the extensions folder only; a path the user chose as is.
    std::ofstream("a.so") << "not this one";
    std::filesystem::remove(m_extensions + "/a.so");
    EXPECT_FALSE(manager.SetExtension(0, "a.so"));
    EXPECT_TRUE(manager.SetExtension(0, m_work + "/a.so"));
    EXPECT_EQ(Get(manager, 0).path, m_work + "/a.so");
}

TEST_F(ExtensionManagerTest, ParametersReplaceTheEntryButKeepItsLibrary) {
    ExtensionManager manager;
    const double ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(manager.SetExtension(2, "a.so"));
    ASSERT_TRUE(manager.SetExtensionParam(2, 9, 10, ten));
    uint32_t selection = 0;
    // Ten values are stored, but only four slots are offered: the first four come back and count
    // stays 4.
    uint32_t count = 4;
    double out[4] = {};
    EXPECT_TRUE(manager.GetExtensionParam(2, &selection, &count, out));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(out[3], 4.0);
    // A count of 0 clears the list and sets the selection, but the library path stays a.so.
    ASSERT_TRUE(manager.SetExtensionParam(2, 1, 0, ten));
    Entry entry = Get(manager, 2);
    EXPECT_EQ(entry.path, "a.so");
    EXPECT_EQ(entry.selection, 1u);
    EXPECT_TRUE(entry.params.empty());
    count = 4;
    // An unknown key returns false and zeroes both selection and count.
    EXPECT_FALSE(manager.GetExtensionParam(7, &selection, &count, out));
    EXPECT_EQ(selection, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(ExtensionManagerTest, FailedWriteKeepsTheOldFile) {
    bool full = false;
    // The hook is asked at each DurableFile step; returning ENOSPC at kWrite makes that save fail
    // once full is set.
    ExtensionManager manager([&](DurableFile::Step step) {
        return full && step == DurableFile::Step::kWrite ? ENOSPC : 0;
    });
    ASSERT_TRUE(manager.SetExtension(0, "a.so"));
    const std::string before = TestPaths::ReadWhole("KorvanteExtension.conf");
    full = true;
    // The setter still reports success even though its save failed, yet the file keeps its earlier
    // contents and no temporary file is left beside it.
    ASSERT_TRUE(manager.SetExtension(1, "b.so"));
    EXPECT_EQ(TestPaths::ReadWhole("KorvanteExtension.conf"), before);
    EXPECT_EQ(TestPaths::TemporariesOf("KorvanteExtension.conf"), std::vector<std::string>{});
}

// The last save happens at SetExtension, before SetOptions, and nothing saves the flags
// afterwards, so the restarted manager reads both flags as "no".
TEST_F(ExtensionManagerTest, OptionsWithoutASaveAreLostOnRestart) {
    {
        ExtensionManager manager;
        ASSERT_TRUE(manager.SetExtension(0, "a.so"));
        manager.SetOptions(true, true);
    }
    ExtensionManager restarted;
    bool addRaw = true;
    bool split = true;
    restarted.GetOptions(&addRaw, &split);
    EXPECT_FALSE(addRaw);
    EXPECT_FALSE(split);
}

struct ReadCase {
    const char* name;
    const char* text;
    // Expected entries "key=path|selection|p1,p2,..." in key order, or "-" for none beyond -1.
    const char* entries;
    bool addRaw;
    bool splitChn;
};

// Walks keys -5 to 9, skipping -1 and absent keys, and writes "key=path|selection|v1,v2" per
// entry, joined by spaces, or "-" if none; keys outside that range are never seen.
std::string Describe(ExtensionManager& manager) {
    std::string out;
    for (int32_t key = -5; key <= 9; ++key) {
        std::string path;
        if (key == -1 || !manager.GetExtension(key, &path)) {
            continue;
        }
        uint32_t selection = 0;
        uint32_t count = 100;
        double values[100];
        manager.GetExtensionParam(key, &selection, &count, values);
        std::ostringstream entry;
        entry << key << "=" << path << "|" << selection << "|";
        for (uint32_t i = 0; i < count; ++i) {
            entry << (i ? "," : "") << values[i];
        }
        out += (out.empty() ? "" : " ") + entry.str();
    }
    return out.empty() ? "-" : out;
}

class ExtensionFileReadTest : public ExtensionManagerTest,
                              public ::testing::WithParamInterface<ReadCase> {};

// Whatever the text holds, the data port entry under key -1 keeps its fixed library name.
TEST_P(ExtensionFileReadTest, KeepsWhatTheRulesKeep) {
    ExtensionManager manager;
    std::istringstream in(GetParam().text);
    manager.ParseConfig(in);
    EXPECT_EQ(Describe(manager), GetParam().entries);
    bool addRaw = false;
    bool split = false;
    manager.GetOptions(&addRaw, &split);
    EXPECT_EQ(addRaw, GetParam().addRaw);
    EXPECT_EQ(split, GetParam().splitChn);
    std::string dataPort;
    manager.GetExtension(-1, &dataPort);
    EXPECT_EQ(dataPort, "KorvanteDataPort.dll");
}

// Builds one five-line entry block by string-literal concatenation, so every argument must be a
// literal.
#define GROUP(key, file, sel, len, param)                                          \
    "Level: " key "\nExtension-File: " file "\nSelection: " sel "\nParamLen: " len \
    "\nParam: " param "\n"

// A missing parameter is read as 0 ("1;2" with count 3 gives 1,2,0), but an empty piece after a
// final ';' ends reading, as do a bad key, a selection above int32, and a non-number. A negative
// or huge count drops only its group. A missing library keeps an empty entry with selection 0 and
// no values. The first group of a key wins, a group for -1 is ignored, and a group without its
// Param line is dropped.
const ReadCase kReadCases[] = {
    {"Empty", "", "-", false, false},
    {"Flags", "AddRaw: yes\nSplitChn: yes\n", "-", true, true},
    {"CapitalYesIsNotYes", "AddRaw: Yes\nSplitChn: yes\n", "-", false, true},
    {"CrlfLineEnds",
     "AddRaw: yes\r\nSplitChn: no\r\nLevel: 0\r\nExtension-File: a.so\r\nSelection: 2\r\n"
     "ParamLen: 1\r\nParam: 0.5;\r\n",
     "0=a.so|2|0.5", true, false},
    {"FewerParametersThanCountAreZero",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "3", "1;2"), "0=a.so|1|1,2,0", false,
     false},
    {"EmptyPieceAfterLastSemicolonEndsReading",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "3", "1;2;")
         GROUP("1", "b.so", "1", "0", ""),
     "-", false, false},
    {"MoreParametersThanCountAreIgnored",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "2", "1;2;3;"), "0=a.so|1|1,2", false,
     false},
    {"MissingLibraryKeepsAnEmptyEntry",
     "AddRaw: no\nSplitChn: no\n" GROUP("3", "gone.so", "4", "2", "1;2;")
         GROUP("4", "b.so", "5", "0", ""),
     "3=|0| 4=b.so|5|", false, false},
    {"SelectionAboveInt32EndsReading",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "0", "")
         GROUP("1", "a.so", "4294967295", "0", "") GROUP("2", "a.so", "1", "0", ""),
     "0=a.so|1|", false, false},
    {"NegativeCountSkipsOnlyItsGroup",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "-2", "1;")
         GROUP("1", "b.so", "2", "0", ""),
     "1=b.so|2|", false, false},
    {"HugeCountSkipsOnlyItsGroup",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "2000000", "1;")
         GROUP("1", "b.so", "2", "0", ""),
     "1=b.so|2|", false, false},
    {"FirstGroupOfAKeyWinsAndTheDataPortEntryStays",
     "AddRaw: no\nSplitChn: no\n" GROUP("2", "a.so", "1", "0", "") GROUP("2", "b.so", "2", "0", "")
         GROUP("-1", "a.so", "9", "0", ""),
     "2=a.so|1|", false, false},
    {"BadKeyEndsReading",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "0", "") GROUP("x", "a.so", "1", "0", "")
         GROUP("2", "a.so", "1", "0", ""),
     "0=a.so|1|", false, false},
    {"IncompleteGroupIsDropped",
     "AddRaw: no\nSplitChn: no\nLevel: 0\nExtension-File: a.so\nSelection: 1\nParamLen: 0\n", "-",
     false, false},
    {"NoNumberInParametersEndsReading",
     "AddRaw: no\nSplitChn: no\n" GROUP("0", "a.so", "1", "1", "x;")
         GROUP("1", "b.so", "1", "0", ""),
     "-", false, false},
};

// Each case's name becomes its test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Files, ExtensionFileReadTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

// The missing gone.so is loaded as an empty entry, and the next save writes it back as Level 0
// with an empty file name, selection 0 and no values, ahead of the new Level 1.
TEST_F(ExtensionManagerTest, EntryOfAVanishedLibraryIsSavedWithAnEmptyPath) {
    std::ofstream("KorvanteExtension.conf")
        << "AddRaw: no\nSplitChn: no\n" GROUP("0", "gone.so", "4", "1", "2;");
    ExtensionManager manager;
    ASSERT_TRUE(manager.SetExtension(1, "a.so"));
    EXPECT_EQ(TestPaths::ReadWhole("KorvanteExtension.conf"),
              "AddRaw: no\nSplitChn: no\n"
              "Level: 0\nExtension-File: \nSelection: 0\nParamLen: 0\nParam: \n"
              "Level: 1\nExtension-File: a.so\nSelection: 0\nParamLen: 0\nParam: \n");
}

}  // namespace
