// The server activity and extension debug trees GuiNotifier builds from the core's reports, and
// the menu the activity panel offers on each entry.
#include "gui/ActivityTranslation.h"
#include "gui/GuiNotifier.h"
#include "gui/docks/ActivityDockWidget.h"

#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <memory>

namespace {

using ActivityTranslation::kColumn;
using ActivityTranslation::kIdRole;
using ActivityTranslation::KindFromType;
using ActivityTranslation::kKindRole;
using ActivityTranslation::kParentIdRole;
using ActivityTranslation::OwnerKindFromSubtype;
using ActivityTranslation::SourceFromDataType;
using Tree = std::unique_ptr<QTreeWidgetItem>;

// Both roots get id 0 and the name "Korvante". Each Take helper consumes all pending updates, so
// taking one tree also drops any change to the other.
class ActivityTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_notifier.CreateActivityRoot(0, "Korvante");
        m_notifier.CreateDebugRoot(0, "Korvante");
    }

    // Returns null when the activity tree is not marked changed.
    Tree TakeActivities() {
        GuiUpdates updates = m_notifier.TakeUpdates();
        return updates.activityChanged ? std::move(updates.activityTree) : nullptr;
    }

    Tree TakeDebug() {
        GuiUpdates updates = m_notifier.TakeUpdates();
        return updates.debugChanged ? std::move(updates.debugTree) : nullptr;
    }

    // Looks up an entry by the id stored in its id role, anywhere below the given tree.
    static QTreeWidgetItem* Find(const Tree& tree, int64_t id) {
        return GuiNotifier::FindActivity(tree.get(), id);
    }

    GuiNotifier m_notifier;
};

// One report under a device entry and what the panel shows and offers for it.
struct EntryCase {
    // The type, subtype, dataType and text are the report's inputs; kind, ownerKind, source and
    // menu are what the panel is expected to derive.
    const char* name;
    uint32_t type, subtype, dataType;
    const char* text;
    int kind, ownerKind, source;
    std::vector<const char*> menu;
};

class ActivityEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ActivityEntryTest, ReportBecomesEntryWithRolesAndMenu) {
    const EntryCase& c = GetParam();
    GuiNotifier notifier;
    notifier.CreateActivityRoot(0, "Korvante");
    // The chain runs root 0, then client 100, then device 200. The entry id 0x80000000+300 lies
    // above 2^31, so reading it back as a 64-bit value checks that the id is neither truncated nor
    // sign-flipped.
    notifier.AddActivity(0, 100, "Client 127.0.0.1", 1, 0, 0);
    notifier.AddActivity(100, 200, "Device 0 (123456789ABCDEF0)", 2, 0, 0);
    notifier.AddActivity(200, 0x80000000ull + 300, c.text, c.type, c.subtype, c.dataType);
    GuiUpdates updates = notifier.TakeUpdates();
    Tree tree = std::move(updates.activityTree);
    QTreeWidgetItem* item = GuiNotifier::FindActivity(tree.get(), 0x80000000ll + 300);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parent(), GuiNotifier::FindActivity(tree.get(), 200));
    // ReadEntry rebuilds the entry from the item's text and roles, so this checks what the tree
    // stored, not the report.
    const ActivityDockWidget::Entry entry = ActivityDockWidget::ReadEntry(item);
    EXPECT_EQ(entry.name, QString::fromUtf8(c.text));
    EXPECT_EQ(entry.parentId, 200);
    EXPECT_EQ(entry.id, 0x80000000ll + 300);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.ownerKind, c.ownerKind);
    EXPECT_EQ(entry.source, c.source);
    std::vector<std::string> menu;
    // The menu depends only on the entry that was read back.
    for (const auto& choice : ActivityDockWidget::MenuFor(entry)) {
        menu.push_back(choice.text.toStdString());
    }
    EXPECT_EQ(menu, std::vector<std::string>(c.menu.begin(), c.menu.end()));
}

// This menu is shared by data ports, extension ports (type 7, kind 5) and recordings.
const std::vector<const char*> kDataPortMenu = {"Buffer-Properties", "Visualize", "Close"};

