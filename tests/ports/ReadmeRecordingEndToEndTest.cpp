// The README's recording written from scratch, as a user runs it: its h5py script writes a
// recording from numpy arrays and replays it at every level through the real server
// (korvante-testhost, with the network board simulator as the open device that 0x6149 needs),
// and prints what the README says it printed; its level-3 check recomputes a map with the
// README's formula and finds the replay's map within single precision, also for map lengths
// other than the script's. The snippets are taken from README.md as printed; only the server's
// ports and the folder are put in for the README's fixed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;

const char* const kSection = "### Writing a recording with h5py";

// A fenced code block of the README: its language, its text and the heading it stands under.
struct CodeBlock {
    std::string language;
    std::string text;
    std::string heading;
};

std::vector<CodeBlock> ReadmeBlocks() {
    std::ifstream in(TestPaths::SourcePath("README.md"));
    std::vector<CodeBlock> blocks;
    std::string heading;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            if (!inside) {
                blocks.push_back({line.substr(3), "", heading});
            }
            inside = !inside;
        } else if (inside) {
            blocks.back().text += line + "\n";
        } else if (line.rfind("#", 0) == 0) {
            heading = line;
        }
    }
    return blocks;
}

// Every `from` of the text replaced by `to`; a text without `from` fails the test, as the
// snippet would no longer be the one this test runs.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the README snippet no longer holds " << from;
    for (; at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class ReadmeRecording : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-readme");
        m_board = std::make_unique<BoardSim>(BoardSim::Settings{});
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        Bytes folder = TestHost::Words({});
        folder.insert(folder.end(), m_folder.begin(), m_folder.end());
        folder.resize((folder.size() + 3) / 4 * 4, ' ');
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, folder), TestHost::OkReply());

        for (const CodeBlock& block : ReadmeBlocks()) {
            if (block.text.find("cat > /tmp/kclient.py") != std::string::npos) {
                m_clientScript = block.text;
            } else if (block.heading == kSection) {
                (block.language == "sh" ? m_snippets : m_shown).push_back(block.text);
            }
        }
        ASSERT_FALSE(m_clientScript.empty()) << "the README's client";
        // The script and the level-3 check; what the script printed and the formula.
        ASSERT_EQ(m_snippets.size(), 2u);
        ASSERT_EQ(m_shown.size(), 2u);
        // The client as the README saves it, to this server.
        const std::string client =
            Replaced(Replaced(m_clientScript, "/tmp/kclient.py", m_folder + "/kclient.py"),
                     "(\"127.0.0.1\", 8000)",
                     "(\"127.0.0.1\", " + std::to_string(m_host.GetListenPort()) + ")");
        int status = -1;
        const std::string output = Run(client, &status);
        ASSERT_EQ(status, 0) << output;
    }

    void TearDown() override {
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        m_board.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // A snippet of the section with this test's client, folder and board in place of the
    // README's; its output with standard error, its exit status in *status.
    std::string RunSnippet(const std::string& text, int* status) {
        std::string snippet = Replaced(text, "/tmp/kclient.py", m_folder + "/kclient.py");
        snippet = Replaced(snippet, "/tmp/korvante-try", m_folder);
        snippet = Replaced(snippet, "5000, 5001",
                           std::to_string(m_board->GetCommandPort()) + ", " +
                               std::to_string(m_board->GetDataPort()));
        return Run(snippet, status);
    }

    std::string Run(const std::string& snippet, int* status) {
        const std::string file = m_folder + "/snippet.sh";
        std::ofstream(file) << snippet;
        // Every read of the client waits 10 s at most; the bound is for the whole snippet.
        return TestPaths::RunCapture("cd '" + m_folder + "' && timeout 300 sh '" + file + "' 2>&1",
                                     status);
    }

    // Runs the level-3 check and returns the largest deviation it printed (-1 for none).
    double MapDeviation() {
        int status = -1;
        const std::string output = RunSnippet(m_snippets[1], &status);
        EXPECT_EQ(status, 0) << output;
        const std::string key = "largest deviation ";
        const size_t at = output.find(key);
        if (at == std::string::npos) {
            ADD_FAILURE() << output;
            return -1;
        }
        return std::strtod(output.c_str() + at + key.size(), nullptr);
    }

    std::string m_folder;
    std::unique_ptr<BoardSim> m_board;
    TestHost::Host m_host;
    TestHost::Client m_client;
    bool m_started = false;
    std::string m_clientScript;
    std::vector<std::string> m_snippets;  // the section's shell snippets
    std::vector<std::string> m_shown;     // its other blocks
};

TEST_F(ReadmeRecording, ScriptReplaysItsRecordingAtEveryLevelAsPrinted) {
    int status = -1;
    const std::string output = RunSnippet(m_snippets[0], &status);
    ASSERT_EQ(status, 0) << output;
    // The replies of the commands (lines "0x...") are left out of what the README shows.
    std::vector<std::string> printed;
    for (const std::string& line : Lines(output)) {
        if (line.rfind("0x", 0) != 0) {
            printed.push_back(line);
        }
    }
    EXPECT_EQ(printed, Lines(m_shown[0])) << output;

    // The README's formula of level 3, for its map; for maps of two frames whose velocity
    // transform is shorter than the map, or pads it to a length that is no power of two; and for
    // maps of 6 chirps of frames of 2 (Np 2 more than a multiple of 4).
    EXPECT_LT(MapDeviation(), 1e-5);
    const std::vector<std::vector<std::pair<std::string, int>>> settings = {
        {{"Np", 32}, {"Vel_NFFT", 24}},
        {{"Np", 32}, {"Vel_NFFT", 48}},
        {{"Korvante_Mult", 2}, {"Np", 6}, {"Vel_NFFT", 12}},
    };
    for (const auto& changes : settings) {
        std::string edit =
            "import h5py, numpy as np\n"
            "with h5py.File(\"" +
            m_folder + "/Scratch.h5\", \"r+\") as f:\n";
        std::string named;
        for (const auto& [name, value] : changes) {
            edit += "    f.attrs[\"" + name + "\"] = np.array([" + std::to_string(value) +
                    "], np.int32)\n";
            named += " " + name + " " + std::to_string(value);
        }
        const std::string edited =
            TestPaths::RunCapture(TestPaths::Python() + " -c '" + edit + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << edited;
        EXPECT_LT(MapDeviation(), 1e-5) << named;
    }
}

}  // namespace
