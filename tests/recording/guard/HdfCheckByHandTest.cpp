// korvante-hdfcheck started by hand: a file on its standard input is judged as the server's open
// judges it (its walk, its checker's child under the same limits and heap checks, its readers'
// open of the file and of its channels), and the verdict is said (exit status 0 passed, 1
// refused), also for a file that is no recording at all; on a terminal, or with --serve on
// anything but a server's socket, it says how it is used and ends with status 2.
#include "core/CommandCodes.h"
#include "public/Levels.h"
#include "recording/HdfReader.h"
#include "support/AttributeTypes.h"
#include "support/DamagedHeaders.h"
#include "support/DamagedTrees.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class HdfCheckByHandTest : public RecordingFolder {
protected:
    // The checker's output and exit status with the file on its standard input: the program's,
    // or another (the tests') in the environment given.
    std::string Check(const std::string& file, int& status,
                      const std::string& program = "korvante-hdfcheck",
                      const std::string& environment = "") {
        return TestPaths::RunCapture(environment + " '" + TestPaths::BinPath(program) + "' < '" +
                                         m_folder + "/" + file + "'",
                                     &status);
    }

    // The refusal of a replay of <name>.h5 through `server`: a raw one, or by the command given
    // (a stored result's, 0x6149); empty where it replays (the replay is stopped).
    static std::string Refusal(ReplayFuzz::Server& server, const std::string& name,
                               uint16_t command = FileCommand::kReplayFile) {
        const TestHost::Bytes payload =
            command == FileCommand::kReplayFile
                ? ReplayFuzz::ReplayPayload(name)
                : ReplayFuzz::WithName(TestHost::Words({0, static_cast<uint32_t>(name.size())}),
                                       name);
        const TestHost::ReplayReply reply =
            TestHost::ParseReplayReply(server.Client().Command(command, payload, 60000));
        if (reply.ok) {
            server.Client().Command(command == FileCommand::kReplayFile
                                        ? FileCommand::kStopReplay
                                        : FileCommand::kStopExtensionReplay);
        }
        return reply.error;
    }

    // The payload of a replay of <name>.h5 at `level` (0x6149: raw data of a file, the level).
    static TestHost::Bytes LevelPayload(const std::string& name, uint32_t level) {
        TestHost::Bytes payload = TestHost::Words({0, 0, static_cast<uint32_t>(name.size())});
        payload.insert(payload.end(), name.begin(), name.end());
        payload = WireBytes::Concat(payload, WireBytes::Word(level));
        payload.resize((payload.size() + 3) / 4 * 4, ' ');
        return payload;
    }
};

TEST_F(HdfCheckByHandTest, SaysTheVerdictOfTheFileOnItsInput) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    std::filesystem::copy_file(m_folder + "/own.h5", m_folder + "/cut.h5");
    std::filesystem::resize_file(m_folder + "/cut.h5",
                                 std::filesystem::file_size(m_folder + "/own.h5") / 2);
    std::ofstream(m_folder + "/passwd") << "root:x:0:0:root:/root:/bin/bash\n";
    struct Case {
        const char* file;
        int status;
        const char* said;  // the shape of the output ('+' digits)
    };
    const Case cases[] = {
        {"own.h5", 0, "passed\n"},
        {"passwd", 1, "refused: it is not an HDF5 file.\n"},
        {"cut.h5", 1, "refused: it ends at +.+ kB where its superblock says +.+ kB.\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string said = Check(c.file, status);
        EXPECT_EQ(status, c.status) << c.file;
        EXPECT_TRUE(HasShape(said, c.said)) << c.file << ": " << said;
    }
}

