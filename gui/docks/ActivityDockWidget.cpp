/*
 * Copies a tree item of the activity panel into an Entry, builds that entry's context menu from
 * its kind and source, and runs the chosen action against the main window. displayContextMenu
 * reads the Entry, asks MenuFor for the list and wires each action to Run with copies of both. Run
 * dispatches to Close, Visualize or ShowProperties, each of which does nothing unless the dock's
 * parent widget is the Gui. The item-taking slots read an Entry first and then take the same
 * paths.
 */
#include "gui/docks/ActivityDockWidget.h"

#include "gui/ActivityTranslation.h"
#include "gui/Gui.h"

#include <QMenu>

namespace {

// Level names filled into "Visualize %1"; not translated.
const char* const kRawDataName = "Raw Data";
// Indexed by level kind minus ActivityRangeProfile, so the order must follow the enum values 7 to
// 10.
const char* const kLevelNames[] = {"Range Profile", "Range Doppler", "Detection List",
                                   "Target Tracker"};

// Only valid for kinds 7 to 10; for example ActivityDetectionList (9) gives index 2, "Detection
// List".
QString LevelName(int kind) {
    return QString::fromLatin1(kLevelNames[kind - ActivityDockWidget::ActivityRangeProfile]);
}

// True for the four computation levels 7 to 10 only, not for their replay kinds 13 to 16.
bool IsLevel(int kind) {
    return kind >= ActivityDockWidget::ActivityRangeProfile &&
           kind <= ActivityDockWidget::ActivityTargetTracker;
}

}  // namespace

ActivityDockWidget::ActivityDockWidget(const QString& title, QWidget* parent)
    : TreeDockWidget(title, parent) {
    connectSignals();
}

void ActivityDockWidget::connectSignals() {
    connect(&m_tree, &QTreeWidget::customContextMenuRequested, this,
            &ActivityDockWidget::displayContextMenu);
}

// Reads the text of column 0 and the role data of kColumn; a role without data converts to 0.
ActivityDockWidget::Entry ActivityDockWidget::ReadEntry(const QTreeWidgetItem* item) {
    using namespace ActivityTranslation;
    Entry entry;
    entry.name = item->text(0);
    entry.parentId = item->data(kColumn, kParentIdRole).toLongLong();
    entry.id = item->data(kColumn, kIdRole).toLongLong();
    entry.kind = item->data(kColumn, kKindRole).toInt();
    entry.ownerKind = item->data(kColumn, kOwnerKindRole).toInt();
    entry.source = item->data(kColumn, kSourceRole).toInt();
    return entry;
}

// Non-level kinds get a fixed menu, or an empty one in the default case; level kinds fall through
// the switch and get their entries below.
std::vector<ActivityDockWidget::MenuEntry> ActivityDockWidget::MenuFor(const Entry& entry) {
    const QString visualizeLevel = tr("Visualize %1");
    const MenuEntry close{tr("Close"), MenuAction::Close, ActivityNone};
    const MenuEntry properties{tr("Buffer-Properties"), MenuAction::Properties, ActivityNone};
    const MenuEntry visualize{tr("Visualize"), MenuAction::Visualize, ActivityNone};
    std::vector<MenuEntry> menu;
    switch (entry.kind) {
        case ActivityClient:
            menu.push_back({tr("Disconnect"), MenuAction::Close, ActivityNone});
            break;
        case ActivityReplay:
            menu = {visualize, close};
            break;
        case ActivityRecording:
        case ActivityDataPort:
            menu = {properties, visualize, close};
            break;
        case ActivityReplayExtension:
            menu = {close};
            break;
        default:
            break;
    }
    if (!IsLevel(entry.kind)) {
        return menu;
    }
    const int level = entry.kind;
    const int source = entry.source;
    // A level fed by another level gets neither a properties entry nor a raw data entry.
    const bool fromLevel = IsLevel(source);
    if (!fromLevel) {
        menu.push_back(properties);
    }
    // The entry's own level carries ActivityNone, so Visualize falls back to the entry's kind.
    menu.push_back({visualizeLevel.arg(LevelName(level)), MenuAction::Visualize, ActivityNone});
    // For a Target Tracker (10) fed by Range Doppler (8), lower 9 and 8 are pushed and 7 is
    // skipped because 8 > 7; a source outside 7..10 offers every lower level.
    for (int lower = level - 1; lower >= ActivityRangeProfile; --lower) {
        // A level fed by level S offers the levels down to S only.
        if (!(source > lower && source <= ActivityTargetTracker)) {
            menu.push_back({visualizeLevel.arg(LevelName(lower)), MenuAction::Visualize,
                            static_cast<Activity>(lower)});
        }
    }
    if (!fromLevel) {
        // A replayed raw source is visualised as ActivityReplayRawData; otherwise raw means
        // ActivityDataPort, worded as "Visualize Raw" for Range Doppler only.
        if (source == ActivityReplayRawData) {
            menu.push_back({visualizeLevel.arg(QString::fromLatin1(kRawDataName)),
                            MenuAction::Visualize, ActivityReplayRawData});
        } else if (level == ActivityRangeDoppler) {
            menu.push_back({tr("Visualize Raw"), MenuAction::Visualize, ActivityDataPort});
        } else {
            menu.push_back({visualizeLevel.arg(QString::fromLatin1(kRawDataName)),
                            MenuAction::Visualize, ActivityDataPort});
        }
    }
    menu.push_back(close);
    return menu;
}