// Type 7 maps to kind 5, the same as a data port. For types 8 to 11, dataType 3 gives source 13
// plus (type - 8), so type 10 gives 15. dataType 13 gives source 12. Type 13 is unknown and gives
// kind 0 and an empty menu.
INSTANTIATE_TEST_SUITE_P(
    Reports, ActivityEntryTest,
    ::testing::Values(
        EntryCase{"DataPort", 5, 0, 0, "Data-Port 6000", 5, 0, 0, kDataPortMenu},
        EntryCase{"RangeProfilePortByLevel",
                  8,
                  5,
                  5,
                  "Range Profile Port 6010",
                  7,
                  5,
                  5,
                  {"Buffer-Properties", "Visualize Range Profile", "Visualize Raw Data", "Close"}},
        EntryCase{"RangeDopplerPort",
                  9,
                  0,
                  0,
                  "Range Doppler Port 6010",
                  8,
                  0,
                  0,
                  {"Buffer-Properties", "Visualize Range Doppler", "Visualize Range Profile",
                   "Visualize Raw", "Close"}},
        EntryCase{
            "TrackerRecording",
            11,
            4,
            4,
            "Write Target Tracker to \"a.h5\"",
            10,
            4,
            4,
            {"Buffer-Properties", "Visualize Target Tracker", "Visualize Detection List",
             "Visualize Range Doppler", "Visualize Range Profile", "Visualize Raw Data", "Close"}},
        EntryCase{"ExtensionPort", 7, 0, 0, "Extension Port 6020", 5, 0, 0, kDataPortMenu},
        EntryCase{"ExtensionDetectionListOutput",
                  10,
                  7,
                  0,
                  "Extension Detection List Port 6020",
                  9,
                  5,
                  0,
                  {"Buffer-Properties", "Visualize Detection List", "Visualize Range Doppler",
                   "Visualize Range Profile", "Visualize Raw Data", "Close"}},
        EntryCase{"Recording", 4, 0, 0, "Write \"a.h5\"", 4, 0, 0, kDataPortMenu},
        EntryCase{"ReplayOfRawData", 3, 12, 3, "Replay \"a.h5\"", 3, 0, 12, {"Visualize", "Close"}},
        EntryCase{"ReplayedDetectionList",
                  10,
                  3,
                  3,
                  "Replay \"a.h5\" (Detection List)",
                  9,
                  3,
                  15,
                  {"Buffer-Properties", "Visualize Detection List", "Visualize Range Doppler",
                   "Visualize Range Profile", "Visualize Raw Data", "Close"}},
        EntryCase{"RangeProfileFromReplayRaw",
                  8,
                  3,
                  13,
                  "Replay \"a.h5\" as Range Profile",
                  7,
                  3,
                  12,
                  {"Buffer-Properties", "Visualize Range Profile", "Visualize Raw Data", "Close"}},
        EntryCase{"DetectionListFromStoredRangeDoppler",
                  10,
                  3,
                  9,
                  "Replay \"a.h5\"",
                  9,
                  3,
                  8,
                  {"Visualize Detection List", "Visualize Range Doppler", "Close"}},
        EntryCase{"TrackerFromStoredTracker",
                  11,
                  3,
                  11,
                  "Replay \"a.h5\"",
                  10,
                  3,
                  10,
                  {"Visualize Target Tracker", "Close"}},
        EntryCase{
            "ReplayExtension", 12, 3, 3, "Replay \"a.h5\" as Extension", 11, 3, 12, {"Close"}},
        EntryCase{"LogToFile", 0, 0, 0, "Log Raw Data to \"l.h5\"", 0, 0, 0, {}},
        EntryCase{"NestedDevice", 2, 0, 0, "Device 1", 2, 0, 0, {}},
        EntryCase{"UnknownType", 13, 9, 6, "?", 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// Port 3 names parent 2 before device 2 exists, so it is held as pending and left out of the tree.
// It is attached once device 2 arrives.
TEST_F(ActivityTreeTest, PortBeforeItsDeviceIsAttachedWhenTheDeviceArrives) {
    m_notifier.AddActivity(0, 1, "Client 127.0.0.1", 1, 0, 0);
    m_notifier.AddActivity(2, 3, "Data-Port 6000", 5, 0, 0);
    Tree before = TakeActivities();
    EXPECT_EQ(Find(before, 3), nullptr);
    EXPECT_EQ(m_notifier.GetPendingCount(), 1u);

    m_notifier.AddActivity(1, 2, "Device 0", 2, 0, 0);
    Tree after = TakeActivities();
    QTreeWidgetItem* port = Find(after, 3);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->parent(), Find(after, 2));
    EXPECT_EQ(port->data(kColumn, kKindRole).toInt(), 5);
    EXPECT_EQ(port->data(kColumn, kParentIdRole).toLongLong(), 2);
    EXPECT_EQ(m_notifier.GetPendingCount(), 0u);
}

// Removing the root id 0 changes nothing and marks nothing. Removing device 2 takes its port 3 and
// recording 4 with it, while client 1 stays.
TEST_F(ActivityTreeTest, RemovingADeviceRemovesItsPortsAndRootStays) {
    m_notifier.AddActivity(0, 1, "Client", 1, 0, 0);
    m_notifier.AddActivity(1, 2, "Device 0", 2, 0, 0);
    m_notifier.AddActivity(2, 3, "Data-Port 6000", 5, 0, 0);
    m_notifier.AddActivity(2, 4, "Write \"a.h5\"", 4, 0, 0);
    TakeActivities();
    m_notifier.RemoveActivity(0);
    GuiUpdates untouched = m_notifier.TakeUpdates();
    EXPECT_FALSE(untouched.activityChanged);
    m_notifier.RemoveActivity(2);
    Tree tree = TakeActivities();
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(Find(tree, 1), nullptr);
    EXPECT_EQ(Find(tree, 2), nullptr);
    EXPECT_EQ(Find(tree, 3), nullptr);
    EXPECT_EQ(Find(tree, 4), nullptr);
    // An unknown id still marks the tree changed.
    m_notifier.RemoveActivity(99);
    EXPECT_NE(TakeActivities(), nullptr);
}

// The core's ids are object addresses: a later object can get the address of one that is gone.
// Entries that waited for a removed owner, or for one of a stopped server, never reappear under
// such a newcomer.
TEST_F(ActivityTreeTest, WaitingEntriesOfGoneObjectsNeverBecomeGhosts) {
    // Removing 2 drops port 3, which waited on it, and also entry 4, which waited on 3; the
    // pending count of 0 shows the whole chain is gone.
    m_notifier.AddActivity(0, 1, "Client", 1, 0, 0);
    // A port waiting for device 2, which is removed before it was ever shown.
    m_notifier.AddActivity(2, 3, "Data-Port 6000", 5, 0, 0);
    m_notifier.AddActivity(3, 4, "Log to \"l.h5\"", 0, 0, 0);
    m_notifier.RemoveActivity(2);
    EXPECT_EQ(m_notifier.GetPendingCount(), 0u);
    m_notifier.AddActivity(1, 2, "Device 0", 2, 0, 0);
    Tree tree = TakeActivities();
    EXPECT_EQ(Find(tree, 3), nullptr);
    EXPECT_EQ(Find(tree, 4), nullptr);

    // A port that waited when the server stopped.
    m_notifier.AddActivity(7, 8, "Data-Port 6010", 5, 0, 0);
    // Clearing and recreating the root discards port 8, which was still waiting for owner 7.
    m_notifier.ClearActivityRoot();
    m_notifier.CreateActivityRoot(0, "Korvante");
    m_notifier.AddActivity(0, 7, "Client", 1, 0, 0);
    Tree restarted = TakeActivities();
    EXPECT_NE(Find(restarted, 7), nullptr);
    EXPECT_EQ(Find(restarted, 8), nullptr);
}

// A cleared tree is marked changed but handed out as null. Reports that arrive afterwards mark
// nothing and are not kept as pending.
TEST_F(ActivityTreeTest, ReportsWhileStoppedAreDroppedAndClearHandsOutNull) {
    m_notifier.ClearActivityRoot();
    m_notifier.ClearDebugRoot();
    GuiUpdates cleared = m_notifier.TakeUpdates();
    EXPECT_TRUE(cleared.activityChanged);
    EXPECT_EQ(cleared.activityTree, nullptr);
    EXPECT_TRUE(cleared.debugChanged);
    EXPECT_EQ(cleared.debugTree, nullptr);
    m_notifier.AddActivity(0, 1, "Client", 1, 0, 0);
    m_notifier.AddDebugNode(1, 5, "Node", {{"a", 1}});
    m_notifier.RemoveActivity(1);
    GuiUpdates nothing = m_notifier.TakeUpdates();
    EXPECT_FALSE(nothing.activityChanged);
    EXPECT_FALSE(nothing.debugChanged);
    EXPECT_EQ(m_notifier.GetPendingCount(), 0u);
}

// Debug nodes sit under a group named after their activity, and the group's id role holds the
// activity id. AddDebugValues attaches under the value matching the name and value, so {"N", 999}
// matches nothing. Node 12 with owner 0 and node 13 with unknown owner 77 each get their own "Gui"
// group, which makes three groups.
TEST_F(ActivityTreeTest, DebugNodesGroupPerActivityAndGoWithTheGroupsCreator) {
    const uint64_t port = 0x1'0000'0001ull;  // above 2^31
    m_notifier.AddActivity(0, port, "Data-Port 6000", 5, 0, 0);
    m_notifier.AddDebugNode(port, 10, "Parameters", {{"N", 256}, {"NrChn", -4}});
    m_notifier.AddDebugNode(port, 11, "More", {{"Mult", 2}});
    m_notifier.AddDebugValues({"N", 256}, "Detail", {{"x", 1}});
    m_notifier.AddDebugValues({"N", 999}, "Ignored", {{"y", 2}});
    m_notifier.AddDebugNode(0, 12, "Loose", {});
    m_notifier.AddDebugNode(77, 13, "Unknown activity", {});
    Tree debug = TakeDebug();
    ASSERT_NE(debug, nullptr);
    ASSERT_EQ(debug->childCount(), 3);
    QTreeWidgetItem* group = debug->child(0);
    EXPECT_EQ(group->text(0), "Data-Port 6000");
    EXPECT_EQ(group->data(kColumn, kIdRole).toLongLong(), static_cast<int64_t>(port));
    ASSERT_EQ(group->childCount(), 2);
    QTreeWidgetItem* node = group->child(0);
    EXPECT_EQ(node->text(0), "Parameters");
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_EQ(node->child(0)->text(0), "N:256");
    EXPECT_EQ(node->child(1)->text(0), "NrChn:-4");
    ASSERT_EQ(node->child(0)->childCount(), 1);
    EXPECT_EQ(node->child(0)->child(0)->text(0), "Detail");
    EXPECT_EQ(node->child(0)->child(0)->child(0)->text(0), "x:1");
    EXPECT_EQ(debug->child(1)->text(0), "Gui");
    EXPECT_EQ(debug->child(2)->text(0), "Gui");

    // Removing node 11 alone leaves the group with both of its nodes. Removing node 10, the node
    // that created the group, removes the whole group. Removing node 12 removes its Gui group,
    // which leaves only node 13's.
    m_notifier.RemoveDebugNode(11);
    Tree same = TakeDebug();
    EXPECT_EQ(same->child(0)->childCount(), 2);
    m_notifier.RemoveDebugNode(10);
    m_notifier.RemoveDebugNode(12);
    Tree removed = TakeDebug();
    ASSERT_EQ(removed->childCount(), 1);
    EXPECT_EQ(removed->child(0)->child(0)->text(0), "Unknown activity");
}

// Type 7 maps to kind 5, like type 5, and type 13 maps to 0. The source table uses type 5. For
// types 8 to 11, dataType 3 gives sources 13 to 16.
TEST(ActivityTranslationTest, KindsOwnersAndSources) {
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 5, 7, 8, 9, 10, 11, 0};
    for (uint32_t type = 0; type < 14; ++type) {
        EXPECT_EQ(KindFromType(type), kinds[type]) << type;
    }
    const uint32_t owners[] = {0, 0, 0, 3, 4, 5, 0, 5, 0};
    for (uint32_t sub = 0; sub < 9; ++sub) {
        EXPECT_EQ(OwnerKindFromSubtype(sub), owners[sub]) << sub;
    }
    const uint32_t sources[] = {0, 0, 0, 12, 4, 5, 0, 0, 7, 8, 9, 10, 0, 12, 0};
    for (uint32_t data = 0; data < 15; ++data) {
        EXPECT_EQ(SourceFromDataType(5, data), sources[data]) << data;
    }
    for (uint32_t type = 8; type <= 11; ++type) {
        EXPECT_EQ(SourceFromDataType(type, 3), 13 + type - 8);
    }
}

}  // namespace
