// What extension starts publish in the extension debug tree.
#include "computation/ExtensionDebug.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Shown(const DebugValueList& values) {
    std::vector<std::string> texts;
    for (const DebugValue& value : values) {
        texts.push_back(value.name + ":" + std::to_string(value.value));
    }
    return texts;
}

TEST(ExtensionDebug, LevelPortsAreListedUnderTheInputTheyRead) {
    RecordingNotifier notifier;
    const SocketAddress input{"127.0.0.1", 7000};
    const SocketAddressList ports = {{"127.0.0.1", 7010}, {"127.0.0.1", 7011}};
    const char* const names[] = {"Range Profile", "Range Doppler", "Detection List",
                                 "Target Tracker"};
    // Levels 2 to 5 are reported in order, so the call at index i comes from level i + 2 and
    // carries names[i].
    for (uint32_t level = 2; level <= 5; ++level) {
        ExtensionDebug::ReportLevelPorts(&notifier, level, input, ports);
    }
    ExtensionDebug::ReportLevelPorts(&notifier, 6, input, ports);  // no name: nothing
    // Level 1 adds no call either: exactly four calls are expected, one per level from 2 to 5.
    ExtensionDebug::ReportLevelPorts(&notifier, 1, input, ports);
    const auto calls = notifier.CallsOf("AddDebugValues");
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i) {
        // Each node's arguments are the input's host, its port as text, and the level's name.
        EXPECT_EQ(calls[i].args, (std::vector<std::string>{"127.0.0.1", "7000", names[i]}));
        EXPECT_EQ(Shown(calls[i].values),
                  (std::vector<std::string>{"127.0.0.1:7010", "127.0.0.1:7011"}));
    }
}

TEST(ExtensionDebug, UserExtensionListsItsPortsAndOneCameraNodePerCamera) {
    RecordingNotifier notifier;
    ExtensionDebug::ReportExtensionPorts(&notifier, {"127.0.0.1", 7000}, {"127.0.0.1", 7001}, 2,
                                         {{"10.0.0.5", 6000}},
                                         {{"10.0.0.5", 6001}, {"127.0.0.1", 7021}});
    const auto calls = notifier.CallsOf("AddDebugValues");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"127.0.0.1", "7000", "Extension"}));
    EXPECT_EQ(Shown(calls[0].values), (std::vector<std::string>{"10.0.0.5:6000"}));
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(calls[i].args,
                  (std::vector<std::string>{"127.0.0.1", "7001", "Video Extension"}));
        // Camera i (from 1) lists every address of the last list with its port raised by i - 1:
        // camera 1 shows 6001 and 7021, camera 2 shows 6002 and 7022, though only the first pair
        // was passed in.
        EXPECT_EQ(Shown(calls[i].values),
                  (std::vector<std::string>{"10.0.0.5:" + std::to_string(6001 + i - 1),
                                            "127.0.0.1:" + std::to_string(7021 + i - 1)}));
    }
}

}  // namespace
