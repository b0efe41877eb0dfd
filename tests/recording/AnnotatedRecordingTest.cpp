// A recording an engineer annotated with h5py as users do (tests/recording/h5py_notes.py: a text
// of variable length, a list of texts, a float32 array, an int16 and a bool on the root, a text on
// a channel, a dataset and a group of their own): texts and references lie in the file's global
// heap, which no reader reads. It replays through the real server at every level as the
// recording without them does, takes an edit of another attribute, and h5py still reads every
// note afterwards. An edit that would delete or rewrite a note is refused, naming it.
#include "core/CommandCodes.h"
#include "public/ServerReasonText.h"
#include "recording/HdfParameterNotes.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "support/LevelRecording.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestHost::Bytes;

// What a replay of a recording gives: its reply without the port, and every block of its stream
// to the stream's end.
struct Replayed {
    Bytes reply;
    std::vector<Bytes> blocks;
    std::string error;
};

// Level 1 replays as 0x6154 does, levels 2-5 as 0x6149 with that level (after a name of whole
// words, the level word follows it directly).
Replayed ReplayAt(TestHost::Client& client, const std::string& name, uint32_t level) {
    Bytes payload = ReplayFuzz::ReplayPayload(name);
    if (level > 1) {
        payload = WireBytes::Concat(payload, WireBytes::Word(level));
    }
    const Bytes reply = client.Command(
        level > 1 ? CurrentDeviceCommand::kReplayFile : FileCommand::kReplayFile, payload, 60000);
    const TestHost::ReplayReply parsed = TestHost::ParseReplayReply(reply);
    Replayed replayed;
    if (!parsed.ok) {
        replayed.error = parsed.error;
        return replayed;
    }
    // The port differs from replay to replay; the user's own dataset and group are no cameras.
    replayed.reply.assign(reply.begin() + 8, reply.end());
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(parsed.port));
    Bytes block(parsed.frameSize);
    while (data >= 0 && TestHost::ReadExact(data, block.data(), block.size(), 30000)) {
        replayed.blocks.push_back(block);
    }
    if (data >= 0) {
        ::close(data);
    }
    client.Command(level > 1 ? CurrentDeviceCommand::kStopReplay : FileCommand::kStopReplay);
    return replayed;
}

std::vector<std::string> H5pyNotes(const std::string& path, const std::string& action) {
    return TestPaths::ScriptLines("tests/recording/h5py_notes.py", action + " '" + path + "'");
}

class AnnotatedRecording : public RecordingFolder {};

TEST_F(AnnotatedRecording, ReplaysAtEveryLevelTakesAnEditAndKeepsItsNotes) {
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "bare.h5", LevelRecording::Setup(), false));
    std::filesystem::copy_file("bare.h5", "note.h5");
    const std::string noted = m_folder + "/note.h5";
    ASSERT_EQ(H5pyNotes(noted, "write"), std::vector<std::string>{});
    const std::vector<std::string> notes = H5pyNotes(noted, "read");
    ASSERT_EQ(notes.size(), 8u);

    {
        ReplayFuzz::Server server;
        ASSERT_TRUE(server.Start(m_folder, true));
        for (uint32_t level = 1; level <= 5; ++level) {
            const Replayed plain = ReplayAt(server.Client(), "bare", level);
            const Replayed annotated = ReplayAt(server.Client(), "note", level);
            ASSERT_EQ(plain.error, "") << "level " << level;
            EXPECT_EQ(annotated.error, "") << "level " << level;
            EXPECT_FALSE(plain.blocks.empty()) << "level " << level;
            EXPECT_EQ(annotated.reply, plain.reply) << "level " << level;
            EXPECT_TRUE(annotated.blocks == plain.blocks) << "level " << level;
        }
        std::string output;
        EXPECT_EQ(server.Stop(output), 0) << output;
    }

    HdfManager& manager = Manager();
    {
        // A level's Save deletes and writes its parameters anew; the notes stay.
        HdfPropertyWriter writer(noted, manager);
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        EXPECT_TRUE(writer.UpdateProperties({{"Thres_Mult", ConfigData::Double(3.25)}}));
        EXPECT_TRUE(writer.ReplaceAttribute("Np", ConfigData::Int(16), ConfigData::Int(32)));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << ServerReasonText::Fill(error);
    }
    // Deleting or rewriting a note would have the library take values it never reads.
    const std::string untouchable =
        "The attribute \"note\" holds values of variable length or references, which this "
        "program neither changes nor removes.";
    {
        HdfPropertyWriter writer(noted, manager);
        EXPECT_FALSE(writer.UpdateProperties({{"note", ConfigData::Text("bye")}}));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), untouchable);
    }
    {
        HdfPropertyWriter writer(noted, manager);
        EXPECT_FALSE(
            writer.ReplaceAttribute("note", ConfigData::Text("hello"), ConfigData::Text("hi")));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), untouchable);
    }
    EXPECT_EQ(H5pyNotes(noted, "read"), notes);
    HdfPropertyReader reader(true, noted, manager);
    ASSERT_TRUE(reader.IsOpened());
    EXPECT_EQ(reader.attributes.at("Thres_Mult").doubleValue, 3.25);
    EXPECT_EQ(reader.attributes.at("Np").intValue, 32);
    for (const char* note : {"note", "tags", "gain", "ok"}) {
        EXPECT_EQ(reader.attributes.at(note).type, 0) << note;
    }
    // h5py's int16 scalar is itself: the number of its type, held without dimensions.
    const ConfigData& count = reader.attributes.at("count");
    EXPECT_EQ(count.type, ConfigData::kTypeWhole);
    EXPECT_EQ(count.integer, ConfigData::Integer::kInt16);
    EXPECT_EQ(count.u64Value, 7u);
    EXPECT_TRUE(count.scalar);
}