// Files the server's open refuses for what the walk found in one dataset (a channel's or the time
// table's), for a header the gate refuses, for data outside the file, for a root the library
// cannot read and for what h5py writes by default where a recording holds another form: the
// server's reply and its log say why, and the checker by hand says the same. A file refused only
// because the checker's child wrote past a block of its heap (as a reader that overflows its buffer
// without dying of it would; the tests' checker does so) is refused by hand too: the heap checks
// are the server's.
TEST_F(HdfCheckByHandTest, JudgesAsTheServersOpenDoesAndSaysWhy) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"chn_external"}), "");
    const std::string own = m_folder + "/own.h5";
    const char* const chunkOutside =
        "its dataset Chn1 holds a chunk index with a chunk outside the file.";
    struct Case {
        const char* file;
        const char* fault;   // of damage_trees.py; nullptr: made otherwise
        const char* reason;  // the shape of it ('+' digits)
        const char* tree = "Chn1";
    };
    const char* const timeOutside =
        "its dataset ChnTime holds a chunk index with a chunk outside the file.";
    const Case cases[] = {
        {"beyond", "chunk0_beyond", chunkOutside},
        {"zero", "chunks_zero", chunkOutside},
        {"superblock", "chunk0_superblock", chunkOutside},
        {"shared", "chunks_shared",
         "its dataset Chn1 holds chunks it shares with another dataset."},
        // Both datasets would read the same chunks: each is refused, the first named.
        {"layout", "layout_other",
         "its dataset Chn1 holds a chunk index it shares with another dataset."},
        // The time table is checked as the channels are (the walk finds the same faults in
        // it): no frame's time reads as 0.
        {"time_beyond", "chunk0_beyond", timeOutside, "ChnTime"},
        {"header", nullptr, "its dataset Chn1 has a header that no writer of recordings writes."},
        {"chn_external", nullptr, "its data lives outside the file."},
        {"unknown", nullptr, "the HDF5 library could not read it."},
        // What h5py writes by default, said as what it is.
        {"h5py_version", nullptr,
         "Korvante_Version is text of variable length; a recording holds it as an array of "
         "1-byte integers, one per character."},
        {"h5py_contiguous", nullptr, "Chn1 is not stored in chunks."},
        {"h5py_chunked", nullptr, "Chn1 is not stored in chunks of whole rows."},
        {"chntime_contiguous", nullptr, "ChnTime is not stored in chunks."},
    };
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"h5py_version", "h5py_contiguous", "h5py_chunked",
                                                 "chntime_contiguous"}),
              "");
    for (const Case& c : cases) {
        if (c.fault != nullptr) {
            ASSERT_EQ(DamagedTrees::Fault(own, m_folder, c.file, c.fault, c.tree), "") << c.file;
        }
    }
    // The element size of Chn1's chunks made 4; a message of the root made one of an unknown
    // type that the library must understand.
    ASSERT_EQ(DamagedHeaders::One(own, "Chn1", m_folder, "header", DamagedHeaders::kLayout, 19, 4),
              "");
    constexpr int kAttribute = 0xC;
    ASSERT_EQ(DamagedHeaders::One(own, "/", m_folder, "failing", kAttribute, -4, 0x80), "");
    ASSERT_EQ(DamagedHeaders::One(m_folder + "/failing.h5", "/", m_folder, "unknown", kAttribute,
                                  -8, 0x1F),
              "");

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    for (const Case& c : cases) {
        const std::string name = c.file;
        int status = -1;
        const std::string said = Check(name + ".h5", status);
        EXPECT_EQ(status, 1) << name;
        EXPECT_TRUE(HasShape(said, std::string("refused: ") + c.reason + "\n"))
            << name << ": " << said;
        const std::string refusal = Refusal(server, name);
        const std::string prefix = std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" +
                                   name + ".h5 couldn't be opened: ";
        EXPECT_TRUE(HasShape(refusal, prefix + c.reason)) << name << ": " << refusal;
        EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + refusal)) << name;
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;

    int status = -1;
    EXPECT_EQ(Check("own.h5", status), "passed\n");
    EXPECT_EQ(status, 0);
    const std::string overflowFirst = "KORVANTE_TEST_OVERFLOW_FIRST=1";
    EXPECT_EQ(Check("own.h5", status, VettingLimits::kChecker, overflowFirst),
              "refused: the HDF5 library failed on it.\n");
    EXPECT_EQ(status, 1);
    // The program's checker carries no such step.
    EXPECT_EQ(Check("own.h5", status, "korvante-hdfcheck", overflowFirst), "passed\n");
    EXPECT_EQ(status, 0);
}