void ActivityDockWidget::Run(const MenuEntry& choice, const Entry& entry) {
    switch (choice.action) {
        case MenuAction::Close:
            Close(entry);
            break;
        case MenuAction::Visualize:
            Visualize(entry, choice.kind);
            break;
        case MenuAction::Properties:
            ShowProperties(entry);
            break;
    }
}

void ActivityDockWidget::Close(const Entry& entry) {
    Gui* gui = qobject_cast<Gui*>(parentWidget());
    if (gui == nullptr) {
        return;
    }
    switch (entry.kind) {
        case ActivityClient:
            // A client closes by its own id; every other kind closes by parentId.
            gui->CloseActivity(ActivityClient, entry.id);
            break;
        case ActivityReplay:
        case ActivityRecording:
            gui->CloseActivity(static_cast<Activity>(entry.kind), entry.parentId);
            break;
        case ActivityDataPort:
        case ActivityRangeProfile:
        case ActivityRangeDoppler:
        case ActivityDetectionList:
        case ActivityTargetTracker:
        case ActivityReplayExtension: {
            // An entry that belongs to a replay, recording or data port closes its owner.
            const int kind =
                entry.ownerKind >= ActivityReplay && entry.ownerKind <= ActivityDataPort
                    ? entry.ownerKind
                    : entry.kind;
            // For example a Range Profile entry with ownerKind 5 closes ActivityDataPort under its
            // parentId, while one with ownerKind 0 closes kind 7 itself.
            gui->CloseActivity(static_cast<Activity>(kind), entry.parentId);
            break;
        }
        default:
            break;
    }
}

void ActivityDockWidget::Visualize(const Entry& entry, Activity kind) {
    // Only Client, Replay, Recording, DataPort and the four levels pass; None, Device, File and
    // every kind above 10, ReplayExtension included, return here.
    if (entry.kind <= ActivityNone || entry.kind == ActivityDevice || entry.kind == ActivityFile ||
        entry.kind > ActivityTargetTracker) {
        return;
    }
    Gui* gui = qobject_cast<Gui*>(parentWidget());
    if (gui == nullptr) {
        return;
    }
    // A client is addressed by its own id, every other entry by its parent's.
    const int64_t id = entry.kind == ActivityClient ? entry.id : entry.parentId;
    // A menu kind overrides the entry's kind: "Visualize Range Profile" on a Target Tracker entry
    // passes 7 with the tracker's parentId.
    const Activity chosen = kind == ActivityNone ? static_cast<Activity>(entry.kind) : kind;
    gui->Visualize(chosen, entry.name, id);
}

void ActivityDockWidget::ShowProperties(const Entry& entry) {
    if (Gui* gui = qobject_cast<Gui*>(parentWidget())) {
        // The stored signed id is passed on as the unsigned buffer id.
        gui->ShowBufferState(static_cast<uint64_t>(entry.id));
    }
}

void ActivityDockWidget::displayContextMenu(QPoint point) {
    QTreeWidgetItem* item = m_tree.itemAt(point);
    if (item == nullptr) {
        return;
    }
    const Entry entry = ReadEntry(item);
    const std::vector<MenuEntry> entries = MenuFor(entry);
    // Kinds with no menu, such as a device or a file, open nothing.
    if (entries.empty()) {
        return;
    }
    QMenu menu(&m_tree);
    for (const MenuEntry& choice : entries) {
        QAction* action = menu.addAction(choice.text);
        // choice and entry are copied into the lambda, so the action never reads the tree item
        // again.
        connect(action, &QAction::triggered, this, [this, choice, entry] { Run(choice, entry); });
    }
    // exec blocks in its own event loop until the user picks or dismisses; a picked action runs
    // Run before exec returns.
    menu.exec(m_tree.viewport()->mapToGlobal(point));
}

void ActivityDockWidget::close(QTreeWidgetItem* item) {
    if (item != nullptr) {
        Close(ReadEntry(item));
    }
}

void ActivityDockWidget::visualize(QTreeWidgetItem* item, ActivityDockWidget::Activity kind) {
    if (item != nullptr) {
        Visualize(ReadEntry(item), kind);
    }
}

// Visualizes the entry's own kind.
void ActivityDockWidget::visualize(QTreeWidgetItem* item) {
    visualize(item, ActivityNone);
}

void ActivityDockWidget::showProperties(QTreeWidgetItem* item) {
    if (item != nullptr) {
        ShowProperties(ReadEntry(item));
    }
}