// Computation parameters written the h5py way (a Python number is a scalar, an integer an
// int64): the stored format stays as it is, and a replay at a level says in the Server Log, for
// each parameter its levels read, how it took it: a scalar or another type is not taken (the
// default, or nothing: the level then lacks it), whole numbers stored as 64-bit integers are
// read as the bits of doubles.
TEST_F(AnnotatedRecording, ParametersWrittenTheH5pyWayAreSaidAtTheReplay) {
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "h5py.h5", LevelRecording::Setup(), false));
    std::filesystem::copy_file("h5py.h5", "np16.h5");
    std::filesystem::copy_file("h5py.h5", "nptx.h5");
    ASSERT_EQ(H5pyNotes(m_folder + "/h5py.h5", "parameters"), std::vector<std::string>{});
    ASSERT_EQ(H5pyNotes(m_folder + "/np16.h5", "np"), std::vector<std::string>{});
    ASSERT_EQ(H5pyNotes(m_folder + "/nptx.h5", "text"), std::vector<std::string>{});
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, true));
    const std::string py = m_folder + "/h5py.h5: ";
    const std::string said[] = {
        py + "CalIm holds 64-bit integers that look like whole numbers (1); a recording takes "
             "them as the bits of doubles, 1 as 5e-324.",
        py + "Range_NFFT (stored: 256) is a scalar, not the 1-element array a recording holds; "
             "the default 128 is used.",
        py + "Ang_NFFT (stored: 64) is a 64-bit integer, where a recording holds one 32-bit "
             "integer; the default 512 is used.",
        py + "Thres_Mult (stored: 3) is a scalar, not the 1-element array a recording holds; "
             "the default 2 is used.",
        m_folder +
            "/np16.h5: Np (stored: 16) is a double, where a recording holds one 32-bit "
            "integer; it counts as absent.",
        // A text of variable length is a text, whatever its dataspace.
        m_folder +
            "/nptx.h5: Np is a text, where a recording holds one 32-bit integer; it counts as "
            "absent.",
    };
    EXPECT_EQ(ReplayAt(server.Client(), "h5py", 4).error, "");
    EXPECT_NE(ReplayAt(server.Client(), "np16", 4).error, "");
    EXPECT_NE(ReplayAt(server.Client(), "nptx", 4).error, "");
    for (const std::string& line : said) {
        EXPECT_TRUE(server.Host().WaitForOutput("AddLogMessage\t" + line + "\n")) << line;
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;

    // Each level's parameter dialog says the same of its own parameters, with what the replay
    // takes instead.
    std::vector<std::string> noted;
    for (const char* file : {"h5py.h5", "np16.h5", "nptx.h5"}) {
        HdfPropertyReader reader(true, file, Manager());
        ASSERT_TRUE(reader.IsOpened()) << file;
        for (uint32_t level = VisualizationData::kRangeProfile;
             level <= VisualizationData::kTargetTracker; ++level) {
            for (const ParameterNote& note : reader.ParameterNotes(level)) {
                noted.push_back(m_folder + "/" + file + ": " + ServerReasonText::Fill(note.words));
            }
        }
    }
    EXPECT_EQ(noted, std::vector<std::string>(std::begin(said), std::end(said)));
}

}  // namespace