// Enumerations whose stated size is not their base's, small and large, alone and nested in an
// array, a compound and a variable-length type: the library would copy their values past a
// buffer at every open. The walk refuses each, naming the attribute, by hand (the sanitizer
// build's checker among them) and in the server's reply and log.
TEST_F(HdfCheckByHandTest, EnumerationsOfAnotherSizeThanTheirBaseAreRefused) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    std::vector<std::string> names;
    for (const AttributeTypes::BrokenType& broken : AttributeTypes::BrokenSizes()) {
        const std::string name = broken.name;
        std::filesystem::copy_file(m_folder + "/own.h5", m_folder + "/" + name + ".h5");
        ASSERT_EQ(AttributeTypes::WriteBroken(m_folder + "/" + name + ".h5", "Gain", broken), "")
            << name;
        names.push_back(name);
    }
    const std::string reason =
        "it holds an attribute \"Gain\" whose datatype has an enumeration whose size is not its "
        "base type's.";
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    for (const std::string& name : names) {
        int status = -1;
        EXPECT_EQ(Check(name + ".h5", status), "refused: " + reason + "\n") << name;
        EXPECT_EQ(status, 1) << name;
        const std::string refusal = Refusal(server, name);
        EXPECT_EQ(refusal, std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" + name +
                               ".h5 couldn't be opened: " + reason)
            << name;
        EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + refusal)) << name;
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// One verdict with its cause: what the checker by hand says of a file is what a replay of it says
// at every level (raw, computed up to the target tracker, and stored), in its reply and in the
// Server Log, naming the attribute or dataset and what a recording holds there; and a file the
// checker passes replays. The files: what a user's own tools write with one thing otherwise
// (make_recordings.py), datatypes of a newer HDF5, an enumeration of another base and types the
// library cannot decode in our writer's recording, and channels whose datatype says more than
// its type name.
TEST_F(HdfCheckByHandTest, SaysWhatEveryReplaySays) {
    const char* const newer =
        "is of version 4, which HDF5 1.12 and newer write with libver='latest' and the HDF5 "
        "library of this program cannot read";
    // Version 4 in the high nibble of the type's first byte; the base of an enumeration (8 bytes
    // into it) made a bit field of the same size.
    const AttributeTypes::BrokenType kinds[] = {
        {"bool_newer",
         [] { return AttributeTypes::Enumeration(H5T_STD_I8LE); },
         {{0, 0x48}},
         newer},
        {"compound_newer",
         [] {
             return AttributeTypes::Compound({H5T_STD_I32LE, H5T_STD_I32LE});
         },
         {{0, 0x46}},
         newer},
        {"enum_bitfield_base",
         [] { return AttributeTypes::Enumeration(H5T_STD_I8LE); },
         {{8, 0x14}},
         "has an enumeration whose base type is not an integer"},
    };
    // And types the library refuses to decode (named alike as any attribute of the root: see
    // HdfAttributesTest).
    std::vector<AttributeTypes::BrokenType> broken(std::begin(kinds), std::end(kinds));
    for (const AttributeTypes::BrokenType& kind : AttributeTypes::UndecodableTypes()) {
        broken.push_back(kind);
    }
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    struct Case {
        std::string file;
        std::string reason;  // empty: it replays
    };
    std::vector<Case> cases;
    for (const AttributeTypes::BrokenType& kind : broken) {
        const std::string name = kind.name;
        std::filesystem::copy_file(m_folder + "/own.h5", m_folder + "/" + name + ".h5");
        ASSERT_EQ(AttributeTypes::WriteBroken(m_folder + "/" + name + ".h5", "Flag", kind), "");
        cases.push_back({name, std::string("it holds an attribute \"Flag\" whose datatype ") +
                                   kind.refusal + "."});
    }
    const std::string anArray = "; a recording holds it as an array of one int32 of at least 1.";
    const std::string version = "; a recording holds the version text \"3.0.0\".";
    const std::string channels = "; a recording holds its channels as int16.";
    const std::string results = "; a recording holds its stored results as int16.";
    const std::string characters =
        "; a recording holds it as an array of 1-byte integers, one per character.";
    const Case made[] = {
        {"verdict_version_abc", "Korvante_Version holds \"abc\"" + version},
        {"verdict_version_nul", "Korvante_Version holds \"\\x00\"" + version},
        {"verdict_version_9", "Korvante_Version holds \"9.0.0\"" + version},
        {"verdict_version_0", "Korvante_Version holds \"0.0.0\"" + version},
        {"verdict_version_blank", "Korvante_Version holds \" 3.0.0\"" + version},
        {"verdict_version_absent",
         "it holds no Korvante_Version, and its channels are rows" + version},
        {"verdict_version_fixed", "Korvante_Version is fixed-length text" + characters},
        {"verdict_n_absent", "it holds no Korvante_N" + anArray},
        {"verdict_n_int16", "Korvante_N is not an array of one int32" + anArray},
        {"verdict_n_two", "Korvante_N is not an array of one int32" + anArray},
        {"verdict_n_unsigned", "Korvante_N is not an array of one int32" + anArray},
        {"verdict_nrchn_absent", "it holds no Korvante_NrChn" + anArray},
        {"verdict_chn_float32", "Chn1 holds float32" + channels},
        {"verdict_chn_opaque", "Chn1 holds opaque" + channels},
        {"verdict_chn_string", "Chn1 holds string" + channels},
        {"verdict_chn_int32", "Chn1 holds int32" + channels},
        {"verdict_chn_chunks_true", "Chn1 is not stored in chunks of whole rows."},
        // Neither raw channels nor stored results: nothing a replay reads.
        {"verdict_chn_none",
         "it holds no Chn1; a recording holds a dataset for each of its NrChn channels."},
        {"verdict_result_float32", "Extension_RangeProfile holds float32" + results},
        {"verdict_result_string", "Extension_RangeProfile holds string" + results},
        {"verdict_result_int32", "Extension_RangeProfile holds int32" + results},
        {"verdict_chn_two_frames", ""},
        {"verdict_n_big_endian", ""},
        {"verdict_result_int16", ""},
    };
    std::vector<std::string> names;
    for (const Case& c : made) {
        names.push_back(c.file);
        cases.push_back(c);
    }
    names.push_back("version1");  // only the source of a changed copy below
    ASSERT_EQ(RecordingFixtures::Make(m_folder, names), "");
    // A dataset's datatype as our writer's and h5py's, with bits of it changed (its flags' byte
    // 2, its precision's low byte): flags the format reserves, which the reason says to leave
    // unset, an int32 of 16 bits (the other ways its bits are named: ElementTypes).
    const std::string unset = ", without flag bits set.";
    const struct {
        const char* file;
        const char* from;
        const char* dataset;
        int offset;
        int value;
        std::string reason;
    } changed[] = {
        {"chn_reserved_flags", "own", "Chn1", 2, 0x01,
         "Chn1 holds int16 with reserved flag bits set; a recording holds its channels as plain "
         "int16" + unset},
        {"result_reserved_flags", "verdict_result_int16", "Extension_RangeProfile", 2, 0x01,
         "Extension_RangeProfile holds int16 with reserved flag bits set; a recording holds its "
         "stored results as plain int16" + unset},
        // A version 1 channel's table of int16 arrays: the flags of the array's base type.
        {"table_reserved_flags", "version1", "Chn1", 22, 0x01,
         "Chn1 holds int16 with reserved flag bits set; a recording holds its channels as plain "
         "int16" + unset},
        {"time_reserved_flags", "own", "ChnTime", 2, 0x01,
         "ChnTime holds uint64 with reserved flag bits set; a recording holds its timestamps as "
         "plain uint64" + unset},
        {"chn_16_bits_of_int32", "verdict_chn_int32", "Chn1", 10, 16,
         "Chn1 holds int32 whose value lies in bits 0 to 15" + channels},
    };
    for (const auto& c : changed) {
        ASSERT_EQ(DamagedHeaders::One(m_folder + "/" + c.from + ".h5", c.dataset, m_folder,
                                      c.file, DamagedHeaders::kDatatype, c.offset, c.value),
                  "")
            << c.file;
        cases.push_back({c.file, c.reason});
    }

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int status = -1;
        const std::string said = Check(c.file + ".h5", status);
        EXPECT_EQ(said, c.reason.empty() ? "passed\n" : "refused: " + c.reason + "\n");
        EXPECT_EQ(status, c.reason.empty() ? 0 : 1);
        const std::string refused = std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" +
                                    c.file + ".h5 couldn't be opened: " + c.reason;
        for (uint32_t level = Levels::kRawData; level <= Levels::kLastComputed; ++level) {
            const TestHost::ReplayReply reply = TestHost::ParseReplayReply(server.Client().Command(
                CurrentDeviceCommand::kReplayFile, LevelPayload(c.file, level), 60000));
            if (c.reason.empty()) {
                // Levels beyond the range profile need parameters the files do not hold.
                EXPECT_TRUE(reply.ok || level > Levels::kRangeProfile) << level << reply.error;
            } else {
                EXPECT_EQ(reply.error, refused) << level;
            }
            server.Client().Command(CurrentDeviceCommand::kStopReplay);
        }
        // A stored result's replay, of a file that holds one or is refused.
        if (!c.reason.empty() || c.file == "verdict_result_int16") {
            const std::string stored = Refusal(server, c.file, FileCommand::kReplayExtensionFile);
            EXPECT_EQ(stored, c.reason.empty() ? "" : refused);
        }
        if (!c.reason.empty()) {
            EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + refused));
        }
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// A recording of stored results alone, as a recording made at a level holds them in place of raw
// data: the checker passes it, the window's verdict takes it, and it replays what it holds (its
// level's replay, 0x6149, and a replay of stored results, 0x615D); a replay of raw data (0x6154,
// and 0x6149 below the range profile) says it holds none, in the reply and the Server Log.
TEST_F(HdfCheckByHandTest, ARecordingOfStoredResultsAloneReplaysWhatItHolds) {
    const std::string name = "verdict_level_only";
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {name}), "");
    const std::string path = m_folder + "/" + name + ".h5";
    int status = -1;
    EXPECT_EQ(Check(name + ".h5", status), "passed\n");
    EXPECT_EQ(status, 0);
    const HdfReader::Verdict verdict = HdfReader::Judge(Manager(), path);
    EXPECT_FALSE(verdict.refused) << verdict.error;

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, true));
    const std::string noRaw =
        std::string(ReplayFuzz::kRefused) + " File " + path + " holds no raw data.";
    EXPECT_EQ(Refusal(server, name), noRaw);
    for (uint32_t level = Levels::kRawData; level <= Levels::kRangeProfile; ++level) {
        const TestHost::ReplayReply reply = TestHost::ParseReplayReply(server.Client().Command(
            CurrentDeviceCommand::kReplayFile, LevelPayload(name, level), 60000));
        if (level < Levels::kRangeProfile) {
            EXPECT_EQ(reply.error, noRaw) << level;
        } else {
            EXPECT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.level, level);
        }
        server.Client().Command(CurrentDeviceCommand::kStopReplay);
    }
    EXPECT_EQ(Refusal(server, name, FileCommand::kReplayExtensionFile), "");
    EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + noRaw));
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// The program with its standard input and output on a new terminal: what it printed there, and
// its exit status.
std::string OnATerminal(const std::vector<std::string>& arguments, int& status) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string said;
    char buffer[256];
    ssize_t got;
    // The terminal ends (EIO) once the program has.
    while (child > 0 && (got = ::read(terminal, buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<size_t>(got));
    }
    if (terminal >= 0) {
        ::close(terminal);
    }
    int wait = 0;
    status = child > 0 && ::waitpid(child, &wait, 0) == child && WIFEXITED(wait) ? WEXITSTATUS(wait)
                                                                                 : -1;
    return said;
}

TEST(HdfCheckOnATerminal, SaysHowItIsUsed) {
    const std::string program = TestPaths::BinPath("korvante-hdfcheck");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{program}, {program, "--serve"}}) {
        int status = -1;
        const std::string said = OnATerminal(arguments, status);
        EXPECT_EQ(status, 2) << arguments.size() << " arguments";
        EXPECT_EQ(said.rfind("usage: ", 0), 0u) << said;
    }
}

}  // namespace
